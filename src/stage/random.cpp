/*
 * Draws from one process-wide Mersenne Twister, seeded at first use, or from a replacement source;
 * the other draws go through unit(), so they follow it too.
 */
#include "stage/random.h"

#include <random>

namespace rnd {
namespace {

std::mt19937_64& generator() {
    static std::mt19937_64 gen{std::random_device{}()};
    return gen;
}

std::function<double()>& override_source() {
    static std::function<double()> source;
    return source;
}

}  // namespace

double unit() {
    if (auto& source = override_source()) return source();
    // Keeps the top 53 bits, which a double holds exactly, so the result stays below 1.
    return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

double uniform(double a, double b) { return a + (b - a) * unit(); }

std::size_t index(std::size_t n) {
    auto i = static_cast<std::size_t>(unit() * static_cast<double>(n));
    // A scripted draw of 1.0 with n = 3 gives i = 3, answered as 2.
    return i < n ? i : n - 1;
}

bool chance(double p) { return unit() < p; }

void seed(std::uint64_t s) { generator().seed(s); }

void set_source(std::function<double()> source) { override_source() = std::move(source); }

}  // namespace rnd

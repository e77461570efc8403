#pragma once
// The one process-wide uniform random source. The program never seeds it itself; tests may
// seed it or script the exact draws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace rnd {

double unit();                          // uniform in [0, 1)
double uniform(double a, double b);     // a + (b - a) * unit()
std::size_t index(std::size_t n);       // uniform in 0 .. n-1 (n > 0), one draw
bool chance(double p);                  // unit() < p

// A uniform pick from a short list: one draw.
template <class Seq>
const auto& pick(const Seq& seq) {
    return seq[index(seq.size())];
}
template <class T>
const T& pick(std::initializer_list<T> seq) {
    return seq.begin()[index(seq.size())];
}

void seed(std::uint64_t s);
// Replaces the source of unit() draws (tests); an empty function restores the generator.
void set_source(std::function<double()> source);

}  // namespace rnd

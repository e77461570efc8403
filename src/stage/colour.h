#pragma once
// A Tk colour string such as "#999" or "#FFD700", held by value (no heap work per item).
// The empty colour "" paints nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct Colour {
    char s[8] = {};  // at most "#rrggbb" plus the terminating zero

    constexpr Colour() = default;
    constexpr Colour(const char* text) { assign(std::string_view(text)); }
    constexpr explicit Colour(std::string_view text) { assign(text); }

    constexpr const char* c_str() const { return s; }
    constexpr std::string_view view() const { return std::string_view(s); }
    constexpr bool empty() const { return s[0] == '\0'; }
    // As 0xRRGGBB: "#rrggbb", or "#rgb" with each digit doubled; 0 (black) for any other text.
    // A character that is no hex digit counts as 0.
    constexpr std::uint32_t rgb() const;
    friend constexpr bool operator==(const Colour& a, const Colour& b) { return a.view() == b.view(); }

private:
    // Longer strings are cut to seven characters; every colour of the program fits.
    constexpr void assign(std::string_view text) {
        std::size_t n = text.size() < sizeof(s) - 1 ? text.size() : sizeof(s) - 1;
        for (std::size_t i = 0; i < n; ++i) s[i] = text[i];
        for (std::size_t i = n; i < sizeof(s); ++i) s[i] = '\0';
    }
};

namespace colour_detail {
constexpr std::uint32_t hex(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 0;
}
}  // namespace colour_detail

constexpr std::uint32_t Colour::rgb() const {
    using colour_detail::hex;
    std::uint32_t out = 0;
    const std::string_view v = view();
    if (v.size() == 4) {
        for (std::size_t i = 0; i < 3; ++i) out = out << 8 | hex(v[1 + i]) * 17;
    } else if (v.size() == 7) {
        for (std::size_t i = 0; i < 3; ++i) out = out << 8 | (hex(v[1 + 2 * i]) << 4 | hex(v[2 + 2 * i]));
    }
    return out;
}

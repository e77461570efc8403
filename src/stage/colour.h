#pragma once
// A Tk colour string such as "#999" or "#FFD700", held by value (no heap work per item).
// The empty colour "" paints nothing.

#include <cstddef>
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
    friend constexpr bool operator==(const Colour& a, const Colour& b) { return a.view() == b.view(); }

private:
    // Longer strings are cut to seven characters; every colour of the program fits.
    constexpr void assign(std::string_view text) {
        std::size_t n = text.size() < sizeof(s) - 1 ? text.size() : sizeof(s) - 1;
        for (std::size_t i = 0; i < n; ++i) s[i] = text[i];
        for (std::size_t i = n; i < sizeof(s); ++i) s[i] = '\0';
    }
};

#pragma once
// The device scale of a stage: device px per logical px (1, 1.25, 1.5, 2, ...). The show is laid
// out in logical px, the pixels of a 96 dpi screen; placement and the presenters work in device
// px, logical px times the scale. Pure functions of what each system answers, so that tests
// feed them fakes; header-only, for every platform room.

#include <charconv>
#include <optional>
#include <string_view>

inline constexpr double BASE_DPI = 96.0;  // dots per inch at scale 1
inline constexpr double MIN_DPI = 24.0;   // DPIs outside MIN_DPI .. MAX_DPI are not believed
inline constexpr double MAX_DPI = 960.0;

// dpi / 96 for a DPI from MIN_DPI to MAX_DPI, else 1 (NaN included).
inline double scale_from_dpi(double dpi) {
    return dpi >= MIN_DPI && dpi <= MAX_DPI ? dpi / BASE_DPI : 1.0;
}

namespace scale_detail {

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace scale_detail

// The Xft.dpi resource in `resources`, an X resource database as desktops leave it in the root
// window's RESOURCE_MANAGER property: "name:\tvalue" lines. The last line naming it counts.
// Nothing when no line names it or its value is not a plain number.
inline std::optional<double> xft_dpi(std::string_view resources) {
    std::optional<double> found;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || scale_detail::trim(line.substr(0, colon)) != "Xft.dpi") continue;
        const std::string_view value = scale_detail::trim(line.substr(colon + 1));
        double dpi = 0.0;
        const auto [rest, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        found.reset();
        if (!value.empty() && ec == std::errc() && rest == value.data() + value.size()) found = dpi;
    }
    return found;
}

// X11: Xft.dpi / 96 when the resource is set and believed, else 1; never the server's DPI from
// its millimetre size. Under Xwayland 1: the compositor scales its X clients itself.
inline double x11_scale(std::string_view resources, bool xwayland) {
    if (xwayland) return 1.0;
    const std::optional<double> dpi = xft_dpi(resources);
    return dpi ? scale_from_dpi(*dpi) : 1.0;
}

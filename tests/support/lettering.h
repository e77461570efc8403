#pragma once
// Test support: where the banner's title lettering lies in a screenshot of the stage.

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "support/xscreen.h"

namespace testsupport {

// The leftmost and rightmost column of `shot` (the stage's pixels, y from its top) where a
// pixel in the rows mid_y - half_h .. mid_y + half_h is the lettering's gold, leaving out the
// columns within `frame` px of the banner's outer edges `left` and `right`; -1 for none. Looks
// from 30 px outside the frame; the pennants' yellow is not the lettering's gold.
inline std::pair<int, int> lettering_columns(const Shot& shot, int left, int right, int mid_y, int half_h, int frame) {
    const auto gold = [](const Rgb& c) { return c.r >= 230 && c.g >= 180 && c.b <= 60; };
    int first = -1, last = -1;
    for (int x = std::max(left - 30, shot.x0); x < std::min(right + 30, shot.x0 + shot.width); ++x) {
        if (std::abs(x - left) <= frame || std::abs(x - right) <= frame) continue;
        for (int y = mid_y - half_h; y <= mid_y + half_h; ++y) {
            if (!gold(shot.at(x, y))) continue;
            if (first < 0) first = x;
            last = x;
            break;
        }
    }
    return {first, last};
}

}  // namespace testsupport

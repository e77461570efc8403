#pragma once
// The stage's size and timing in logical px and milliseconds, and the one rule that turns logical
// px into device px at a scale (device px per logical px).

#include <algorithm>
#include <cmath>

#ifdef _WIN32
inline constexpr int TASKBAR_HEIGHT = 48;  // px left free below the stage
#else
inline constexpr int TASKBAR_HEIGHT = 80;  // px left free below the stage
#endif
inline constexpr int STRIP_HEIGHT = 150;                      // px, stage height
inline constexpr int FPS = 30;                                // frames per second aimed at
inline constexpr int FRAME_MS = 1000 / FPS;                   // = 33 ms between frames
inline constexpr double GROUND_Y = STRIP_HEIGHT - 15;         // = 135 px, the ground line gy

// Logical px at `scale`, rounded to whole device px, at least 1.
inline int device_px(double logical, double scale) {
    return std::max(1, static_cast<int>(std::lround(logical * scale)));
}

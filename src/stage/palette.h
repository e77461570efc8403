#pragma once
// The palette shared by every painter.

#include <array>

#include "stage/colour.h"

inline constexpr Colour BG_KEY = "#FF00FF";         // stage background; Windows transparent colour
inline constexpr Colour C_TENT_RED = "#CC2222";     // tent peaks, pennants, hat band
inline constexpr Colour C_TENT_STRIPE = "#F0E8D0";  // tent stripes
inline constexpr Colour C_GOLD = "#FFD700";         // gold trim, sparkles, meter label
inline constexpr Colour C_ROPE = "#C8A86E";         // tightrope, pole, trapeze ropes, net
inline constexpr Colour C_GROUND = "#5C3A1E";       // body of the ground band
inline constexpr Colour C_GROUND_TOP = "#7A4E2D";   // top edge of the ground band
inline constexpr Colour C_FLEA = "#2D1810";         // flea bodies, legs, antennae
inline constexpr Colour C_FLEA_LT = "#4A3020";      // flea heads
inline constexpr Colour C_EYE_W = "#FFFFFF";        // eye whites
inline constexpr Colour C_PUPIL = "#000000";        // pupils
inline constexpr Colour C_BLUSH = "#E88888";        // cheek blush
inline constexpr std::array<Colour, 5> C_BUNTING = {"#E63946", "#457B9D", "#F4A261", "#2A9D8F", "#E9C46A"};
inline constexpr Colour C_CANNON = "#4A4A4A";       // cannon barrel and carriage
inline constexpr Colour C_CANNON_DK = "#333333";    // cannon bore and carriage outline
inline constexpr Colour C_WHEEL = "#8B7355";        // cannon and unicycle wheels
inline constexpr Colour C_PLATFORM = "#6B4226";     // posts, beam, net posts, platform
inline constexpr Colour C_BANNER_BG = "#8B0000";    // banner cloth
inline constexpr Colour C_BANNER_FG = "#FFD700";    // banner lettering
inline constexpr Colour C_CHAIN = "#8B7355";        // drive chains at rest
inline constexpr Colour C_GLOW = "#FFE47A";         // glow outlines, hot drive chains
inline constexpr Colour C_CLICK_RING = "#FFAA00";   // outer ring of the click shockwave
inline constexpr Colour C_KEY_FLASH = "#FFFFAA";    // keystroke sparkles

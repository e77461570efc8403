#pragma once
// The font family every text item of the stage asks for, in bold, whichever presenter draws it
// (Tk's canvas, or cairo through fontconfig); each falls back to what its system has.

#include <string_view>

inline constexpr std::string_view FONT_FAMILY = "Consolas";

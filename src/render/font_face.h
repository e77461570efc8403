#pragma once
// The face of every text item: the wanted family, bold, at the item's size in points. Tk names it
// by a string, a renderer of its own by a pixel size.

#include <string>
#include <string_view>

inline constexpr std::string_view FONT_FAMILY = "Consolas";  // wanted family of every text item

// Tk's name of the face: the Tcl list "family points bold", the family braced when it holds a
// space or a character Tcl quotes ("{Noto Sans Mono} 9 bold"). Tk keys its font cache by this
// string, so everything that asks Tk for the face spells it alike.
std::string tk_font_name(std::string_view family, int points);

// The face's size in px: `px_per_point` is Tk's `tk scaling`.
inline double font_pixels(int points, double px_per_point) { return points * px_per_point; }

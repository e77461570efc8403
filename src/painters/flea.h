#pragma once
// The flea figure every act draws its performer with.

#include <string_view>

#include "stage/canvas.h"

// Centre of the body at (x, y); face +1 right, -1 left; phase in leg cycles; sc the scale.
// Creates 16 items, 19 with the hat.
void draw_flea(Canvas& c, double x, double y, int face = 1, double phase = 0, double sc = 1.0,
               bool hat = false, std::string_view tags = FRAME_TAG);

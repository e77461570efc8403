#pragma once
// The fixed decoration along the top of the stage.

#include <string_view>

#include "stage/canvas.h"

void draw_bunting(Canvas& cv, double x1, double x2, double y, double sag = 7);
void draw_tent_peak(Canvas& cv, double x, double y, double w);
void draw_banner(Canvas& cv, double x, double y, std::string_view text, double glow = 0);

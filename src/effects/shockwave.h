#pragma once
// A ring that expands from a point and thins out as it grows; dies once past its maximum radius.

#include "stage/canvas.h"
#include "stage/colour.h"
#include "stage/palette.h"

struct Shockwave {
    double x, y;          // px, centre of the ring
    double r = 5;         // px, current radius
    double max_r;         // px, the ring dies once r passes it
    double speed;         // px/s, growth rate of r
    Colour color;         // outer ring
    bool alive = true;

    Shockwave(double x, double y, Colour color = C_CLICK_RING, double max_r = 120, double speed = 250);

    void update(double dt);
    void draw(Canvas& cv) const;
};

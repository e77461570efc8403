#pragma once
// A short word that rises from a point, slows down and shrinks before it vanishes.

#include <string>

#include "stage/canvas.h"
#include "stage/colour.h"
#include "stage/palette.h"

struct FloatingText {
    double x, y;          // px, centre of the text; x never changes
    std::string text;
    Colour color;
    int size;             // pt, font size at full life
    double life = 1.2;    // s left
    double maxl = 1.2;    // s, the whole life
    double vy = -45;      // px/s, upward at first
    bool alive = true;

    FloatingText(double x, double y, std::string text, Colour color = C_GOLD, int size = 11);

    void update(double dt);
    void draw(Canvas& cv) const;
};

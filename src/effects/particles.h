#pragma once
// The one particle system: short-lived specks that fly, fall under gravity and shrink.

#include <vector>

#include "stage/canvas.h"
#include "stage/colour.h"

struct Particle {
    double x, y;    // px, stage coordinates: centre of the drawn shape
    double vx, vy;  // px/s; negative vy moves upward
    double life;    // s left; removed at the update that brings it to 0 or below
    double maxl;    // s given at emission
    Colour color;
    double sz;      // px, half-size at full life
    char shape;     // 's' cross, 'r' chip, anything else a disc

    Particle(double x, double y, double vx, double vy, double life, Colour color, double sz = 2,
             char shape = 'c');
};

struct Particles {
    std::vector<Particle> ps;  // live particles, oldest first

    void sparkle(double x, double y, int n = 3);
    void confetti(double x, double y, int n = 12);
    void puff(double x, double y, int n = 4, Colour color = "#FFA500");
    void key_burst(double x, double y, int n = 6);
    void click_burst(double x, double y, int n = 20);
    void update(double dt);
    void draw(Canvas& c) const;
};

#pragma once
// A clockwork wind-up key: a golden toothed wheel with a key arm that turns faster as the energy
// rises. Jolts kick its speed and flash a glow ring around the wheel.

#include "stage/canvas.h"

struct WindUp {
    double x;           // px, centre of the wheel
    double y;           // px, centre of the wheel
    double angle = 0;   // degrees turned; only grows, never wrapped
    double speed = 0;   // degrees per second, never negative
    double flash = 0;   // s left for the glow ring

    WindUp(double x0, double y0);

    void update(double dt, double e);
    void draw(Canvas& cv) const;
    void jolt(double strength);
};

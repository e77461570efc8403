#pragma once
// The cannon act: a flea creeps up the barrel, is shot across the act and lands in the net or is
// lost, and then loading starts again.

#include <cstdint>

#include "effects/particles.h"
#include "stage/canvas.h"

enum class CannonState : std::uint8_t {
    load,   // the flea creeps up the barrel
    ready,  // loaded; fires as soon as the energy allows
    fly,    // the flea is in the air
    land,   // the flea bounces in the net
};

struct CannonAct {
    double x;             // px, left end of the act's span
    double y;             // px, ground line; net posts stand on it, a flight ends 30 px below it
    double w;             // px, width of the span
    double cx_pos;        // px, breech x at rest: x + 30
    double cy_pos;        // px, breech y at rest: y - 12
    double nx;            // px, middle of the net: x + w - 30
    double ny;            // px, net and landing place are measured from it: y - 8
    int angle = -55;      // degrees, the barrel's direction (up and to the right); never changes
    CannonState state = CannonState::load;
    double timer = 0.0;   // load: progress; land: s since landing; ready: 0 or 99; fly: unused
    double fx = 0.0, fy = 0.0;    // px, the flea in fly and land
    double fvx = 0.0, fvy = 0.0;  // px/s in fly, positive fvy points down
    double flash = 0.0;   // s left of the muzzle flash, 0.2 down to 0
    double phase = 0.0;   // leg cycles; grows by 3 per second
    double recoil = 0.0;  // px, the cannon pushed back along the barrel's line

    CannonAct(double x, double y, double w);

    // Cuts loading short: load and ready become ready with timer 99; fly and land are left alone.
    void force_fire();
    void update(double dt, double e);
    // Cannon, flash, net and flea; emits sparkles, puffs and confetti into parts.
    void draw(Canvas& cv, Particles& parts) const;
};

#pragma once
// The unicycle act: a flea rides to and fro along a stretch of ground, turning back 18 px short of
// either end, leaning into its direction of travel. Energy sets the speed; clicks and keys nudge it.

#include "effects/particles.h"
#include "stage/canvas.h"

struct UnicycleAct {
    double x;           // px, left end of the track
    double y;           // px, the ground line the wheel stands on
    double w;           // px, length of the track
    double fx;          // px, centre of the wheel and of the rider
    int dir = 1;        // +1 riding right, -1 left; also the way the flea faces
    double wa = 0;      // rad, angle of the spokes
    double lean = 0;    // px, sideways lean of saddle and rider, positive to the right
    double phase = 0;   // leg-animation phase, in cycles

    UnicycleAct(double x0, double y0, double w0);

    void update(double dt, double e);
    void draw(Canvas& cv, Particles& parts) const;  // emits no particles
    void on_input(double strength);
};

#pragma once
// The tightrope act: a flea with a balance pole walks to and fro on a rope between two posts.

#include "effects/particles.h"
#include "stage/canvas.h"

struct TightropeAct {
    double x;             // px, left post and the rope's left end
    double y;             // px, ground line the posts stand on
    double w;             // px, distance from the left post to the right post
    double pos = 0.0;     // 0..1, the flea's place along the rope from the left post
    int dir = 1;          // +1 walks (and faces) right, -1 left
    double phase = 0.0;   // legs, pole rocking and rope shaking; grows without bound
    double wobble = 0.0;  // px, -8..8: added to the pole's left end y, taken from its right end y
    double wobble_v = 0.0;  // px/s, rate of change of wobble; unbounded, only damped
    int pole_h = 45;      // px, sets the rope's height
    double ry;            // px, y of the rope's ends: y - pole_h + 10
    double jolt = 0.0;    // px, amplitude of the rope's shaking; decays towards 0

    TightropeAct(double x, double y, double w);

    // A push of the given strength (>= 0): rocks the pole one way or the other and shakes the rope.
    void on_input(double strength);
    void update(double dt, double e);
    // Posts, knobs, rope, flea and pole; parts is not used.
    void draw(Canvas& cv, Particles& parts) const;
};

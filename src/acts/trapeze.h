#pragma once
// The trapeze act: two pendulum trapezes under one beam, driven in opposite senses by the energy;
// a flea leaps from one to the other and is caught or falls back to where it started.

#include "effects/particles.h"
#include "stage/canvas.h"

struct TrapezeAct {
    struct Point {
        double x, y;
    };

    double x;               // px, left end of the act's span
    double y;               // px, ground line; a flight ends 30 px below it
    double w;               // px, width of the span
    double bar_y;           // px, y of the beam and both pivots: y - 65
    double t1x;             // px, pivot of trapeze 1 (left): x + 0.25 w
    double t2x;             // px, pivot of trapeze 2 (right): x + 0.75 w
    int rlen = 38;          // px, pivot to the middle of a bar
    double a1 = -0.4;       // rad from the vertical, > 0 swings towards larger x
    double a2 = 0.4;
    double v1 = 0.0;        // rad/s
    double v2 = 0.0;
    int on = 1;             // trapeze the flea sits on; while flying, the one it left
    bool flying = false;
    double fx = 0.0, fy = 0.0;    // px, the flying flea; meaningful only while flying
    double fvx = 0.0, fvy = 0.0;  // px/s, positive fvy points down
    double cooldown = 0.0;  // s before the next leap is allowed; never below 0
    double phase = 0.0;     // leg cycles; grows by 3 per second
    double t = 0.0;         // s, the act's own clock for the drive

    TrapezeAct(double x, double y, double w);

    // A push of the given strength (>= 0) to each trapeze, each in a random sense.
    void on_input(double strength);
    void update(double dt, double e);
    // Beam, ropes, bars and flea; a flying flea may leave sparkles in parts.
    void draw(Canvas& cv, Particles& parts) const;

    // Middle of the bar of trapeze 1, or of trapeze 2 for any other value.
    Point _end(int which) const;
};

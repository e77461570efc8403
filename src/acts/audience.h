#pragma once
// A row of tiny spectator fleas just below the ground line. Each hops on its own at random
// moments, more often and higher with the energy, and the whole row hops on every click.

#include <vector>

#include "stage/canvas.h"

struct Audience {
    struct Spectator {
        double x;      // px, centre of the body
        double y;      // px, centre of the body when not hopping
        double jump;   // px, current hop height above y
        double timer;  // s until the next chance to hop
    };

    std::vector<Spectator> fleas;  // left to right; built once

    // n spectators spread evenly from x to x + spread, both ends included.
    Audience(double x, double y, int n = 6, double spread = 80);

    void update(double dt, double e);
    void draw(Canvas& cv) const;
    void on_click();
};

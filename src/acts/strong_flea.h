#pragma once
// The weight-lifting act: a flea on a low platform presses a barbell overhead, holds it at the top
// for a moment, lets it down slowly and starts again. Energy sets the pace; keystrokes jerk the bar.

#include "effects/particles.h"
#include "stage/canvas.h"

struct StrongFleaAct {
    double x;            // px, centre of platform, flea and barbell
    double y;            // px, the ground line the platform stands on
    double lift = 0;     // 0 (bar just over the head) to 1 (22 px higher)
    bool up = true;      // rising phase; false while resting at the top and lowering
    double rest = 0;     // s since the top was last reached; grows only while not rising
    double phase = 0;    // leg-animation phase, in cycles
    double wobble = 0;   // px, vertical shake of the bar; positive moves it down
    double pump = 0;     // px, extra bar height left by the last keystroke, fading each frame

    StrongFleaAct(double x0, double y0);

    void update(double dt, double e);
    void draw(Canvas& cv, Particles& parts) const;
    void on_keystroke();
};

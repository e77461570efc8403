#include "painters/flea.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "stage/palette.h"

namespace {

constexpr double FULL_TURN = 6.283;  // the leg cycle's full turn, rad
constexpr Colour C_BODY_EDGE = "#1a0f0a";
constexpr Colour C_HAT = "#1a1a2e";
constexpr Colour C_HAT_EDGE = "#333";

double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

void draw_flea(Canvas& c, double x, double y, int face, double phase, double sc, bool hat,
               std::string_view tags) {
    const double s = sc;
    const double f = face;
    const double bw = 6 * s;  // body half-width
    const double bh = 5 * s;  // body half-height
    const double hx = x + 5 * s * f;
    const double hy = y - 4 * s;
    const double hr = 4.5 * s;  // head radius
    const double ax = hx + 2 * s * f;  // antenna base: top of the head, towards the facing side
    const double ay = hy - hr;
    const double ex = hx + 1.5 * s * f;
    const double ey = hy - 0.5 * s;
    const double er = 2 * s;    // eye radius
    const double pr = 1.2 * s;  // pupil radius
    const double bx = hx + 3.5 * s * f;  // blush centre

    c.oval(x - bw, y - bh, x + bw, y + bh, {.fill = C_FLEA, .outline = C_BODY_EDGE}, tags);
    c.oval(hx - hr, hy - hr, hx + hr, hy + hr, {.fill = C_FLEA_LT, .outline = C_FLEA}, tags);

    // Two stalks at -95 and -45 degrees whatever the facing; face only swaps which comes first.
    for (const double o : {-25.0, 25.0}) {
        const double a = rad(-70 + o * f);
        const double tx = ax + 6 * s * std::cos(a);
        const double ty = ay + 6 * s * std::sin(a);
        c.line({ax, ay, tx, ty}, {.fill = C_FLEA}, tags);
        c.oval(tx - 1, ty - 1, tx + 1, ty + 1, {.fill = C_FLEA, .outline = ""}, tags);  // 2 px knob
    }

    c.oval(ex - er, ey - er, ex + er, ey + er, {.fill = C_EYE_W, .outline = ""}, tags);
    const double pcx = ex + 0.4 * f;  // pupil offsets are pixels, not scaled
    const double pcy = ey + 0.3;
    c.oval(pcx - pr, pcy - pr, pcx + pr, pcy + pr, {.fill = C_PUPIL, .outline = ""}, tags);
    c.oval(ex - 0.7 * s, ey - 1.3 * s, ex + 0.7 * s, ey - 0.2 * s, {.fill = "#FFFFFF", .outline = ""}, tags);
    c.oval(bx - 1.5 * s, hy + 0.5 * s, bx + 1.5 * s, hy + 2.2 * s, {.fill = C_BLUSH, .outline = ""}, tags);

    // Legs do not depend on face: side +1 slants down-left, side -1 down-right.
    const double leg_width = std::max(1, static_cast<int>(s));
    for (int i = 0; i < 3; ++i) {
        const double ph = phase + 0.33 * i;  // the pairs run a third of a cycle apart
        const double lx = x + (i - 1) * 4 * s;
        const double ly = y + bh - 1;  // hip 1 px above the body's lowest point
        for (const double side : {1.0, -1.0}) {
            const double a1 = rad(90 + side * (30 + 12 * std::sin(FULL_TURN * ph + side)));
            const double kx = lx + 4 * s * std::cos(a1);
            const double ky = ly + 4 * s * std::sin(a1);
            const double a2 = rad(90 + side * (15 + 10 * std::sin(FULL_TURN * ph + side + 1)));
            const double fx = kx + 3 * s * std::cos(a2);
            const double fy = ky + 3 * s * std::sin(a2);
            c.line({lx, ly, kx, ky, fx, fy}, {.fill = C_FLEA, .width = leg_width}, tags);
        }
    }

    if (hat) {
        const double top = hy - hr;  // the hat sits on the top of the head, centred on hx
        c.rectangle(hx - 3 * s, top - 7 * s, hx + 3 * s, top + 0.5 * s, {.fill = C_HAT, .outline = C_HAT_EDGE},
                    tags);
        c.rectangle(hx - 5 * s, top - 0.5 * s, hx + 5 * s, top + 1.5 * s, {.fill = C_HAT, .outline = C_HAT_EDGE},
                    tags);
        c.rectangle(hx - 3 * s, top - 2.5 * s, hx + 3 * s, top - 0.5 * s, {.fill = C_TENT_RED, .outline = ""},
                    tags);
    }
}

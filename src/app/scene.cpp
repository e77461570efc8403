// The picture of one frame, back to front: ground, drive chains, pennants, tents, banner,
// rings, acts, keys, audiences, particles, words and the energy meter on top.

#include <algorithm>
#include <cstdio>

#include "app/show.h"
#include "painters/scenery.h"
#include "stage/layout.h"
#include "stage/palette.h"

namespace {

constexpr double METER_W = 80;  // px, trough length
constexpr double METER_H = 8;   // px, trough height

// Room the picture gets on its first frame, so that later frames never grow it: a storm on a
// 3840 px stage paints about 1050 items of 5 coordinates on average.
constexpr std::size_t ITEMS_KEPT = 2048;
constexpr std::size_t COORDS_KEPT = 16 * 1024;
constexpr std::size_t CHARS_KEPT = 4096;

}  // namespace

Colour Show::_blend(Colour c1, Colour c2, double t) {
    t = t >= 0 ? std::min(t, 1.0) : 0.0;  // clamped to [0, 1]; not a number counts as 0
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        const int a = static_cast<int>(c1.rgb() >> shift & 0xFF);
        const int b = static_cast<int>(c2.rgb() >> shift & 0xFF);
        rgb[i] = static_cast<int>(a + (b - a) * t);
    }
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return Colour(out);
}

void Show::_draw(Canvas& cv) {
    cv.clear();
    cv.items.reserve(ITEMS_KEPT);
    cv.coords.reserve(COORDS_KEPT);
    cv.strings.reserve(CHARS_KEPT);
    const double e = energy.e();
    const double sec = sw / 7.0;

    // Ground band: top edge and body, flashing towards gold after a reaction.
    Colour top = C_GROUND_TOP;
    Colour body = C_GROUND;
    if (ground_flash > 0.05) {
        top = _blend("#7A4E2D", "#FFE47A", ground_flash);
        body = _blend("#5C3A1E", "#FFD700", ground_flash);
    }
    cv.rectangle(0, gy, sw, gy + 3, {.fill = top, .outline = ""});
    cv.rectangle(0, gy + 3, sw, STRIP_HEIGHT, {.fill = body, .outline = ""});
    for (int x = 0; x < sw; x += 28) cv.line({double(x), gy + 6, x + 12.0, gy + 6}, {.fill = "#4A2A10"});

    // Drive chains from beside the keys to four acts; thicker and hotter with energy.
    const Style chain{.fill = _blend(C_CHAIN, C_GLOW, std::min(e * 1.5, 1.0)),
                      .width = 1.0 + static_cast<int>(e * 3),
                      .dash = true};
    cv.line({60, gy - 35, tightrope.x, gy - 2}, chain);
    cv.line({sw - 60.0, gy - 35, unicycle.x + unicycle.w, gy - 2}, chain);
    cv.line({60, gy - 35, cannon.cx_pos, gy - 2}, chain);
    cv.line({sw - 60.0, gy - 35, strong.x, gy - 2}, chain);

    draw_bunting(cv, 35, sw - 35, 5, 6);
    for (double at : {0.2, 3.0, 5.7}) draw_tent_peak(cv, at * sec, 6, 0.9 * sec);
    draw_banner(cv, sw / 2.0, 24, TITLE_TEXT, banner_glow);

    for (const auto& ring : shockwaves) ring.draw(cv);
    for_each_act([&](const auto& act) { act.draw(cv, particles); });
    wl.draw(cv);
    wr.draw(cv);
    for (const Audience* aud : auds) aud->draw(cv);
    particles.draw(cv);
    for (const auto& word : floaters) word.draw(cv);
    _draw_meter(cv);
}

void Show::_draw_meter(Canvas& cv) const {
    const double e = energy.e();
    const double gx = sw - 110.0;
    const double y2 = gy + 5;
    cv.rectangle(gx - 1, y2 - 1, gx + METER_W + 1, y2 + METER_H + 1, {.outline = "#5A3A15"});
    cv.rectangle(gx, y2, gx + METER_W, y2 + METER_H, {.fill = "#2A1A08", .outline = ""});
    const double fw = e * METER_W;
    if (fw > 1) {
        Colour fill = e < 0.4 ? Colour("#44CC44") : e < 0.7 ? Colour("#FFBB00") : Colour("#FF4444");
        cv.rectangle(gx, y2, gx + fw, y2 + METER_H, {.fill = fill, .outline = ""});
        if (ground_flash > 0.1)
            cv.oval(gx + fw - 4, y2 - 2, gx + fw + 4, y2 + 10, {.fill = "#FFFFFF", .outline = ""});
    }
    cv.text(gx - 5, y2 + 4, "ENERGY", {.fill = C_GOLD, .anchor = Anchor::e, .font_size = 6});
}

#include "painters/scenery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "stage/palette.h"

namespace {

constexpr double PENNANT_PITCH = 14;  // px between pennants at best
constexpr double PENNANT_HALF = 5;    // px, half the pennant's top edge
constexpr double PENNANT_DROP = 10;   // px, pennant height
constexpr std::size_t STACK_POINTS = 1024;  // string points kept on the stack (a 14000 px span)

constexpr int STRIPE_STEP = 18;       // px between stripe samples
constexpr double STRIPE_BASE = 7;     // px, base of a stripe
constexpr double STRIPE_PULL = 0.3;   // share of the way from the apex to the stripe's base middle

constexpr double CHAR_W = 7;          // px allowed per character of the banner text
constexpr double BANNER_PAD = 24;     // px, 12 on each side of the text
constexpr double BANNER_H = 18;       // px
constexpr double STUD_R = 3;          // px, corner stud radius

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t char_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

}  // namespace

// Pennants for i < n, colours cycling from x1; the string through all n + 1 points comes last.
// A span below one pitch (or a reversed one) gives n <= 0 and creates nothing.
void draw_bunting(Canvas& cv, double x1, double x2, double y, double sag) {
    const int n = static_cast<int>((x2 - x1) / PENNANT_PITCH);
    if (n < 1) return;
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    std::array<double, 2 * STACK_POINTS> stack;
    std::vector<double> heap;
    double* pts = stack.data();
    if (count > STACK_POINTS) {
        heap.resize(2 * count);
        pts = heap.data();
    }
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / std::max(n, 1);
        const double px = x1 + t * (x2 - x1);
        const double py = y + std::sin(t * std::numbers::pi) * sag;
        pts[2 * i] = px;
        pts[2 * i + 1] = py;
        if (i < n) {
            cv.polygon({px - PENNANT_HALF, py, px + PENNANT_HALF, py, px, py + PENNANT_DROP},
                       {.fill = C_BUNTING[static_cast<std::size_t>(i) % C_BUNTING.size()], .outline = ""});
        }
    }
    cv.line(std::span<const double>(pts, 2 * count), {.fill = "#AAA", .smooth = true});
}

void draw_tent_peak(Canvas& cv, double x, double y, double w) {
    const double px = x + w / 2;  // apex
    cv.polygon({x + 5, y + 20, px, y - 3, x + w - 5, y + 20}, {.fill = C_TENT_RED, .outline = ""});
    // Stripes only where the sample falls in an even tenth of the width.
    const int limit = static_cast<int>(w);
    for (int i = 0; i < limit; i += STRIPE_STEP) {
        const double t = i / w;
        if (static_cast<int>(10 * t) % 2 != 0) continue;
        const double sx = x + 5 + t * (w - 10);
        cv.polygon({sx, y + 20, sx + STRIPE_BASE, y + 20, px + (sx + STRIPE_BASE / 2 - px) * STRIPE_PULL, y + 2},
                   {.fill = C_TENT_STRIPE, .outline = ""});
    }
    cv.line({px, y - 3, px, y - 14}, {.fill = C_GOLD});                                   // flag pole
    cv.polygon({px, y - 14, px + 8, y - 11, px, y - 8}, {.fill = C_TENT_RED, .outline = ""});  // flag
}

void draw_banner(Canvas& cv, double x, double y, std::string_view text, double glow) {
    const double w = CHAR_W * static_cast<double>(char_count(text)) + BANNER_PAD;
    const double h = BANNER_H;
    if (glow > 0) {
        const double gw = w + 20 * glow;
        const double gh = h + 12 * glow;
        cv.rectangle(x - gw / 2, y - gh / 2, x + gw / 2, y + gh / 2,
                     {.fill = "", .outline = C_GLOW,
                      .width = static_cast<double>(std::max(1, static_cast<int>(3 * glow)))});
    }
    cv.rectangle(x - w / 2, y - h / 2, x + w / 2, y + h / 2,
                 {.fill = C_BANNER_BG, .outline = C_GOLD, .width = 2});
    cv.text(x, y, text, {.fill = C_BANNER_FG, .font_size = 9});
    const std::array<double, 8> corners = {x - w / 2, y - h / 2, x + w / 2, y - h / 2,
                                           x - w / 2, y + h / 2, x + w / 2, y + h / 2};
    for (std::size_t k = 0; k < corners.size(); k += 2) {
        const double cx = corners[k];
        const double cy = corners[k + 1];
        cv.oval(cx - STUD_R, cy - STUD_R, cx + STUD_R, cy + STUD_R, {.fill = C_GOLD, .outline = ""});
    }
}

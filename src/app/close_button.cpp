/*
 * Hit-tests and paints the button in stage px; follow() keeps the hover flag from which paint()
 * picks the square's fill.
 */
#include "app/close_button.h"

CloseButton CloseButton::in_stage(const StagePlace& place) {
    return CloseButton{.x = place.close_x - place.stage.x, .y = place.close_y - place.stage.y};
}

// Half-open on both axes: with x = 0, px = 21.9 hits and 22 misses.
bool CloseButton::hit(double px, double py) const { return px >= x && px < x + SIZE && py >= y && py < y + SIZE; }

bool CloseButton::follow(bool on_stage, double px, double py) {
    const bool over = on_stage && hit(px, py);
    if (over == hover) return false;
    hover = over;
    return true;
}

void CloseButton::paint(Canvas& cv) const {
    cv.rectangle(x, y, x + SIZE, y + SIZE, {.fill = hover ? HOVER : BACKGROUND, .outline = ""});
    cv.text(x + SIZE / 2.0, y + SIZE / 2.0, TEXT, {.fill = LETTER, .font_size = FONT_SIZE});
}

#pragma once
// The close button ("X"): a CLOSE_SIZE px square at the place the program's policy gives it
// (StagePlace), dark red with a gold bold "X" in its middle, a lighter red while the pointer is
// over it; a left click on it ends the program. Both stages show it from this definition: the
// Tk stage as a small window of its own in these colours, font and text, the Wayland stage as
// display-list items painted over its picture.

#include <string_view>

#include "app/placement.h"
#include "stage/canvas.h"
#include "stage/colour.h"

struct CloseButton {
    static constexpr Colour BACKGROUND = "#8B0000";  // dark red
    static constexpr Colour HOVER = "#CC3333";       // the background while the pointer is over it
    static constexpr Colour LETTER = "#FFD700";      // gold
    static constexpr int FONT_SIZE = 10;             // points, bold
    static constexpr std::string_view TEXT = "X";
    static constexpr int SIZE = CLOSE_SIZE;          // px, the square's side

    int x = 0;           // px, the left edge within the stage
    int y = 0;           // px, the top edge within the stage
    bool hover = false;  // the pointer is over it, as follow() last found

    // Where `place` puts it, in the stage's own px (the place itself is in screen px).
    static CloseButton in_stage(const StagePlace& place);

    // Whether the point (stage px) is on the button.
    bool hit(double px, double py) const;

    // The pointer is at (px, py), stage px, when `on_stage`, else off the stage: the button
    // takes the matching look. Answers whether its look changed.
    bool follow(bool on_stage, double px, double py);

    // Appends the button on top of what `cv` holds: its square, then its letter.
    void paint(Canvas& cv) const;
};

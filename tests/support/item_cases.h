/*
 * A table of named drawing functions, each of which paints one group of related shapes onto the
 * canvas it is given. A test can walk the table, call paint on a canvas of its choice and use the
 * name to say which case differed. The cases share no state and do not depend on each other's
 * order; within a case, the order of the calls is the drawing order. Many coordinates are
 * fractional on purpose of rounding, so tidying them to whole numbers would lose coverage.
 */
#pragma once
// Display lists of every item kind with their options and edge cases (rounding, degenerate
// boxes, closed and coinciding points, anchors), on a 400 x 150 canvas: what the display tests
// draw with Tk and with the program's own rasterisers to compare their pixels.

#include "stage/canvas.h"
#include "stage/palette.h"

namespace testsupport {

// paint is a plain function pointer, so a case can only be a lambda without captures; whatever it
// needs must be inside its body.
struct ItemCase {
    const char* name;
    void (*paint)(Canvas&);
};

inline const ItemCase ITEM_CASES[] = {
    {"thin lines at every slope",
     [](Canvas& cv) {
         // The horizontal run is 15.7 - 2.5 * i: 15.7 for the first line, 0.7 at i = 6, -1.8 at i
         // = 7 and -11.8 for the last. The lines thus tilt from one side through nearly upright to
         // the other.
         for (int i = 0; i < 12; ++i)
             cv.line({10.0 + 30 * i, 10.3, 25.7 + 30 * i - 2.5 * i, 60.5 + 4 * i});
         // Rises only half a pixel over 380, so where it steps from one row to the next depends on
         // rounding alone.
         cv.line({10, 100, 390, 100.5});
     }},
    {"wide lines with round joins and butt ends",
     [](Canvas& cv) {
         const double widths[] = {1.5, 2, 2.5, 3, 4, 5, 8};
         // The bound must match the number of widths above. Each line turns back at its middle
         // point, which gives it a sharp join; the last starts at x = 345 and reaches 370.6, still
         // on the canvas.
         for (int i = 0; i < 7; ++i)
             cv.line({15.0 + 55 * i, 20.2, 40.6 + 55 * i, 60.0, 20.0 + 55 * i, 110.4}, {.fill = C_ROPE, .width = widths[i]});
     }},
    {"dashed lines",
     [](Canvas& cv) {
         cv.line({10, 20, 390, 20}, {.fill = C_ROPE, .dash = true});
         cv.line({10, 40.4, 390, 70.2}, {.fill = C_GOLD, .width = 2, .dash = true});
         // The bend at (100, 60) shows how the dashes carry on around a corner.
         cv.line({10, 130, 100, 60, 200, 120}, {.width = 3, .dash = true});
     }},
    {"smooth lines",
     [](Canvas& cv) {
         cv.line({10, 140, 60, 20, 110, 140}, {.fill = C_ROPE, .width = 2, .smooth = true});
         cv.line({120, 100, 150, 20.5, 200, 130, 250.3, 30, 290, 90}, {.smooth = true});
         cv.line({300, 20, 390, 20, 390, 120, 300, 120, 300, 20}, {.width = 3, .smooth = true});  // closed
         cv.line({20, 60, 20, 60, 90, 80, 120, 60}, {.smooth = true});  // two points coincide
         cv.line({150, 140, 250, 140, 350, 100}, {.fill = C_GOLD, .dash = true, .smooth = true});
     }},
    {"ovals filled, outlined and both",
     [](Canvas& cv) {
         cv.oval(10, 10, 60, 60, {.fill = C_BLUSH, .outline = ""});
         cv.oval(70.4, 10.6, 120.5, 40.2);
         cv.oval(130, 10, 180, 70, {.fill = C_EYE_W, .outline = C_FLEA, .width = 3});
         cv.oval(190, 10, 260, 90, {.outline = C_GLOW, .width = 2});
         cv.oval(270.2, 30.2, 270.4, 30.4, {.fill = C_PUPIL});  // under a pixel
         cv.oval(280, 30, 282, 30, {.fill = C_PUPIL});          // no height
         // An outline colour together with width 0, unlike the ovals above that set only one of
         // the two.
         cv.oval(300, 100, 330, 140, {.fill = C_FLEA, .outline = C_FLEA, .width = 0});
     }},
    {"rectangles filled, outlined and both",
     [](Canvas& cv) {
         cv.rectangle(10, 10, 60, 40, {.fill = C_GROUND, .outline = ""});
         cv.rectangle(70.5, 10.5, 120.5, 60.5);
         cv.rectangle(130, 10, 200, 70, {.fill = C_BANNER_BG, .outline = C_GOLD, .width = 3});
         cv.rectangle(210, 10, 260, 90, {.outline = C_GLOW, .width = 2});
         // Only 0.2 by 0.1 pixels: both corners round to the same point.
         cv.rectangle(280.2, 100.2, 280.4, 100.3, {.fill = C_PUPIL});
         cv.rectangle(300, 120, 390, 100, {.fill = C_PLATFORM});  // corners given backwards
     }},
    {"polygons",
     [](Canvas& cv) {
         cv.polygon({10, 140, 40, 20, 70, 140}, {.fill = C_TENT_RED});
         cv.polygon({80, 140, 110, 20.5, 140.3, 140, 80, 140}, {.fill = C_TENT_STRIPE});  // closed already
         cv.polygon({150, 20, 250, 30, 200, 130}, {.fill = "", .outline = C_GOLD});
         cv.polygon({260, 20, 380, 40, 300, 140, 270, 80}, {.fill = C_CANNON, .outline = C_CANNON_DK, .width = 3});
     }},
    {"polygons of one and two points",
     [](Canvas& cv) {
         // Widths run from 1 to 8, so both odd and even dots are covered, at x = 20 to 335.
         for (int i = 0; i < 8; ++i)  // one point: a dot as wide as the outline
             cv.polygon({20.0 + 45 * i, 25.4}, {.fill = C_TENT_RED, .outline = C_GOLD, .width = 1.0 + i});
         // Widths 2, 4, 6 and 8; the point is given twice, so the polygon has two points but no
         // length.
         for (int i = 0; i < 4; ++i)  // two at one place: a dot too
             cv.polygon({40.0 + 90 * i, 65, 40.0 + 90 * i, 65}, {.outline = C_FLEA, .width = 2.0 + 2 * i});
         cv.polygon({20, 100.4, 380, 120}, {.fill = C_TENT_RED, .outline = C_CANNON_DK, .width = 4});  // no inside
         cv.polygon({20, 140, 380, 140}, {.fill = C_TENT_RED});  // neither inside nor outline
     }},
    {"text centred and right-aligned",
     [](Canvas& cv) {
         cv.text(100, 30, "~ HOPLARKETTE ~", {.fill = C_BANNER_FG, .font_size = 13});
         // With Anchor::e the given point is the right-hand end of the text, so the word extends
         // leftwards from x = 390.4 and stays on the canvas.
         cv.text(390.4, 70.5, "ENERGY", {.fill = C_GOLD, .anchor = Anchor::e, .font_size = 7});
         cv.text(200.5, 110.5, "BOOM!", {.fill = C_CLICK_RING, .font_size = 20});
         cv.text(60.3, 120.7, "Wow", {.fill = C_EYE_W, .font_size = 9});
         cv.text(300, 130, "unseen", {.fill = ""});
     }},
    {"everything overlapping",
     [](Canvas& cv) {
         // The ground comes first so that later items land on it: the line runs along its top edge
         // at y = 90, the oval reaches 5 pixels into it, and the text lies wholly over it.
         cv.rectangle(0, 90, 400, 150, {.fill = C_GROUND, .outline = ""});
         cv.line({0, 90, 400, 90}, {.fill = C_GROUND_TOP, .width = 2});
         cv.oval(50, 60, 90, 95, {.fill = C_FLEA});
         cv.text(200, 120, "HOP", {.fill = C_GOLD, .font_size = 11});
         cv.polygon({300, 20, 330, 80, 270, 80}, {.fill = C_TENT_RED});
     }},
};

}  // namespace testsupport

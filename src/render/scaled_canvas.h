#pragma once
// A display list drawn at a device scale: the show's list is in logical px, and a presenter on a
// screen of scale s (device px per logical px, platform/scale.h) draws this copy of it instead:
// every coordinate and every line or outline width times s. Font sizes stay in points; the
// presenter's px per point carries the scale to text. Dash lengths scale with dash_at.

#include "stage/canvas.h"
#include "stage/layout.h"  // device_px

// Fills `out` (emptied first, its buffers kept) with `in` at `scale`.
void scale_canvas(const Canvas& in, double scale, Canvas& out);

// A dashed line's pattern at `scale`, in device px: drawn, then left out (DASH_ON and DASH_OFF
// logical px, render/item_geometry.h).
struct DashPattern {
    int on = 0;
    int off = 0;
};
DashPattern dash_at(double scale);

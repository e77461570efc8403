/*
 * Copies a display list with its coordinates and line widths multiplied by a scale, and gives the
 * dash lengths to match.
 */
#include "render/scaled_canvas.h"

#include <algorithm>
#include <cmath>

#include "render/item_geometry.h"

void scale_canvas(const Canvas& in, double scale, Canvas& out) {
    // `out` must be another canvas than `in`, since assign() may not read from its own container.
    out.items.assign(in.items.begin(), in.items.end());
    for (Item& item : out.items) item.style.width *= scale;
    out.coords.resize(in.coords.size());
    std::transform(in.coords.begin(), in.coords.end(), out.coords.begin(), [scale](double v) { return v * scale; });
    out.strings.assign(in.strings.begin(), in.strings.end());
}

DashPattern dash_at(double scale) { return {device_px(DASH_ON, scale), device_px(DASH_OFF, scale)}; }

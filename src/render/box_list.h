#pragma once
// A short list of boxes that together cover the pixels changed in a frame, so that the X server
// works on those pixels and not on the whole box around them. Boxes that overlap or lie within
// NEAR px of each other are merged into their union; once there would be more than MAX boxes the
// list becomes the one box around all of them.

#include <cstddef>
#include <vector>

// A box of canvas pixels, x1 <= x < x2 and y1 <= y < y2; empty when either side is not positive.
struct PixelBox {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty() const { return x2 <= x1 || y2 <= y1; }
    // Whether the two share a pixel.
    bool meets(const PixelBox& b) const { return x2 > b.x1 && x1 < b.x2 && y2 > b.y1 && y1 < b.y2; }
    void add(const PixelBox& b);
    PixelBox clipped(int width, int height) const;
};

struct BoxList {
    static constexpr std::size_t MAX = 16;
    static constexpr int NEAR = 8;  // px of gap under which two boxes become one

    std::vector<PixelBox> boxes;  // never empty boxes; no two within NEAR px of each other
    PixelBox bounds;              // the box around all of them

    bool empty() const { return boxes.empty(); }
    // Whether `b` shares a pixel with any of the boxes.
    bool meets(const PixelBox& b) const;
    void clear();
    void add(const PixelBox& b);
    void add(const BoxList& list);
    // The list with every box clipped to `width` x `height` px.
    BoxList clipped(int width, int height) const;
};

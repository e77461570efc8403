#pragma once
// Where a frame of a display list looks otherwise than the last one, for a presenter that redraws
// only there.
//
// Each item has two hashes: `hash` of what decides which pixels it paints (its kind, its geometry
// in whole pixels as the server receives it, its line width, dash, which of fill and outline it
// paints, and for text its string, size and anchor), and its `look`, which adds both colours: all
// of the item that shows on the screen. FrameDiff compares the items of a frame with the last
// frame's by both, as multisets: items that only changed places in the list, or moved by less
// than rounds to a pixel, change nothing. FrameDamage is a presenter's side of it: the boxes of a
// frame clipped to the stage, the whole stage after invalidate(), and the items that meet the
// boxes to redraw.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/box_list.h"
#include "stage/canvas.h"
#include "render/item_geometry.h"

// FNV-1a over raw bytes, into `h` (start from HASH_START).
inline constexpr std::uint64_t HASH_START = 1469598103934665603ull;
void mix(std::uint64_t& h, const void* data, std::size_t n);

// Hashes of an item whose geometry is `points` (for text, its layout's corner): `hash` of its
// kind, width, dash, which of fill and outline it paints, its points and (text) its size, anchor
// and string; `look` adds both colours.
void item_hashes(const Canvas& cv, const Item& item, std::span<const PixelPoint> points, std::uint64_t& hash,
                 std::uint64_t& look);

class FrameDiff {
public:
    // Starts a frame: its items follow with add(), in list order.
    void begin();
    void add(PixelBox box, std::uint64_t hash, std::uint64_t look);
    // Ends the frame: `shape` gets the boxes of the items whose hash one frame has and the other
    // has not, `looks` those whose look differs (so `looks` covers `shape`). Both are cleared
    // first and are not clipped.
    void finish(BoxList& shape, BoxList& looks);
    // One whole frame: `measure(item, hash, look)` answers each item's box and sets its hashes.
    template <class Measure>
    void compare(const Canvas& cv, Measure&& measure, BoxList& shape, BoxList& looks) {
        begin();
        for (const Item& item : cv.items) {
            std::uint64_t hash = 0, look = 0;
            const PixelBox box = measure(item, hash, look);
            add(box, hash, look);
        }
        finish(shape, looks);
    }
    // The boxes of the frame last finished, by index in its list (empty for items that paint
    // nothing).
    const std::vector<PixelBox>& boxes() const { return last_boxes_; }

private:
    struct Key {
        std::uint64_t hash = 0;
        std::uint64_t look = 0;
        std::uint32_t index = 0;
    };
    void _difference(std::uint64_t Key::*by, BoxList& out);

    std::vector<Key> keys_, last_keys_;        // painting items of this frame and the last, in list order
    std::vector<Key> now_rest_, before_rest_;  // those not matched at their place
    std::vector<PixelBox> boxes_, last_boxes_;
};

class FrameDamage {
public:
    BoxList shape;   // where the set of pixels that items paint changed (a mask of them changes there)
    BoxList looks;   // where anything that shows changed, colours included; covers `shape`

    FrameDamage(int w, int h) : width_(w), height_(h) {}

    // The boxes are clipped to `w` x `h` stage px from the next update() on.
    void resize(int w, int h) {
        width_ = w;
        height_ = h;
    }

    // Compares `cv` with the frame last given: `measure(item, hash, look)` answers each item's box
    // (empty when it paints nothing) and sets its hashes (see item_hashes). The first frame, and
    // the first after invalidate(), changes the whole stage in both lists.
    template <class Measure>
    void update(const Canvas& cv, Measure&& measure) {
        diff_.compare(cv, measure, raw_shape_, raw_looks_);
        if (whole_) {
            whole_ = false;
            shape.clear();
            shape.add(PixelBox{0, 0, width_, height_});
            looks = shape;
            return;
        }
        shape = raw_shape_.clipped(width_, height_);
        looks = raw_looks_.clipped(width_, height_);
    }

    void invalidate() { whole_ = true; }

    // Calls draw(item) for each item of `cv`, the frame last given to update(), whose box meets
    // `area`, in list order.
    template <class Area, class Draw>
    void each_meeting(const Canvas& cv, const Area& area, Draw&& draw) const {
        const auto& boxes = diff_.boxes();
        const std::size_t n = std::min(cv.items.size(), boxes.size());
        for (std::size_t i = 0; i < n; ++i)
            if (!boxes[i].empty() && area.meets(boxes[i])) draw(cv.items[i]);
    }

private:
    int width_ = 0;  // stage px: the boxes are clipped to width_ x height_
    int height_ = 0;
    FrameDiff diff_;
    BoxList raw_shape_, raw_looks_;  // this frame's, before clipping
    bool whole_ = true;
};

/*
 * Gathers changed boxes into a short list. Each added box first widens the bounds, then swallows
 * its neighbours, so meets() can reject by the bounds before it looks at single boxes.
 */
#include "render/box_list.h"

#include <algorithm>

namespace {

// The gap is inclusive: a box ending at x 10 joins one starting at 18, but not one at 19.
bool close_by(const PixelBox& a, const PixelBox& b) {
    return a.x1 <= b.x2 + BoxList::NEAR && b.x1 <= a.x2 + BoxList::NEAR && a.y1 <= b.y2 + BoxList::NEAR &&
           b.y1 <= a.y2 + BoxList::NEAR;
}

}  // namespace

void PixelBox::add(const PixelBox& b) {
    if (b.empty()) return;
    // An empty box is replaced and not united, as its zeros would stretch the union to the origin.
    if (empty()) {
        *this = b;
        return;
    }
    x1 = std::min(x1, b.x1);
    y1 = std::min(y1, b.y1);
    x2 = std::max(x2, b.x2);
    y2 = std::max(y2, b.y2);
}

PixelBox PixelBox::clipped(int w, int h) const {
    PixelBox b{std::max(x1, 0), std::max(y1, 0), std::min(x2, w), std::min(y2, h)};
    return b.empty() ? PixelBox{} : b;
}

bool BoxList::meets(const PixelBox& b) const {
    if (!bounds.meets(b)) return false;
    return std::any_of(boxes.begin(), boxes.end(), [&](const PixelBox& own) { return own.meets(b); });
}

void BoxList::clear() {
    boxes.clear();
    bounds = {};
}

void BoxList::add(const PixelBox& b) {
    if (b.empty()) return;
    bounds.add(b);
    // A merged box may now reach others: merge until none is near.
    PixelBox merged = b;
    for (std::size_t i = 0; i < boxes.size();) {
        if (close_by(merged, boxes[i])) {
            merged.add(boxes[i]);
            boxes[i] = boxes.back();
            boxes.pop_back();
            // The grown box may now reach boxes already passed, so the search starts over.
            i = 0;
        } else {
            ++i;
        }
    }
    boxes.push_back(merged);
    // The bounds already include the new box, so nothing is lost when a 17th box collapses the
    // list.
    if (boxes.size() > MAX) boxes.assign(1, bounds);
}

void BoxList::add(const BoxList& list) {
    for (const PixelBox& b : list.boxes) add(b);
}

BoxList BoxList::clipped(int width, int height) const {
    BoxList out;
    for (const PixelBox& b : boxes) out.add(b.clipped(width, height));
    return out;
}

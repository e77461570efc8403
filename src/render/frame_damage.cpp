#include "render/frame_damage.h"

#include <algorithm>

void mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

void item_hashes(const Canvas& cv, const Item& item, std::span<const PixelPoint> points, std::uint64_t& hash,
                 std::uint64_t& look) {
    const Style& s = item.style;
    const int lw = line_width(s.width);
    std::uint64_t h = HASH_START;
    const unsigned char flags[5] = {static_cast<unsigned char>(item.kind), s.dash, !item.fill().empty(),
                                    !item.outline().empty(), s.width == 0};
    mix(h, flags, sizeof flags);
    mix(h, &lw, sizeof lw);
    mix(h, points.data(), points.size() * sizeof(PixelPoint));
    if (item.kind == ItemKind::text) {
        const auto str = cv.text_of(item);
        mix(h, &s.font_size, sizeof s.font_size);
        const unsigned char anchor = static_cast<unsigned char>(s.anchor);
        mix(h, &anchor, 1);
        mix(h, str.data(), str.size());
    }
    hash = look = h;
    const Colour fill = item.fill(), outline = item.outline();
    mix(look, fill.s, sizeof fill.s);
    mix(look, outline.s, sizeof outline.s);
}

void FrameDiff::begin() {
    keys_.clear();
    boxes_.clear();
}

void FrameDiff::add(PixelBox box, std::uint64_t hash, std::uint64_t look) {
    const auto index = static_cast<std::uint32_t>(boxes_.size());
    boxes_.push_back(box);
    if (!box.empty()) keys_.push_back(Key{hash, look, index});
}

// Sorts the unmatched keys of both frames by `by` and adds to `out` the boxes of the keys that one
// frame has and the other has not (each key matches at most one of the other frame).
void FrameDiff::_difference(std::uint64_t Key::*by, BoxList& out) {
    auto less = [by](const Key& a, const Key& b) { return a.*by < b.*by; };
    std::sort(now_rest_.begin(), now_rest_.end(), less);
    std::sort(before_rest_.begin(), before_rest_.end(), less);
    std::size_t a = 0, b = 0;
    while (a < now_rest_.size() || b < before_rest_.size()) {
        if (b == before_rest_.size() || (a < now_rest_.size() && now_rest_[a].*by < before_rest_[b].*by)) {
            out.add(boxes_[now_rest_[a++].index]);
        } else if (a == now_rest_.size() || before_rest_[b].*by < now_rest_[a].*by) {
            out.add(last_boxes_[before_rest_[b++].index]);
        } else {
            ++a;
            ++b;
        }
    }
}

void FrameDiff::finish(BoxList& shape, BoxList& looks) {
    shape.clear();
    looks.clear();
    // Most items stay at their place in the list: those alike at the same place match at once,
    // and only the rest is sorted.
    now_rest_.clear();
    before_rest_.clear();
    const std::size_t n = std::min(keys_.size(), last_keys_.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (keys_[i].hash == last_keys_[i].hash && keys_[i].look == last_keys_[i].look) continue;
        now_rest_.push_back(keys_[i]);
        before_rest_.push_back(last_keys_[i]);
    }
    now_rest_.insert(now_rest_.end(), keys_.begin() + static_cast<std::ptrdiff_t>(n), keys_.end());
    before_rest_.insert(before_rest_.end(), last_keys_.begin() + static_cast<std::ptrdiff_t>(n), last_keys_.end());
    _difference(&Key::hash, shape);
    _difference(&Key::look, looks);
    keys_.swap(last_keys_);
    boxes_.swap(last_boxes_);
}

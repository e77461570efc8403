/*
 * Flattens each painted shape into an Item record plus runs in two shared buffers, one of
 * coordinates and one of characters. The shape methods hand their points to add(), which appends
 * them and notes offsets and lengths; coords_of(), text_of() and tag_of() turn those numbers back
 * into views. An item is therefore readable only through the canvas that holds its runs, and only
 * until clear().
 */
#include "stage/canvas.h"

Colour Item::fill() const {
    // A colour set to "" counts as set and is returned, so it switches off a line's black default.
    if (style.fill) return *style.fill;
    switch (kind) {
        case ItemKind::line:
        case ItemKind::polygon:
        case ItemKind::text: return "#000000";
        case ItemKind::oval:
        case ItemKind::rectangle: return "";
    }
    return "";
}

Colour Item::outline() const {
    if (style.outline) return *style.outline;
    switch (kind) {
        case ItemKind::oval:
        case ItemKind::rectangle: return "#000000";
        default: return "";
    }
}

void Canvas::clear() {
    items.clear();
    coords.clear();
    strings.clear();
}

// Answers the offset where the copy of s begins. No terminator is stored, so a reader needs the
// length too. s must not point into strings, which the insert may reallocate.
std::uint32_t Canvas::store(std::string_view s) {
    auto at = static_cast<std::uint32_t>(strings.size());
    strings.insert(strings.end(), s.begin(), s.end());
    return at;
}

void Canvas::add(ItemKind kind, std::span<const double> pts, const Style& style, std::string_view tag,
                 std::string_view text) {
    Item item;
    item.kind = kind;
    // Read before the insert: on a canvas already holding 4 coordinates, an oval gets first = 4
    // and count = 4.
    item.first = static_cast<std::uint32_t>(coords.size());
    item.count = static_cast<std::uint32_t>(pts.size());
    coords.insert(coords.end(), pts.begin(), pts.end());
    item.text_at = store(text);
    item.text_len = static_cast<std::uint32_t>(text.size());
    item.tag_at = store(tag);
    item.tag_len = static_cast<std::uint32_t>(tag.size());
    item.style = style;
    items.push_back(item);
}

void Canvas::line(std::initializer_list<double> pts, const Style& style, std::string_view tag) {
    add(ItemKind::line, std::span<const double>(pts.begin(), pts.size()), style, tag);
}

void Canvas::line(std::span<const double> pts, const Style& style, std::string_view tag) {
    add(ItemKind::line, pts, style, tag);
}

void Canvas::oval(double x1, double y1, double x2, double y2, const Style& style, std::string_view tag) {
    const double pts[] = {x1, y1, x2, y2};
    add(ItemKind::oval, pts, style, tag);
}

void Canvas::rectangle(double x1, double y1, double x2, double y2, const Style& style, std::string_view tag) {
    const double pts[] = {x1, y1, x2, y2};
    add(ItemKind::rectangle, pts, style, tag);
}

void Canvas::polygon(std::initializer_list<double> pts, const Style& style, std::string_view tag) {
    add(ItemKind::polygon, std::span<const double>(pts.begin(), pts.size()), style, tag);
}

void Canvas::polygon(std::span<const double> pts, const Style& style, std::string_view tag) {
    add(ItemKind::polygon, pts, style, tag);
}

void Canvas::text(double x, double y, std::string_view text, const Style& style, std::string_view tag) {
    const double pts[] = {x, y};
    add(ItemKind::text, pts, style, tag, text);
}

// The view points into coords, so a later add() can leave it dangling.
std::span<const double> Canvas::coords_of(const Item& item) const {
    return std::span<const double>(coords.data() + item.first, item.count);
}

std::string_view Canvas::text_of(const Item& item) const {
    return std::string_view(strings.data() + item.text_at, item.text_len);
}

std::string_view Canvas::tag_of(const Item& item) const {
    return std::string_view(strings.data() + item.tag_at, item.tag_len);
}

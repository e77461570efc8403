#pragma once
// The display list that painters append to. A frame's picture is the list of items in creation
// order (later items cover earlier ones); the Tk backend presents it on the real canvas.
// The list is reused from frame to frame: clear() keeps every buffer's capacity, so a steady
// frame allocates nothing.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "stage/colour.h"

enum class ItemKind : std::uint8_t { line, oval, rectangle, polygon, text };

enum class Anchor : std::uint8_t { center, e };

// Options a painter may set. Unset colours take the kind's default (see Item); "" means none.
struct Style {
    std::optional<Colour> fill;
    std::optional<Colour> outline;
    double width = 1.0;      // px: line stroke or outline width
    bool dash = false;       // lines only: 4 on, 3 off
    bool smooth = false;     // lines only: Tk's parabolic spline through the points
    Anchor anchor = Anchor::center;  // text only
    int font_size = 9;       // text only, points, bold
};

// The frame tag that every painter gives its items; the frame loop deletes by it.
inline constexpr std::string_view FRAME_TAG = "f";

struct Item {
    ItemKind kind = ItemKind::line;
    std::uint32_t first = 0;     // index of the first coordinate in Canvas::coords
    std::uint32_t count = 0;     // number of coordinates (x, y interleaved)
    std::uint32_t text_at = 0;   // text: offset of the string in Canvas::strings
    std::uint32_t text_len = 0;
    std::uint32_t tag_at = 0;    // offset of the tag in Canvas::strings
    std::uint32_t tag_len = 0;
    Style style;

    // Effective colours: "" means none. Defaults per kind: line fill black; oval and rectangle
    // no fill and a black outline; polygon black fill, no outline; text black.
    Colour fill() const;
    Colour outline() const;
};

struct Canvas {
    std::vector<Item> items;
    std::vector<double> coords;
    std::vector<char> strings;

    void clear();

    void line(std::initializer_list<double> pts, const Style& style = {}, std::string_view tag = FRAME_TAG);
    void line(std::span<const double> pts, const Style& style = {}, std::string_view tag = FRAME_TAG);
    void oval(double x1, double y1, double x2, double y2, const Style& style = {},
              std::string_view tag = FRAME_TAG);
    void rectangle(double x1, double y1, double x2, double y2, const Style& style = {},
                   std::string_view tag = FRAME_TAG);
    void polygon(std::initializer_list<double> pts, const Style& style = {}, std::string_view tag = FRAME_TAG);
    void polygon(std::span<const double> pts, const Style& style = {}, std::string_view tag = FRAME_TAG);
    void text(double x, double y, std::string_view text, const Style& style = {},
              std::string_view tag = FRAME_TAG);

    std::span<const double> coords_of(const Item& item) const;
    std::string_view text_of(const Item& item) const;
    std::string_view tag_of(const Item& item) const;

private:
    void add(ItemKind kind, std::span<const double> pts, const Style& style, std::string_view tag,
             std::string_view text = {});
    std::uint32_t store(std::string_view s);
};

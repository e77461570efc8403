// One idle and one storm frame as Tcl canvas commands, with the options TkCanvas passes: the
// item lists that cpu_bench.py's wish and tkinter loops replay.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "frame_bench.h"

namespace framebench {
namespace {

// Quotes `s` as one Tcl word in the lightest form that works: bare, braced or backslash-escaped.
// `4 3` becomes `{4 3}`, and `a}b`, which braces cannot hold, becomes `a\}b`. An empty string
// needs `{}`, or the option before it would lose its value.
std::string tcl_word(std::string_view s) {
    if (s.empty()) return "{}";
    bool plain = true, braceable = true;
    int depth = 0;  // braces must balance inside a braced word
    for (char c : s) {
        if (std::strchr(" \t\n;$[]{}\"\\", c)) plain = false;
        if (c == '{') ++depth;
        // A final depth of 0 is not enough: `}{` ends balanced, but its first brace would close
        // the word early.
        if (c == '}' && --depth < 0) braceable = false;
        // Inside braces a trailing backslash would escape the closing brace, so any backslash
        // forces the escaped form.
        if (c == '\\') braceable = false;
    }
    if (depth != 0) braceable = false;
    if (plain) return std::string(s);
    if (braceable) return "{" + std::string(s) + "}";
    std::string out;
    for (char c : s) {
        if (std::strchr(" \t\n;$[]{}\"\\", c)) out += '\\';
        out += c;
    }
    return out;
}

// Ten significant digits without trailing zeros: 12.5 gives `12.5` and 1920.0 gives `1920`.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The font option value TkCanvas uses for `size`: the list {family size bold} as a string.
std::string font_face(const std::string& family, int size) {
    // Tcl builds the list so that a family name with spaces stays one element: `{Two Words} 12
    // bold`. tcl_word later braces the whole value once more.
    Tcl_Obj* parts[3] = {Tcl_NewStringObj(family.c_str(), -1), Tcl_NewIntObj(size), Tcl_NewStringObj("bold", -1)};
    Tcl_Obj* list = Tcl_NewListObj(3, parts);
    Tcl_IncrRefCount(list);
    // The string belongs to the list object, so it is copied before the reference is dropped and
    // the list freed.
    std::string s = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return s;
}

void dump(const Canvas& cv, const std::string& family, const std::string& path) {
    // Indexed by the numeric value of ItemKind, so the order here must follow the enum.
    static const char* KIND[] = {"line", "oval", "rectangle", "polygon", "text"};
    const Colour black = "#000000";
    std::ofstream out(path);
    for (const Item& item : cv.items) {
        const auto pts = cv.coords_of(item);
        // An item with a NaN or infinite coordinate is left out whole, as `nan` or `inf` is no
        // usable canvas coordinate.
        if (!std::all_of(pts.begin(), pts.end(), [](double v) { return std::isfinite(v); })) continue;
        std::string line = std::string(".c create ") + KIND[static_cast<int>(item.kind)];
        for (double v : pts) {
            line += ' ';
            line += number(v);
        }
        auto option = [&](const char* name, std::string_view value) {
            line += ' ';
            line += name;
            line += ' ';
            line += tcl_word(value);
        };
        auto width = [&] {
            if (item.style.width != 1.0) option("-width", number(item.style.width));
        };
        const Colour fill = item.fill();
        const Colour outline = item.outline();
        // Options equal to Tk's defaults are omitted, and the defaults differ by kind. Ovals and
        // rectangles start unfilled with a black outline, polygons start filled black with no
        // outline. An empty polygon fill must therefore be written as `-fill {}`, while an empty
        // oval fill is simply dropped.
        switch (item.kind) {
            case ItemKind::line:
                if (!(fill == black)) option("-fill", fill.view());
                width();
                if (item.style.dash) option("-dash", "4 3");
                if (item.style.smooth) option("-smooth", "true");
                break;
            case ItemKind::oval:
            case ItemKind::rectangle:
                if (!fill.empty()) option("-fill", fill.view());
                if (!(outline == black)) option("-outline", outline.view());
                width();
                break;
            case ItemKind::polygon:
                if (!(fill == black)) option("-fill", fill.view());
                if (!outline.empty()) option("-outline", outline.view());
                width();
                break;
            case ItemKind::text:
                option("-text", cv.text_of(item));
                if (!(fill == black)) option("-fill", fill.view());
                option("-font", font_face(family, item.style.font_size));
                // Any other anchor writes nothing and gets Tk's default, the centre.
                if (item.style.anchor == Anchor::e) option("-anchor", "e");
                break;
        }
        if (!cv.tag_of(item).empty()) option("-tags", cv.tag_of(item));
        out << line << "\n";
    }
}

}  // namespace

void dump_frames(Tk& tk, InputServices& x11, int sw, const std::string& dir) {
    tk.make_stage(sw);
    // Attached after make_stage has created `.c`, and released below before drop_stage destroys
    // it. Both shows draw through this one object.
    TkCanvas tkc(tk.interp, ".c");
    on_warm_rig(tk, x11, sw, tkc, Feed::idle, [&](Rig& rig) {
        rig.frame(nullptr);
        dump(rig.cv, tkc.font_family(), dir + "/idle-" + std::to_string(sw) + ".tcl");
        std::printf("idle-%d.tcl: %zu items\n", sw, rig.cv.items.size());
    });
    on_warm_rig(tk, x11, sw, tkc, Feed::storm, [&](Rig& rig) {
        // The frame whose item count is the median of 300 storm frames.
        std::vector<Canvas> kept;
        for (int i = 0; i < 300; ++i) {
            rig.frame(nullptr);
            // A full copy, because the next frame draws into the same canvas.
            kept.push_back(rig.cv);
        }
        std::vector<std::size_t> order(kept.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorts indices so that no canvas is moved. With 300 frames the pick is order[150], the
        // upper of the two middle ones.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return kept[a].items.size() < kept[b].items.size(); });
        const Canvas& pick = kept[order[order.size() / 2]];
        dump(pick, tkc.font_family(), dir + "/storm-" + std::to_string(sw) + ".tcl");
        std::printf("storm-%d.tcl: %zu items\n", sw, pick.items.size());
    });
    tkc.release();
    tk.drop_stage();
}

}  // namespace framebench

#include "stage/tk_canvas.h"

#include <tcl.h>
#include <tk.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Indexes of the cached words in TkCanvas::words_.
enum Word : std::size_t {
    W_CMD, W_CREATE, W_DELETE,
    W_LINE, W_OVAL, W_RECTANGLE, W_POLYGON, W_TEXT,
    W_FILL, W_OUTLINE, W_WIDTH, W_DASH, W_SMOOTH, W_ANCHOR, W_FONT, W_TEXT_OPT, W_TAGS,
    W_DASH_PATTERN, W_TRUE, W_E, W_FIND, W_ALL, W_ADDTAG,
    W_COUNT
};

constexpr const char* WORDS[W_COUNT] = {
    nullptr, "create", "delete",
    "line", "oval", "rectangle", "polygon", "text",
    "-fill", "-outline", "-width", "-dash", "-smooth", "-anchor", "-font", "-text", "-tags",
    "4 3", "true", "e", "find", "all", "addtag",
};

// Kind names follow ItemKind's order.
static_assert(W_OVAL - W_LINE == static_cast<std::size_t>(ItemKind::oval));
static_assert(W_TEXT - W_LINE == static_cast<std::size_t>(ItemKind::text));

constexpr std::size_t MAX_CACHED_TAGS = 32;  // tags other than "f" kept as objects

// Our default colour, which is also Tk's for the options we leave out; TK_BLACK is how Tk spells
// it for its item defaults on X11 (the key of its colour cache).
constexpr Colour BLACK = "#000000";
constexpr const char* TK_BLACK = "#000000";

Tcl_Obj* kept(Tcl_Obj* obj) {
    Tcl_IncrRefCount(obj);
    return obj;
}

std::uint64_t colour_key(const Colour& c) {
    std::uint64_t key = 0;
    static_assert(sizeof(key) == sizeof(c.s));
    std::memcpy(&key, c.s, sizeof(key));
    return key;
}

// Writes `v` as decimal text that reads back as exactly `v` (NUL-terminated, at most 31 chars)
// and answers its length. From 1e-3 to 1e9 in magnitude: 17 or 18 significant digits, correctly
// rounded from the exact binary value, trailing zeros dropped; other values through
// std::to_chars. Not the shortest text, but far cheaper to make than the shortest.
__extension__ typedef unsigned __int128 Uint128;
int exact_text(double v, char* out) {
    static constexpr char PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static constexpr std::uint64_t POW10[] = {
        1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
        1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
        100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
        1000000000000000000ull, 10000000000000000000ull};
    const double a = std::fabs(v);
    if (!(a >= 1e-3 && a < 1e9)) {
        char* end = std::to_chars(out, out + 31, v).ptr;
        *end = 0;
        return static_cast<int>(end - out);
    }
    // a = m / 2^s exactly, with 22 <= s <= 62 in this range.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int s = 1075 - static_cast<int>(bits >> 52);
    // q digits after the point: 18 significant digits (17 below 0.01).
    int q = 19;
    if (a >= 1) {
        const auto whole = static_cast<std::uint64_t>(a);
        int whole_digits = 1;
        while (whole_digits < 9 && whole >= POW10[whole_digits]) ++whole_digits;
        q = 18 - whole_digits;
    } else if (a >= 0.1) {
        q = 18;
    }
    // d = a * 10^q rounded to nearest: m * 10^q < 2^117.
    const Uint128 scaled = static_cast<Uint128>(m) * POW10[q];
    std::uint64_t d = static_cast<std::uint64_t>((scaled + (static_cast<Uint128>(1) << (s - 1))) >> s);
    char digits[24];
    char* const end = digits + sizeof digits;
    char* p = end;
    while (d >= 100) {
        const auto i = static_cast<std::size_t>(d % 100) * 2;
        d /= 100;
        p -= 2;
        p[0] = PAIRS[i];
        p[1] = PAIRS[i + 1];
    }
    if (d >= 10) {
        p -= 2;
        p[0] = PAIRS[d * 2];
        p[1] = PAIRS[d * 2 + 1];
    } else {
        *--p = static_cast<char>('0' + d);
    }
    while (end - p <= q) *--p = '0';  // "0" before the point below 1
    const char* const point = end - q;
    const char* last = end;
    while (last > point && last[-1] == '0') --last;
    char* o = out;
    if (v < 0) *o++ = '-';
    while (p < point) *o++ = *p++;
    if (p < last) {
        *o++ = '.';
        while (p < last) *o++ = *p++;
    }
    *o = 0;
    return static_cast<int>(o - out);
}

// Room for the text of any coordinate: exact_text writes at most 31 characters and a NUL.
constexpr unsigned TEXT_ROOM = 32;

// A new double object for a coordinate, with its text already set. Tk takes the number from the
// double, but its create command first reads every argument as text to find where the options
// start, and Tcl's own conversion (shortest digits) would cost about as much as the rest of the
// coordinate's handling. The text always has TEXT_ROOM bytes, so that set_coord can rewrite it.
Tcl_Obj* coord_obj(double v) {
    Tcl_Obj* obj = Tcl_NewDoubleObj(v);
    Tcl_InvalidateStringRep(obj);  // none yet; the text set here is the only one it will have
    obj->bytes = Tcl_Alloc(TEXT_ROOM);
    obj->length = exact_text(v, obj->bytes);
    return obj;
}

// Gives `obj`, a coordinate object of coord_obj's held by the caller alone, the value `v`: what
// Tcl_SetDoubleObj does, without freeing and allocating the text again. Answers false (and
// changes nothing) when the object is shared or no longer a double with coord_obj's text.
bool set_coord(Tcl_Obj* obj, double v, const Tcl_ObjType* double_type) {
    if (obj->refCount != 1 || obj->typePtr != double_type || obj->bytes == nullptr) return false;
    obj->internalRep.doubleValue = v;
    obj->length = exact_text(v, obj->bytes);
    return true;
}

bool all_finite(std::span<const double> pts) {
    for (double v : pts)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

TkCanvas::TkCanvas(Tcl_Interp* interp, std::string_view path) : interp_(interp) {
    Tcl_Preserve(interp_);
    words_.resize(W_COUNT);
    words_[W_CMD] = kept(Tcl_NewStringObj(path.data(), static_cast<int>(path.size())));
    for (std::size_t i = 1; i < W_COUNT; ++i) words_[i] = kept(Tcl_NewStringObj(WORDS[i], -1));
    empty_ = kept(Tcl_NewObj());
    frame_tag_ = kept(Tcl_NewStringObj(FRAME_TAG.data(), static_cast<int>(FRAME_TAG.size())));
    double_type_ = Tcl_GetObjType("double");
    objv_.reserve(64);
    fresh_.reserve(64);

    if (Tk_Window root = Tk_MainWindow(interp_)) {
        const std::string name(path);
        tkwin_ = Tk_NameToWindow(interp_, name.c_str(), root);
    }
    Tcl_ResetResult(interp_);
    if (tkwin_) Tk_CreateEventHandler(tkwin_, StructureNotifyMask, _on_structure, this);
    _resolve_family();
}

TkCanvas::~TkCanvas() {
    release();
    // Objects cached after release() hold nothing in Tk.
    _drop_resources(false);
    for (Tcl_Obj* w : words_) Tcl_DecrRefCount(w);
    for (auto& [name, obj] : tags_) Tcl_DecrRefCount(obj);
    for (const Place& place : places_)
        if (place.obj) Tcl_DecrRefCount(place.obj);
    Tcl_DecrRefCount(empty_);
    Tcl_DecrRefCount(frame_tag_);
    Tcl_Release(interp_);
}

void TkCanvas::release() {
    if (released_) return;
    released_ = true;
    // While the widget lives, Tk's colour and font tables do too; once it is destroyed the
    // destroy handler has already let everything go.
    const bool alive = tkwin_ != nullptr;
    if (alive) Tk_DeleteEventHandler(tkwin_, StructureNotifyMask, _on_structure, this);
    _drop_resources(alive);
}

void TkCanvas::_on_structure(void* self, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* canvas = static_cast<TkCanvas*>(self);
    // Fonts belong to the application's main window, which is destroyed after its children:
    // they can still be freed here, and not later.
    canvas->_drop_resources(true);
    canvas->released_ = true;
    canvas->tkwin_ = nullptr;
}

// Lets go of the held colours and fonts. Without `free_in_tk` (Tk's tables may be gone) the
// Tk references, and the objects that point into those tables, are abandoned instead.
void TkCanvas::_drop_resources(bool free_in_tk) {
    for (auto& [key, held] : colours_) {
        // Colours are held by name: their objects stay plain strings and can always go.
        if (held.colour && free_in_tk) Tk_FreeColor(static_cast<XColor*>(held.colour));
        Tcl_DecrRefCount(held.obj);
    }
    colours_.clear();
    for (auto& [size, held] : fonts_) {
        // A held font's name object points into Tk's font table once Tk has read it as a font.
        if (held.font) {
            if (free_in_tk) {
                Tk_FreeFont(held.font);
                Tcl_DecrRefCount(held.name);
            }
        } else {
            Tcl_DecrRefCount(held.name);
        }
    }
    fonts_.clear();
    if (black_ && free_in_tk) Tk_FreeColor(static_cast<XColor*>(black_));
    black_ = nullptr;
}

// "Consolas" when the system has it, else the family of Tk's fixed-width font.
void TkCanvas::_resolve_family() {
    font_family = FONT_FAMILY;
    if (!tkwin_) return;
    if (Tcl_EvalEx(interp_, "font families", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        int n = 0;
        Tcl_Obj** names = nullptr;
        if (Tcl_ListObjGetElements(interp_, Tcl_GetObjResult(interp_), &n, &names) == TCL_OK) {
            for (int i = 0; i < n; ++i) {
                const std::string wanted(FONT_FAMILY);
                if (strcasecmp(Tcl_GetString(names[i]), wanted.c_str()) == 0) {
                    Tcl_ResetResult(interp_);
                    return;
                }
            }
        }
    }
    if (Tcl_EvalEx(interp_, "font actual TkFixedFont -family", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        const char* family = Tcl_GetString(Tcl_GetObjResult(interp_));
        if (*family) font_family = family;
    }
    Tcl_ResetResult(interp_);
}

// The object for coordinate `at` of the display list, whose value is `v`: the one passed for the
// same place in the last frame when the value is unchanged (most of a frame), else a new one that
// the place keeps for the next frame. The table is read in order, so it stays in the processor's
// cache; a table of values seen anywhere before measured slower, as its few hits (under 10 % of
// changed places) did not pay for its cache misses.
Tcl_Obj* TkCanvas::_coord_at(std::size_t at, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Place& place = places_[at];
    Tcl_Obj*& last = place.obj;
    if (last && place.bits == bits) return last;
    place.bits = bits;
    // Tk keeps no reference to a coordinate, so the place's object is normally its own and takes
    // the new value in place. The object let go otherwise is on no command line: each place
    // holds its own reference.
    if (last && set_coord(last, v, double_type_)) return last;
    if (last) Tcl_DecrRefCount(last);
    last = kept(coord_obj(v));
    return last;
}

Tcl_Obj* TkCanvas::_colour(const Colour& c) {
    if (c.empty()) return empty_;
    const std::uint64_t key = colour_key(c);
    ++uses_;
    if (auto it = colours_.find(key); it != colours_.end()) {
        it->second.last_use = uses_;
        return it->second.obj;
    }
    if (colours_.size() >= MAX_HELD_COLOURS) {
        // Let the least recently used colour go; items already on the canvas keep their own
        // reference to it.
        auto oldest = colours_.begin();
        for (auto it = colours_.begin(); it != colours_.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        if (oldest->second.colour) Tk_FreeColor(static_cast<XColor*>(oldest->second.colour));
        Tcl_DecrRefCount(oldest->second.obj);
        colours_.erase(oldest);
    }
    HeldColour held;
    held.obj = kept(Tcl_NewStringObj(c.c_str(), -1));
    held.last_use = uses_;
    if (hold_resources && !released_ && tkwin_) {
        held.colour = Tk_GetColor(interp_, tkwin_, Tk_GetUid(c.c_str()));
        if (!held.colour) Tcl_ResetResult(interp_);  // malformed: the item will be refused
    }
    colours_.emplace(key, held);
    return held.obj;
}

Tcl_Obj* TkCanvas::_font(int size) {
    if (auto it = fonts_.find(size); it != fonts_.end()) return it->second.name;
    HeldFont held;
    Tcl_Obj* parts[3] = {Tcl_NewStringObj(font_family.c_str(), -1), Tcl_NewIntObj(size),
                         Tcl_NewStringObj("bold", -1)};
    held.name = kept(Tcl_NewListObj(3, parts));
    Tcl_GetString(held.name);  // fix the string form: Tk keys its font cache by it
    if (hold_resources && !released_ && tkwin_) {
        held.font = Tk_AllocFontFromObj(interp_, tkwin_, held.name);
        if (!held.font) Tcl_ResetResult(interp_);
    }
    fonts_.emplace(size, held);
    return held.name;
}

Tcl_Obj* TkCanvas::_tag(std::string_view tag) {
    if (tag == FRAME_TAG) return frame_tag_;
    for (auto& [name, obj] : tags_)
        if (name == tag) return obj;
    Tcl_Obj* obj = kept(Tcl_NewStringObj(tag.data(), static_cast<int>(tag.size())));
    if (tags_.size() < MAX_CACHED_TAGS) {
        tags_.emplace_back(std::string(tag), obj);
    } else {
        fresh_.push_back(obj);
    }
    return obj;
}

void TkCanvas::present(const Canvas& cv) {
    skipped = 0;
    if (!tkwin_) {
        // No widget (never found, or destroyed): its command is gone too, and calling it would
        // only run Tcl's unknown-command search for every item.
        skipped = static_cast<int>(cv.items.size());
        return;
    }
    if (hold_resources && !released_ && !black_) {
        black_ = Tk_GetColor(interp_, tkwin_, Tk_GetUid(TK_BLACK));
        if (!black_) Tcl_ResetResult(interp_);
    }

    // The widget's command is called directly: the items' arguments are made here and no script
    // runs, so Tcl's evaluation (traces, nesting, error info) has nothing to add.
    Tcl_CmdInfo info{};
    if (!Tcl_GetCommandInfo(interp_, Tcl_GetString(words_[W_CMD]), &info)) info.objProc = nullptr;
    auto call = [&](int objc, Tcl_Obj* const* objv) {
        return info.objProc ? info.objProc(info.objClientData, interp_, objc, objv)
                            : Tcl_EvalObjv(interp_, objc, objv, 0);
    };
    if (cv.coords.size() > places_.size()) places_.resize(cv.coords.size());

    Tcl_Obj* del[3] = {words_[W_CMD], words_[W_DELETE], frame_tag_};
    if (call(3, del) != TCL_OK) Tcl_ResetResult(interp_);

    // Tk parses an item's tag list as text for every item. When every item of the list carries
    // the frame tag alone and the canvas is otherwise empty, the items are created without tags
    // and all tagged with one command at the end: the same canvas when present() returns.
    bool tag_at_end = true;
    for (const Item& item : cv.items) {
        if (cv.tag_of(item) != FRAME_TAG) {
            tag_at_end = false;
            break;
        }
    }
    if (tag_at_end) {
        Tcl_Obj* find[3] = {words_[W_CMD], words_[W_FIND], words_[W_ALL]};
        int left = 1;
        if (call(3, find) != TCL_OK ||
            Tcl_ListObjLength(nullptr, Tcl_GetObjResult(interp_), &left) != TCL_OK || left != 0)
            tag_at_end = false;
        Tcl_ResetResult(interp_);
    }

    for (const Item& item : cv.items) {
        const auto pts = cv.coords_of(item);
        if (!all_finite(pts)) {
            ++skipped;
            continue;
        }
        objv_.clear();
        fresh_.clear();
        objv_.push_back(words_[W_CMD]);
        objv_.push_back(words_[W_CREATE]);
        objv_.push_back(words_[W_LINE + static_cast<std::size_t>(item.kind)]);
        std::size_t at = static_cast<std::size_t>(pts.data() - cv.coords.data());
        for (double v : pts) objv_.push_back(_coord_at(at++, v));
        auto option = [&](Word name, Tcl_Obj* value) {
            objv_.push_back(words_[name]);
            objv_.push_back(value);
        };
        auto width = [&] {
            if (item.style.width != 1.0) {
                Tcl_Obj* o = kept(Tcl_NewDoubleObj(item.style.width));
                fresh_.push_back(o);
                option(W_WIDTH, o);
            }
        };
        // An option equal to Tk's default for the kind is left out; "" is always passed where
        // the default paints something.
        const Colour fill = item.fill();
        const Colour outline = item.outline();
        switch (item.kind) {
            case ItemKind::line:
                if (!(fill == BLACK)) option(W_FILL, _colour(fill));
                width();
                if (item.style.dash) option(W_DASH, words_[W_DASH_PATTERN]);
                if (item.style.smooth) option(W_SMOOTH, words_[W_TRUE]);
                break;
            case ItemKind::oval:
            case ItemKind::rectangle:
                if (!fill.empty()) option(W_FILL, _colour(fill));
                if (!(outline == BLACK)) option(W_OUTLINE, _colour(outline));
                width();
                break;
            case ItemKind::polygon:
                if (!(fill == BLACK)) option(W_FILL, _colour(fill));
                if (!outline.empty()) option(W_OUTLINE, _colour(outline));
                width();
                break;
            case ItemKind::text: {
                const auto text = cv.text_of(item);
                Tcl_Obj* o = kept(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
                fresh_.push_back(o);
                option(W_TEXT_OPT, o);
                if (!(fill == BLACK)) option(W_FILL, _colour(fill));
                option(W_FONT, _font(item.style.font_size));
                if (item.style.anchor == Anchor::e) option(W_ANCHOR, words_[W_E]);
                break;
            }
        }
        const auto tag = cv.tag_of(item);
        if (!tag.empty() && !tag_at_end) option(W_TAGS, _tag(tag));

        if (call(static_cast<int>(objv_.size()), objv_.data()) != TCL_OK) {
            ++skipped;
            Tcl_ResetResult(interp_);
        }
        for (Tcl_Obj* o : fresh_) Tcl_DecrRefCount(o);
    }
    if (tag_at_end) {
        Tcl_Obj* add[4] = {words_[W_CMD], words_[W_ADDTAG], frame_tag_, words_[W_ALL]};
        call(4, add);
    }
    Tcl_ResetResult(interp_);
}

#include "tk/tk_canvas.h"

#include <tcl.h>
#include <tk.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "render/scaled_canvas.h"

#include "render/font_face.h"
#include "render/item_geometry.h"

namespace {

// Indexes of the cached words in TkCanvas::words_.
enum Word : std::size_t {
    W_CMD, W_CREATE, W_DELETE, W_COORDS, W_ITEMCONFIGURE, W_LOWER, W_TYPE, W_FIND, W_ABOVE,
    W_LINE, W_OVAL, W_RECTANGLE, W_POLYGON, W_TEXT,
    W_FILL, W_OUTLINE, W_WIDTH, W_DASH, W_SMOOTH, W_ANCHOR, W_FONT, W_TEXT_OPT, W_TAGS,
    W_DASH_PATTERN, W_TRUE, W_FALSE, W_E, W_CENTER,
    W_COUNT
};

constexpr const char* WORDS[W_COUNT] = {
    nullptr, "create", "delete", "coords", "itemconfigure", "lower", "type", "find", "above",
    "line", "oval", "rectangle", "polygon", "text",
    "-fill", "-outline", "-width", "-dash", "-smooth", "-anchor", "-font", "-text", "-tags",
    "4 3", "true", "false", "e", "center",
};

// Kind names follow ItemKind's order.
static_assert(W_OVAL - W_LINE == static_cast<std::size_t>(ItemKind::oval));
static_assert(W_TEXT - W_LINE == static_cast<std::size_t>(ItemKind::text));

constexpr std::size_t MAX_CACHED_TAGS = 32;  // tags other than "f" kept as objects

// How far ahead in the list and among the kept items a kind is looked for where the kinds at a
// place differ: births and deaths of up to this many items in a row cost only their own creates
// and deletes.
constexpr std::size_t LOOK_AHEAD = 8;
constexpr std::size_t BORN = 0;
constexpr std::size_t NO_MATCH = ~std::size_t{0};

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

// Same kind and options, whatever the coordinates.
bool same_look(const TkCanvas::Kept& a, const TkCanvas::Kept& b) {
    return a.kind == b.kind && a.fill == b.fill && a.outline == b.outline && a.width == b.width &&
           a.dash == b.dash && a.smooth == b.smooth && a.anchor == b.anchor && a.font_size == b.font_size &&
           a.text == b.text && a.tag == b.tag;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

TkCanvas::TkCanvas(Tcl_Interp* interp, std::string_view path, bool hold_resources)
    : interp_(interp), hold_resources_(hold_resources) {
    Tcl_Preserve(interp_);
    words_.resize(W_COUNT);
    words_[W_CMD] = kept(Tcl_NewStringObj(path.data(), static_cast<int>(path.size())));
    for (std::size_t i = 1; i < W_COUNT; ++i) words_[i] = kept(Tcl_NewStringObj(WORDS[i], -1));
    empty_ = kept(Tcl_NewObj());
    frame_tag_ = kept(Tcl_NewStringObj(FRAME_TAG.data(), static_cast<int>(FRAME_TAG.size())));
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
    for (Tcl_Obj* o : scratch_) Tcl_DecrRefCount(o);
    for (auto& [name, obj] : tags_) Tcl_DecrRefCount(obj);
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
    canvas->kept_.clear();  // the items went with the widget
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
    font_family_ = FONT_FAMILY;
    if (!tkwin_) return;
    if (Tcl_EvalEx(interp_, "font families", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        int n = 0;
        Tcl_Obj** names = nullptr;
        if (Tcl_ListObjGetElements(interp_, Tcl_GetObjResult(interp_), &n, &names) == TCL_OK) {
            for (int i = 0; i < n; ++i) {
                if (same_name(Tcl_GetString(names[i]), FONT_FAMILY)) {
                    Tcl_ResetResult(interp_);
                    return;
                }
            }
        }
    }
    if (Tcl_EvalEx(interp_, "font actual TkFixedFont -family", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        const char* family = Tcl_GetString(Tcl_GetObjResult(interp_));
        if (*family) font_family_ = family;
    }
    Tcl_ResetResult(interp_);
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
    if (hold_resources_ && !released_ && tkwin_) {
        held.colour = Tk_GetColor(interp_, tkwin_, Tk_GetUid(c.c_str()));
        if (!held.colour) Tcl_ResetResult(interp_);  // malformed: the item will be refused
    }
    colours_.emplace(key, held);
    return held.obj;
}

Tcl_Obj* TkCanvas::_font(int size) {
    if (auto it = fonts_.find(size); it != fonts_.end()) return it->second.name;
    HeldFont held;
    // Tk keys its font cache by the name's string.
    held.name = kept(Tcl_NewStringObj(tk_font_name(font_family_, size).c_str(), -1));
    if (hold_resources_ && !released_ && tkwin_) {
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

// Fills `k` with what the widget should show for `item`, apart from its id.
void TkCanvas::_describe(const Canvas& cv, const Item& item, Kept& k) {
    const auto pts = cv.coords_of(item);
    const bool line = item.kind == ItemKind::line;
    const bool text = item.kind == ItemKind::text;
    k.kind = item.kind;
    k.fill = item.fill();
    k.outline = line || text ? Colour() : item.outline();
    k.width = text ? 1.0 : item.style.width;
    k.dash = line && item.style.dash;
    k.smooth = line && item.style.smooth;
    k.anchor = text ? item.style.anchor : Anchor::center;
    k.font_size = text ? item.style.font_size : 0;
    k.text.assign(cv.text_of(item));
    k.tag.assign(cv.tag_of(item));
    k.coords.assign(pts.begin(), pts.end());
}

int TkCanvas::_call(int objc, Tcl_Obj* const* objv) {
    const int code = Tcl_EvalObjv(interp_, objc, objv, 0);
    for (Tcl_Obj* o : fresh_) Tcl_DecrRefCount(o);
    fresh_.clear();
    scratch_used_ = 0;
    return code;
}

// A number object for the current command: one of the presenter's own, given the value in place
// (Tk keeps no reference to an argument it has only read; one it kept is replaced).
Tcl_Obj* TkCanvas::_number(double v) {
    Tcl_Obj* o = _scratch();
    Tcl_SetDoubleObj(o, v);
    return o;
}

Tcl_Obj* TkCanvas::_scratch() {
    if (scratch_used_ == scratch_.size()) scratch_.push_back(kept(Tcl_NewObj()));
    Tcl_Obj*& o = scratch_[scratch_used_++];
    if (Tcl_IsShared(o)) {
        Tcl_DecrRefCount(o);
        o = kept(Tcl_NewObj());
    }
    return o;
}

Tcl_Obj* TkCanvas::_string(std::string_view text) {
    Tcl_Obj* o = kept(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    fresh_.push_back(o);
    return o;
}

Tcl_Obj* TkCanvas::_id(int id) {
    Tcl_Obj* o = _scratch();
    Tcl_SetIntObj(o, id);
    return o;
}

// Appends to the command line the options of `k`: those that differ from `old`, or without
// `old` (a new item) those that differ from Tk's defaults for the kind.
void TkCanvas::_add_options(const Kept& k, const Kept* old) {
    auto option = [&](Word name, Tcl_Obj* value) {
        objv_.push_back(words_[name]);
        objv_.push_back(value);
    };
    const bool line = k.kind == ItemKind::line;
    const bool text = k.kind == ItemKind::text;
    const bool closed = k.kind == ItemKind::oval || k.kind == ItemKind::rectangle;
    if (text && (!old || old->text != k.text))
        option(W_TEXT_OPT, _string(k.text));
    // Where Tk's default paints something, "" is passed for none.
    const Colour fill_default = closed ? Colour() : BLACK;
    if (old ? !(old->fill == k.fill) : !(k.fill == fill_default)) option(W_FILL, _colour(k.fill));
    if (!line && !text) {
        const Colour outline_default = closed ? BLACK : Colour();
        if (old ? !(old->outline == k.outline) : !(k.outline == outline_default))
            option(W_OUTLINE, _colour(k.outline));
    }
    if (!text && (old ? old->width != k.width : k.width != 1.0)) option(W_WIDTH, _number(k.width));
    if (line && (old ? old->dash != k.dash : k.dash)) option(W_DASH, k.dash ? words_[W_DASH_PATTERN] : empty_);
    if (line && (old ? old->smooth != k.smooth : k.smooth)) option(W_SMOOTH, words_[k.smooth ? W_TRUE : W_FALSE]);
    if (text && (!old || old->font_size != k.font_size)) option(W_FONT, _font(k.font_size));
    if (text && (old ? old->anchor != k.anchor : k.anchor != Anchor::center))
        option(W_ANCHOR, words_[k.anchor == Anchor::e ? W_E : W_CENTER]);
    if (old ? old->tag != k.tag : !k.tag.empty()) option(W_TAGS, _tag(k.tag));
}

// Creates the item `k` on top; answers its id, or 0 when Tk refused it.
int TkCanvas::_create(const Kept& k) {
    objv_.clear();
    objv_.push_back(words_[W_CMD]);
    objv_.push_back(words_[W_CREATE]);
    objv_.push_back(words_[W_LINE + static_cast<std::size_t>(k.kind)]);
    for (double v : k.coords) objv_.push_back(_number(v));
    _add_options(k, nullptr);
    int id = 0;
    if (_call(static_cast<int>(objv_.size()), objv_.data()) != TCL_OK ||
        Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp_), &id) != TCL_OK)
        id = 0;
    Tcl_ResetResult(interp_);
    if (id) ++last_.created;
    return id;
}

// Gives the kept item `old` the coordinates and options of `now` (of the same kind), setting
// only what changed. Answers false when Tk refused either; the item is then half changed.
bool TkCanvas::_update(Kept& old, const Kept& now) {
    if (old.coords != now.coords) {
        objv_.clear();
        objv_.push_back(words_[W_CMD]);
        objv_.push_back(words_[W_COORDS]);
        objv_.push_back(_id(old.id));
        for (double v : now.coords) objv_.push_back(_number(v));
        if (_call(static_cast<int>(objv_.size()), objv_.data()) != TCL_OK) return false;
        old.coords = now.coords;
        ++last_.moved;
    }
    objv_.clear();
    objv_.push_back(words_[W_CMD]);
    objv_.push_back(words_[W_ITEMCONFIGURE]);
    objv_.push_back(_id(old.id));
    _add_options(now, &old);
    if (objv_.size() > 3) {
        if (_call(static_cast<int>(objv_.size()), objv_.data()) != TCL_OK) return false;
        const int id = old.id;
        old = now;
        old.id = id;
        ++last_.reconfigured;
    } else {
        for (Tcl_Obj* o : fresh_) Tcl_DecrRefCount(o);
        fresh_.clear();
        scratch_used_ = 0;
    }
    return true;
}

void TkCanvas::_delete(int id) {
    Tcl_Obj* del[3] = {words_[W_CMD], words_[W_DELETE], _id(id)};
    _call(3, del);
    ++last_.deleted;
}

// Moves item `id` just below item `below` in the stacking order.
void TkCanvas::_lower(int id, int below) {
    Tcl_Obj* cmd[4] = {words_[W_CMD], words_[W_LOWER], _id(id), _id(below)};
    _call(4, cmd);
}

// Whether our topmost item still exists and nothing lies above it.
bool TkCanvas::_ours_on_top() {
    const int top = kept_.back().id;
    Tcl_Obj* type[3] = {words_[W_CMD], words_[W_TYPE], _id(top)};
    bool ok = _call(3, type) == TCL_OK && Tcl_GetString(Tcl_GetObjResult(interp_))[0] != '\0';
    if (ok) {
        Tcl_Obj* above[4] = {words_[W_CMD], words_[W_FIND], words_[W_ABOVE], _id(top)};
        ok = _call(4, above) == TCL_OK && Tcl_GetString(Tcl_GetObjResult(interp_))[0] == '\0';
    }
    Tcl_ResetResult(interp_);
    return ok;
}

void TkCanvas::_delete_all() {
    for (const Kept& k : kept_) _delete(k.id);
    kept_.clear();
}

// How many kept items from kept_[j] on died where the list's item i (described in now_) does not
// look like kept_[j]: the nearest item that looks the same decides, on either side. BORN when
// list items were born in front of kept_[j]; NO_MATCH when nothing looks the same within
// LOOK_AHEAD. Where both sides match as near, the side after which more items look the same wins.
std::size_t TkCanvas::_deaths_by_look(const Canvas& cv, std::size_t i, std::size_t j) {
    const std::size_t n = cv.items.size();
    auto looks = [&](std::size_t a, std::size_t b) {
        if (a == i) return same_look(now_, kept_[b]);
        _describe(cv, cv.items[a], probe_);
        return same_look(probe_, kept_[b]);
    };
    auto run = [&](std::size_t a, std::size_t b) {
        std::size_t r = 0;
        while (r < LOOK_AHEAD && a + r < n && b + r < kept_.size() && looks(a + r, b + r)) ++r;
        return r;
    };
    for (std::size_t d = 1; d <= LOOK_AHEAD; ++d) {
        const bool died = j + d < kept_.size() && looks(i, j + d);
        const bool born = i + d < n && looks(i + d, j);
        if (died && born) return run(i, j + d) >= run(i + d, j) ? d : BORN;
        if (died) return d;
        if (born) return BORN;
    }
    return NO_MATCH;
}

// The same where only the kinds of item i and kept_[j] differ: 0 when list items were born in
// front of kept_[j], 1 (the kept item is replaced) when no kind matches within LOOK_AHEAD.
std::size_t TkCanvas::_deaths_by_kind(const Canvas& cv, std::size_t i, std::size_t j) const {
    const std::size_t n = cv.items.size();
    // Kinds that match in a row from list item a and kept item b on, up to LOOK_AHEAD.
    auto run = [&](std::size_t a, std::size_t b) {
        std::size_t r = 0;
        while (r < LOOK_AHEAD && a + r < n && b + r < kept_.size() && cv.items[a + r].kind == kept_[b + r].kind) ++r;
        return r;
    };
    for (std::size_t d = 1; d <= LOOK_AHEAD; ++d) {
        const std::size_t died = j + d < kept_.size() ? run(i, j + d) : 0;
        const std::size_t born = i + d < n ? run(i + d, j) : 0;
        if (died == 0 && born == 0) continue;
        return died >= born ? d : 0;
    }
    return 1;
}

void TkCanvas::set_scale(double s) {
    if (s == scale_) return;
    scale_ = s;
    // Dash lengths are device px.
    const DashPattern pattern = dash_at(s);
    const std::string dash = std::to_string(pattern.on) + " " + std::to_string(pattern.off);
    Tcl_DecrRefCount(words_[W_DASH_PATTERN]);
    words_[W_DASH_PATTERN] = kept(Tcl_NewStringObj(dash.c_str(), -1));
    // Fonts are sized when Tk makes them: let go of every item and held font, so that the next
    // frame makes them at the new px per point.
    if (!tkwin_) return;
    if (!kept_.empty()) _delete_all();
    for (auto& [size, held] : fonts_) {
        if (held.font) Tk_FreeFont(held.font);
        Tcl_DecrRefCount(held.name);
    }
    fonts_.clear();
}

void TkCanvas::present(const Canvas& picture) {
    const Canvas& cv = scale_ == 1.0 ? picture : (scale_canvas(picture, scale_, device_), device_);
    last_ = {};
    if (!tkwin_) {
        // No widget (never found, or destroyed): its command is gone too, and calling it would
        // only run Tcl's unknown-command search for every item.
        last_.skipped = static_cast<int>(cv.items.size());
        return;
    }
    if (hold_resources_ && !released_ && !black_) {
        black_ = Tk_GetColor(interp_, tkwin_, Tk_GetUid(TK_BLACK));
        if (!black_) Tcl_ResetResult(interp_);
    }
    // Someone else deleted our items or put theirs above: start afresh, on top. Without items
    // of ours, items tagged "f" are a frame of an earlier presenter's.
    if (!kept_.empty() && !_ours_on_top()) _delete_all();
    if (kept_.empty()) {
        Tcl_Obj* del[3] = {words_[W_CMD], words_[W_DELETE], frame_tag_};
        _call(3, del);
    }

    // kept_[j] is the next kept item not yet matched. Invariant: the items matched or created so
    // far lie below kept_[j] and in the list's order, and kept_[j..] keep their own order.
    next_.clear();
    std::size_t j = 0;
    const std::size_t n = cv.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Item& item = cv.items[i];
        if (!all_finite(cv.coords_of(item))) {
            ++last_.skipped;
            continue;
        }
        _describe(cv, item, now_);
        bool born = false;
        if (j < kept_.size() && !same_look(kept_[j], now_)) {
            // Either kept items died here (delete them) or list items were born here (create
            // them below kept_[j]). An item that looks the same nearby says which; else the kinds
            // do where they differ; else the kept item takes the new look.
            std::size_t dead = _deaths_by_look(cv, i, j);
            if (dead == NO_MATCH && kept_[j].kind != now_.kind) dead = _deaths_by_kind(cv, i, j);
            if (dead == BORN) born = true;
            if (dead != NO_MATCH)
                for (std::size_t d = 0; d < dead; ++d) _delete(kept_[j++].id);
        }
        if (!born && j < kept_.size() && kept_[j].kind == now_.kind) {
            Kept& k = kept_[j++];
            if (_update(k, now_)) {
                next_.push_back(std::move(k));
            } else {
                Tcl_ResetResult(interp_);
                _delete(k.id);
                ++last_.skipped;
            }
            continue;
        }
        now_.id = _create(now_);
        if (!now_.id) {
            ++last_.skipped;
            continue;
        }
        if (j < kept_.size()) _lower(now_.id, kept_[j].id);
        next_.push_back(now_);
    }
    for (; j < kept_.size(); ++j) _delete(kept_[j].id);
    kept_.swap(next_);
    next_.clear();
    Tcl_ResetResult(interp_);
}

#pragma once
// Presents a display list (Canvas) on a real Tk canvas widget. The canvas keeps the items of the
// last frame: present() walks the list and the kept items side by side, in order. A kept item of
// the same kind at the matching place stays; its coordinates are set only when they changed and
// only its changed options are configured. Items the list gains are created and put in their
// place in the stacking order, items it lost are deleted. When present() returns, the canvas
// shows exactly what deleting the last frame's items and creating the whole list afresh would
// show, and its items stack in the list's order. A kept item that did not change costs neither
// this process nor the X server anything. One exception, Tk's own: the area Tk redraws for an
// oval or rectangle whose outline is thinner than 1 px leaves out its right and bottom edge, so
// such an item that moves can leave a trace there. No painter draws an outline that thin.
//
// Matching: where the kinds at a place differ, the next few places on both sides are searched
// for the kind, so that an item born or dying in the middle of the list costs one create or one
// delete instead of shifting every later item onto a place of another kind.
//
// The presenter owns the items it created and, before its first frame (or while it has none),
// every item tagged "f". Items of others on the canvas stay where they are; when one lies above
// ours or our topmost item was deleted by someone else, every item of ours is deleted and the
// list created afresh, on top.
//
// Tk frees a colour or a font together with the last item that uses it, so TkCanvas holds a
// reference to every font it has used and to the colours it uses (recently used ones; at most
// MAX_HELD_COLOURS at a time) until release(). It also keeps the Tcl objects for the command
// words, option names, colours and font names, and reuses its own objects for the numbers it
// passes (coordinates, widths, item ids).
//
// An item with a coordinate that is not finite (NaN or infinite) is left out; so is an item that
// Tk refuses (too few points, a malformed colour), and every item while the widget does not
// exist. Nothing is printed either way; `skipped` counts them for the last frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/presenter.h"
#include "stage/canvas.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tk_Window_;
struct Tk_Font_;
union _XEvent;

class TkCanvas : public Presenter {
public:
    static constexpr std::size_t MAX_HELD_COLOURS = 256;  // least recently used beyond this are let go

    // `path` names an existing canvas widget, e.g. ".c", in the Tk application of `interp`.
    // `hold_resources`: hold fonts and colours across frames (false only for measurements).
    TkCanvas(Tcl_Interp* interp, std::string_view path, bool hold_resources = true);
    ~TkCanvas() override;
    TkCanvas(const TkCanvas&) = delete;
    TkCanvas& operator=(const TkCanvas&) = delete;

    // Makes the widget show the items of `picture`, in order, above any items of others, at
    // `scale` (render/scaled_canvas.h); its text at Tk's px per point, which the stage sets.
    void present(const Canvas& picture) override;

    // A new scale deletes our items and lets go of the held fonts: the next present() makes
    // them afresh, its text at Tk's px per point as it is then.
    void set_scale(double s) override;

    // Lets go of every held font and colour and of the cached Tcl objects. Call it before "." is
    // destroyed; it also runs by itself when the canvas widget is destroyed and from the
    // destructor. present() still works afterwards but holds nothing more.
    void release() override;

    // The stage window sizes, hides, shows and raises the widget itself; the items follow it.
    void resize(int, int) override {}
    void hide() override {}
    void show() override {}
    void raise() override {}

    // The family its text uses: FONT_FAMILY (render/font_face.h), or the fixed font's when missing.
    const std::string& font_family() const { return font_family_; }

    // What the last present() did to the widget; created, deleted, moved and reconfigured all
    // zero means its picture did not change (a shape or damage computed from the display list
    // can then be kept as it is).
    struct Work {
        int skipped = 0;       // items that were left out
        int created = 0;       // items created
        int deleted = 0;       // items deleted
        int moved = 0;         // kept items whose coordinates were set
        int reconfigured = 0;  // kept items whose options were set
    };
    const Work& last() const { return last_; }
    bool changed() const { return last_.created + last_.deleted + last_.moved + last_.reconfigured != 0; }

    // An item of ours on the widget, with the kind, coordinates and options it was given.
    // Options a kind does not use keep their default values here.
    struct Kept {
        int id = 0;                  // Tk's item id
        ItemKind kind = ItemKind::line;
        Colour fill;                 // effective colours, as Item::fill() and Item::outline()
        Colour outline;
        double width = 1.0;
        bool dash = false;
        bool smooth = false;
        Anchor anchor = Anchor::center;
        int font_size = 0;           // text only
        std::string text;
        std::string tag;
        std::vector<double> coords;
    };

private:
    struct HeldColour {
        Tcl_Obj* obj = nullptr;     // the colour string, passed as the option value
        void* colour = nullptr;     // XColor* held through Tk_GetColor, or null
        std::uint64_t last_use = 0;
    };
    struct HeldFont {
        Tcl_Obj* name = nullptr;    // "{family} size bold"
        Tk_Font_* font = nullptr;   // held through Tk_AllocFontFromObj, or null
    };

    static void _describe(const Canvas& cv, const Item& item, Kept& k);
    int _call(int objc, Tcl_Obj* const* objv);
    int _create(const Kept& k);
    bool _update(Kept& old, const Kept& now);
    void _delete(int id);
    void _lower(int id, int below);
    std::size_t _deaths_by_look(const Canvas& cv, std::size_t i, std::size_t j);
    std::size_t _deaths_by_kind(const Canvas& cv, std::size_t i, std::size_t j) const;
    bool _ours_on_top();
    void _delete_all();
    void _add_options(const Kept& k, const Kept* old);
    Tcl_Obj* _number(double v);
    Tcl_Obj* _id(int id);
    Tcl_Obj* _scratch();
    Tcl_Obj* _string(std::string_view text);
    Tcl_Obj* _colour(const Colour& c);
    Tcl_Obj* _font(int size);
    Tcl_Obj* _tag(std::string_view tag);
    void _resolve_family();
    void _drop_resources(bool free_in_tk);
    static void _on_structure(void* self, _XEvent* event);  // Tk event handler

    Tcl_Interp* interp_ = nullptr;
    Tk_Window_* tkwin_ = nullptr;    // the canvas widget; null once it is destroyed
    bool released_ = false;
    bool hold_resources_;
    std::string font_family_;
    Work last_;

    // Cached words: [0] canvas command, then subcommands, kind names, option names, values.
    std::vector<Tcl_Obj*> words_;
    Tcl_Obj* empty_ = nullptr;       // ""
    Tcl_Obj* frame_tag_ = nullptr;   // "f"
    void* black_ = nullptr;          // XColor* of Tk's default black, used by most kinds

    std::unordered_map<std::uint64_t, HeldColour> colours_;  // keyed by the colour's 8 bytes
    std::uint64_t uses_ = 0;
    std::unordered_map<int, HeldFont> fonts_;                // keyed by size in points
    std::vector<std::pair<std::string, Tcl_Obj*>> tags_;     // tags other than "f"
    std::vector<Kept> kept_;                                 // ours on the widget, lowest first
    double scale_ = 1.0;                                     // device px per logical px, as last set
    Canvas device_;                                          // the list at scale_, reused
    std::vector<Kept> next_;                                 // the frame's kept items while presenting
    Kept now_;                                               // the list's current item, described
    Kept probe_;                                             // a later item, described to match
    std::vector<Tcl_Obj*> objv_;                             // reused command line
    std::vector<Tcl_Obj*> fresh_;                            // released after the current command
    std::vector<Tcl_Obj*> scratch_;                          // number objects, reused command by command
    std::size_t scratch_used_ = 0;                           // of scratch_ by the current command
};

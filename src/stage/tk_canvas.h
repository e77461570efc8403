#pragma once
// Presents a display list (Canvas) on a real Tk canvas widget: deletes the items of the previous
// frame by the frame tag, then creates every item of the list in order.
//
// Tk frees a colour or a font together with the last item that uses it, so a canvas that is
// emptied every frame would open its fonts and allocate its colours again each frame. TkCanvas
// therefore holds a reference to every font it has used and to the colours it uses (recently
// used ones; at most MAX_HELD_COLOURS at a time) until release(). It also keeps the Tcl objects
// for the command words, option names, colours and font names, and for every place of the
// display list's coordinates the object passed there in the last frame, so a steady frame makes
// new objects only for coordinates that moved. The widget's command is called directly, not
// through Tcl's evaluation: no script runs while a frame is presented.
//
// When every item of the list carries the frame tag alone and the canvas holds nothing else, the
// items are created without tags and tagged all at once at the end (Tk would otherwise parse a
// tag list for each item); the canvas is the same when present() returns.
//
// An item with a coordinate that is not finite (NaN or infinite) is left out; so is an item that
// Tk refuses (too few points, a malformed colour), and every item while the widget does not
// exist. Nothing is printed either way; `skipped` counts them for the last frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stage/canvas.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_ObjType;
struct Tk_Window_;
struct Tk_Font_;
union _XEvent;

class TkCanvas {
public:
    static constexpr std::size_t MAX_HELD_COLOURS = 256;  // least recently used beyond this are let go
    static constexpr std::string_view FONT_FAMILY = "Consolas";  // wanted family of every text item

    // `path` names an existing canvas widget, e.g. ".c", in the Tk application of `interp`.
    TkCanvas(Tcl_Interp* interp, std::string_view path);
    ~TkCanvas();
    TkCanvas(const TkCanvas&) = delete;
    TkCanvas& operator=(const TkCanvas&) = delete;

    // Replaces every item tagged "f" on the widget with the items of `cv`, in order.
    void present(const Canvas& cv);

    // Lets go of every held font and colour and of the cached Tcl objects. Call it before "." is
    // destroyed; it also runs by itself when the canvas widget is destroyed and from the
    // destructor. present() still works afterwards but holds nothing more.
    void release();

    bool hold_resources = true;  // hold fonts and colours across frames (false only for measurements)
    std::string font_family;     // family actually used: FONT_FAMILY, or the fixed font's when missing
    int skipped = 0;             // items of the last present() that were left out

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

    // A place of the display list's coordinates: its value in the last frame and the object
    // passed for it (a reference held).
    struct Place {
        std::uint64_t bits = 0;
        Tcl_Obj* obj = nullptr;
    };

    Tcl_Obj* _coord_at(std::size_t at, double v);
    Tcl_Obj* _colour(const Colour& c);
    Tcl_Obj* _font(int size);
    Tcl_Obj* _tag(std::string_view tag);
    void _resolve_family();
    void _drop_resources(bool free_in_tk);
    static void _on_structure(void* self, _XEvent* event);  // Tk event handler

    Tcl_Interp* interp_ = nullptr;
    Tk_Window_* tkwin_ = nullptr;    // the canvas widget; null once it is destroyed
    bool released_ = false;

    // Cached words: [0] canvas command, then "create", "delete", kind names, option names, values.
    std::vector<Tcl_Obj*> words_;
    Tcl_Obj* empty_ = nullptr;       // ""
    Tcl_Obj* frame_tag_ = nullptr;   // "f"
    void* black_ = nullptr;          // XColor* of Tk's default black, used by most kinds

    std::unordered_map<std::uint64_t, HeldColour> colours_;  // keyed by the colour's 8 bytes
    std::uint64_t uses_ = 0;
    std::unordered_map<int, HeldFont> fonts_;                // keyed by size in points
    std::vector<std::pair<std::string, Tcl_Obj*>> tags_;     // tags other than "f"
    std::vector<Place> places_;                              // one per coordinate of the list
    const Tcl_ObjType* double_type_ = nullptr;               // Tcl's "double"
    std::vector<Tcl_Obj*> objv_;                             // reused command line
    std::vector<Tcl_Obj*> fresh_;                            // released after the current item
};

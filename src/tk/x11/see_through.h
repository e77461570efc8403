#pragma once
// The stage on a compositing X11 desktop: it shows only its drawing and lets every click through
// to the windows beneath, as on Windows; without a compositing manager it is the opaque band in
// the key colour and takes the clicks over it (a click must never act on a window the user
// cannot see). The compositor may start and stop while the program runs: its presence is read
// every CHECK_FRAMES frames and the stage switches between the two.
//
// Showing only the drawing: a 32-bit window of our own, the overlay, takes the stage's place, and
// Tk's stage window, made fully transparent (opacity 0, which the compositor honours), is parked
// above the top edge of the screen: under a compositor every window keeps its pixels wherever it
// lies, and Tk's redraws there cost the compositor nothing (on the screen, though invisible, they
// made it repaint the strip each frame). After Tk has redrawn the canvas, the overlay receives
// Tk's pixels where the mask of the display list (ShapeMask) is set and alpha 0 everywhere else,
// over the boxes that changed, and over those Tk redrew because the server exposed them (a
// compositor that starts later redirects the parked stage then, and its pixels above the screen
// were never kept); the compositor blends it over the desktop. Neither window's shape
// changes from frame to frame: a compositor handles a changed shape at a cost (picom: about 5 ms
// of its CPU each time), a changed picture as cheaply as any other window's. Both windows have an
// empty input shape. Where anti-aliased text blends with the canvas background, it blends with
// FRINGE instead of the key colour.
//
// As a presenter it wraps the one that draws the canvas (TkCanvas): each frame it brings the
// mask up to date and hands the list on. Other systems, and X11 builds without the Shape and
// Render extensions, have no SeeThrough (make() answers nothing).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/presenter.h"
#include "stage/canvas.h"
#include "tk/x11/shape_mask.h"

struct Tcl_Interp;
struct Tk_Window_;
union _XEvent;
struct WindowServices;
class ShapeMask;

// In a Wayland session the window manager keeps the stage as a dock: the overlay is then a
// managed dock (x11_dock.h), which reserves its band of the screen when `reserve` is set, and the
// "X", whose Tk window is `close_window`, is kept above it.
struct SeeThroughDock {
    bool docked = false;
    bool reserve = false;
    std::uintptr_t close_window = 0;
};

class SeeThrough : public Presenter {
public:
    static constexpr int CHECK_FRAMES = 15;              // frames between two looks for a compositor (0.5 s)
    static constexpr const char* FRINGE = "#2a2a2a";     // canvas background while see-through

    // The stage's canvas `path`, `width` x `height` px, whose text items use `font_family` and
    // which `drawing` presents.
    static std::unique_ptr<SeeThrough> make(Tcl_Interp* interp, WindowServices& windows, std::string_view path,
                                            int width, int height, std::string font_family, Presenter& drawing);
    ~SeeThrough() override;
    SeeThrough(const SeeThrough&) = delete;
    SeeThrough& operator=(const SeeThrough&) = delete;

    // The one-shot set-up once the native window exists: `window` is any window of the stage.
    // Looks for a compositor at once. `restyle` restyles the stage for the mode from then on:
    // true, its canvas in FRINGE and "." fully transparent; false, the canvas in the key colour
    // and "." opaque.
    void start(std::uintptr_t window, SeeThroughDock dock = {}, std::function<void(bool see_through)> restyle = {});

    // Each frame: the mask follows `picture`, then the drawing presents it.
    void present(const Canvas& picture) override;

    // The stage is now `width` x `height` px: a new mask and overlay of that size.
    void resize(int width, int height) override;

    // The mask and the drawing both draw at the new scale.
    void set_scale(double s) override;

    // The stage was withdrawn (hide) or shown again (show): the overlay follows. show() also
    // looks for the compositor at once and repaints the whole overlay.
    void hide() override;
    void show() override;

    // The stage was raised: the picture goes above it (the "X" is raised after).
    void raise() override;

    // Tk has just moved the stage to a new place: the overlay takes that place and the stage is
    // parked again. Nothing while hidden: show() then finds the place itself.
    void moved();

    // Lets go of the drawing's resources, the overlay and the mask; call it before "." is destroyed.
    void release() override;

    bool see_through() const { return see_through_; }  // the current mode
    // Canvas boxes the overlay has yet to receive: every box whose look changed (colours
    // included, not only where the mask changed) since the picture was last composed.
    const BoxList& to_compose() const { return pending_; }

private:
    struct Overlay;

    explicit SeeThrough(Presenter& drawing);
    void _frame(const Canvas& picture);
    void _release_own();
    void _check();
    void _enter();
    void _leave();
    void _follow();
    bool _make_overlay();
    void _compose();
    void _queue_compose();
    static void _compose_soon(void* self);   // idle handler: queues _compose_later
    static void _compose_later(void* self);  // idle handler, after Tk's redraw
    static void _canvas_event(void* self, _XEvent* event);  // Tk's handler of the canvas's exposures
    int _park_y() const;

    Presenter* drawing_;          // the canvas's own presenter
    Tcl_Interp* interp_ = nullptr;
    WindowServices* windows_ = nullptr;
    std::string path_;
    std::string font_family_;     // of the mask's text
    std::unique_ptr<ShapeMask> mask_;
    std::unique_ptr<Overlay> overlay_;
    BoxList pending_;             // canvas boxes the overlay has yet to receive
    bool compose_queued_ = false;
    std::uintptr_t window_ = 0;   // as given to start()
    bool see_through_ = false;
    SeeThroughDock dock_;         // as given to start()
    std::function<void(bool see_through)> restyle_;  // as given to start()
    Tk_Window_* canvas_ = nullptr;  // the canvas, heard from start() until released or destroyed
    unsigned long outer_ = 0;     // the stage's outermost window
    long frames_ = 0;
    bool started_ = false;
    bool hidden_ = false;         // between hide() and show()
    bool unmapped_ = false;       // a docked overlay that the window manager has not mapped yet
};

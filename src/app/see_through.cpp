/*
 * Keeps the stage either opaque or see-through, and in the second mode reshapes its outermost
 * window whenever the mask of the picture changes. Until start() has found that window and
 * input-shape support, frame() does nothing. From then on frame() periodically calls _check(),
 * which enters or leaves the mode when the platform's compositing answer differs from see_through.
 * Without HOP_HAVE_XSHAPE, make() returns null and the other methods are empty.
 */
#include "app/see_through.h"

#include "platform/platform.h"

#ifdef HOP_HAVE_XSHAPE

#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>

#include "platform/x11_shape.h"
#include "stage/palette.h"
#include "stage/shape_mask.h"

namespace {

int ignore_error(ClientData, XErrorEvent*) { return 0; }

// Runs `requests` with any X error they cause ignored (a window gone meanwhile, say).
template <class F>
void quietly(Display* display, F requests) {
    // The three -1 values match every error, request and minor code.
    Tk_ErrorHandler handler = Tk_CreateErrorHandler(display, -1, -1, -1, ignore_error, nullptr);
    requests();
    // X errors arrive late; Tk still applies a deleted handler to requests issued before the
    // deletion, so no round trip is needed here.
    Tk_DeleteErrorHandler(handler);
}

}  // namespace

std::unique_ptr<SeeThrough> SeeThrough::make(Tcl_Interp* interp, Platform& platform, std::string_view path,
                                             int width, int height, std::string font_family) {
    std::unique_ptr<SeeThrough> s(new SeeThrough);
    s->interp_ = interp;
    s->platform_ = &platform;
    s->path_ = path;
    s->mask_ = std::make_unique<ShapeMask>(interp, path, width, height, std::move(font_family));
    if (s->mask_->pixmap == 0) return nullptr;
    return s;
}

SeeThrough::~SeeThrough() { release(); }

void SeeThrough::release() {
    if (mask_) mask_->release();
    // Later frame() calls now stop at their first test, before asking Tk for a main window that
    // may be gone.
    started_ = false;
}

void SeeThrough::start(std::uintptr_t window) {
    Tk_Window main = Tk_MainWindow(interp_);
    if (!main || !mask_ || mask_->pixmap == 0) return;
    window_ = window;
    quietly(Tk_Display(main), [&] { outer_ = x11shape::outermost(Tk_Display(main), window); });
    if (outer_ == 0 || !x11shape::has_input_shape(Tk_Display(main))) return;
    started_ = true;
    _check();
}

void SeeThrough::frame(const Canvas& picture) {
    if (!started_ || mask_->pixmap == 0) return;
    // start() has already looked once, so the next looks fall on calls 15, 30 and so on.
    if (++frames_ % CHECK_FRAMES == 0) _check();
    if (!see_through) return;
    if (mask_->update(picture).empty()) return;
    Display* display = Tk_Display(Tk_MainWindow(interp_));
    quietly(display, [&] { x11shape::set_bounding(display, outer_, mask_->pixmap); });
    ++masks_sent;
}

void SeeThrough::_check() {
    const bool compositing = platform_->compositing();
    if (compositing && !see_through)
        _enter();
    else if (!compositing && see_through)
        _leave();
}

void SeeThrough::_enter() {
    Tk_Window main = Tk_MainWindow(interp_);
    Tk_Window canvas = Tk_NameToWindow(interp_, path_.c_str(), main);
    // see_through stays false, so the next _check() tries again.
    if (!canvas) return;
    const std::string script = path_ + " configure -background " + FRINGE;
    Tcl_EvalEx(interp_, script.c_str(), -1, TCL_EVAL_GLOBAL);
    Tcl_ResetResult(interp_);
    Display* display = Tk_Display(main);
    quietly(display, [&] {
        // Must follow the configure above, which sets a background colour on the canvas window
        // again.
        for (Tk_Window w : {main, canvas})
            if (Tk_WindowId(w)) XSetWindowBackgroundPixmap(display, Tk_WindowId(w), None);
    });
    // _leave() drops the shape, so on re-entry even an unchanged picture must be sent again.
    mask_->invalidate();
    platform_->set_click_through(window_);
    see_through = true;
}

void SeeThrough::_leave() {
    Display* display = Tk_Display(Tk_MainWindow(interp_));
    quietly(display, [&] { x11shape::set_bounding(display, outer_, 0); });
    platform_->clear_click_through(window_);
    // Configuring the backgrounds again gives the windows back their colours and redraws them.
    const std::string script =
        ". configure -background [. cget -background]; " + path_ + " configure -background " + BG_KEY.c_str();
    Tcl_EvalEx(interp_, script.c_str(), -1, TCL_EVAL_GLOBAL);
    Tcl_ResetResult(interp_);
    see_through = false;
}

#else

// Completes the type that the header only declares, because destroying the unique_ptr member
// requires it.
class ShapeMask {};

std::unique_ptr<SeeThrough> SeeThrough::make(Tcl_Interp*, Platform&, std::string_view, int, int, std::string) {
    return nullptr;
}
SeeThrough::~SeeThrough() = default;
void SeeThrough::start(std::uintptr_t) {}
void SeeThrough::frame(const Canvas&) {}
void SeeThrough::release() {}
void SeeThrough::_check() {}
void SeeThrough::_enter() {}
void SeeThrough::_leave() {}

#endif

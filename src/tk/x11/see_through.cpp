#include "tk/x11/see_through.h"

#include "platform/window_services.h"

#ifdef HOP_HAVE_XSHAPE

#include <utility>

#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include "platform/x11/x11_dock.h"
#include "platform/x11/x11_shape.h"
#include "platform/x11/x11_trap.h"
#include "tk/x11/shape_mask.h"

// The server-side pieces of the see-through picture: the 32-bit window the user sees, and the
// pictures the frame is composed from.
struct SeeThrough::Overlay {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    Picture shown = 0;    // the overlay window, ARGB
    Picture drawing = 0;  // Tk's canvas window
    Picture mask = 0;     // the mask pixmap, one bit of alpha
    int x = 0, y = 0;     // screen position, px

    ~Overlay() {
        for (Picture p : {shown, drawing, mask})
            if (p) XRenderFreePicture(display, p);
        if (window) XDestroyWindow(display, window);
        if (colormap) XFreeColormap(display, colormap);
    }
};

std::unique_ptr<SeeThrough> SeeThrough::make(Tcl_Interp* interp, WindowServices& windows, std::string_view path,
                                             int width, int height, std::string font_family, Presenter& drawing) {
    std::unique_ptr<SeeThrough> s(new SeeThrough(drawing));
    s->interp_ = interp;
    s->windows_ = &windows;
    s->path_ = path;
    s->font_family_ = std::move(font_family);
    s->mask_ = std::make_unique<ShapeMask>(interp, path, width, height, s->font_family_);
    if (s->mask_->pixmap() == 0) return nullptr;
    return s;
}

SeeThrough::SeeThrough(Presenter& drawing) : drawing_(&drawing) {}
SeeThrough::~SeeThrough() { _release_own(); }

void SeeThrough::release() {
    drawing_->release();
    _release_own();
}

void SeeThrough::_release_own() {
    if (canvas_) Tk_DeleteEventHandler(canvas_, ExposureMask | StructureNotifyMask, _canvas_event, this);
    canvas_ = nullptr;
    Tcl_CancelIdleCall(_compose_soon, this);
    Tcl_CancelIdleCall(_compose_later, this);
    compose_queued_ = false;
    // The canvas window may be gone already, and its picture with it.
    if (overlay_) x11::trapped(overlay_->display, [&] { overlay_.reset(); });
    if (mask_) mask_->release();
    started_ = false;
}

void SeeThrough::set_scale(double s) {
    drawing_->set_scale(s);
    if (mask_) mask_->set_scale(s);
}

void SeeThrough::resize(int width, int height) {
    drawing_->resize(width, height);
    if (!mask_ || (width == mask_->width() && height == mask_->height())) return;
    const bool was = see_through_;
    if (was) _leave();
    Tcl_CancelIdleCall(_compose_soon, this);
    Tcl_CancelIdleCall(_compose_later, this);
    compose_queued_ = false;
    pending_.clear();
    if (overlay_) x11::trapped(overlay_->display, [&] { overlay_.reset(); });
    const double scale = mask_->scale();
    mask_->release();
    mask_ = std::make_unique<ShapeMask>(interp_, path_, width, height, font_family_);
    mask_->set_scale(scale);
    if (was && mask_->pixmap() != 0) _enter();
}

void SeeThrough::hide() {
    drawing_->hide();
    hidden_ = true;
    if (see_through_ && overlay_) x11::trapped(overlay_->display, [&] { XUnmapWindow(overlay_->display, overlay_->window); });
}

void SeeThrough::show() {
    drawing_->show();
    hidden_ = false;
    if (!started_ || mask_->pixmap() == 0) return;
    if (see_through_ && windows_->compositing())
        _enter();  // maps the overlay again above the stage and repaints it whole
    else
        _check();
}

void SeeThrough::start(std::uintptr_t window, SeeThroughDock dock, std::function<void(bool)> restyle) {
    dock_ = dock;
    restyle_ = std::move(restyle);
    Tk_Window main = Tk_MainWindow(interp_);
    if (!main || !mask_ || mask_->pixmap() == 0) return;
    Display* display = Tk_Display(main);
    int event_base = 0, error_base = 0;
    if (!XRenderQueryExtension(display, &event_base, &error_base)) return;
    window_ = window;
    x11::trapped(display, [&] { outer_ = x11shape::outermost(display, window); });
    if (outer_ == 0 || !x11shape::has_input_shape(display)) return;
    started_ = true;
    Tk_Window canvas = Tk_NameToWindow(interp_, path_.c_str(), main);
    Tcl_ResetResult(interp_);
    if (canvas && !canvas_) {
        canvas_ = canvas;
        Tk_CreateEventHandler(canvas_, ExposureMask | StructureNotifyMask, _canvas_event, this);
    }
    _check();
}

void SeeThrough::present(const Canvas& picture) {
    _frame(picture);  // the mask first: Tk redraws the canvas when idle
    drawing_->present(picture);
}

void SeeThrough::_frame(const Canvas& picture) {
    if (!started_ || mask_->pixmap() == 0) return;
    if (++frames_ % CHECK_FRAMES == 0) _check();
    if (!see_through_ || !overlay_) return;
    // The window manager maps a docked overlay some time after it was asked to, and what was
    // composed before that is lost: the whole picture is composed again once it is mapped.
    if (unmapped_) {
        XWindowAttributes a;
        if (XGetWindowAttributes(overlay_->display, overlay_->window, &a) != 0 && a.map_state == IsViewable) {
            unmapped_ = false;
            pending_.add(PixelBox{0, 0, mask_->width(), mask_->height()});
        }
    }
    mask_->update(picture);
    pending_.add(mask_->changed());
    _queue_compose();
}

// Tk redraws the canvas when idle, in handlers queued after this one: the picture is composed one
// idle round later, from what Tk drew.
void SeeThrough::_queue_compose() {
    if (pending_.empty() || compose_queued_) return;
    compose_queued_ = true;
    Tcl_DoWhenIdle(_compose_soon, this);
}

// Tk redraws what the server exposes of the canvas, with no change of the display list: those
// pixels reach the picture too. A compositor that starts after the stage was parked redirects it
// only then; what the stage had above the screen was never kept, and the server exposes it all.
void SeeThrough::_canvas_event(void* self, XEvent* event) {
    auto* s = static_cast<SeeThrough*>(self);
    if (event->type == DestroyNotify) {
        s->canvas_ = nullptr;  // Tk drops the window's handlers itself
        return;
    }
    if (event->type != Expose || !s->see_through_ || !s->overlay_) return;
    const XExposeEvent& e = event->xexpose;
    s->pending_.add(PixelBox{e.x, e.y, e.x + e.width, e.y + e.height}.clipped(s->mask_->width(), s->mask_->height()));
    s->_queue_compose();
}

void SeeThrough::_compose_soon(void* self) { Tcl_DoWhenIdle(_compose_later, self); }

void SeeThrough::_compose_later(void* self) {
    auto* s = static_cast<SeeThrough*>(self);
    s->compose_queued_ = false;
    s->_compose();
}

// Shows Tk's pixels where the mask is set and nothing (alpha 0) elsewhere, over the boxes that
// changed since the last time: one request per box, so that the server composes, and the
// compositor redraws, only those.
void SeeThrough::_compose() {
    if (!overlay_ || pending_.empty()) return;
    for (const PixelBox& b : pending_.boxes)
        XRenderComposite(overlay_->display, PictOpSrc, overlay_->drawing, overlay_->mask, overlay_->shown, b.x1,
                         b.y1, b.x1, b.y1, b.x1, b.y1, static_cast<unsigned>(b.x2 - b.x1),
                         static_cast<unsigned>(b.y2 - b.y1));
    pending_.clear();
}

void SeeThrough::_check() {
    const bool compositing = windows_->compositing();
    if (compositing && !see_through_)
        _enter();
    else if (!compositing && see_through_)
        _leave();
    else if (see_through_)
        _follow();
}

// Makes the overlay: a 32-bit window over the stage, without input and without background.
bool SeeThrough::_make_overlay() {
    Tk_Window main = Tk_MainWindow(interp_);
    Tk_Window canvas = Tk_NameToWindow(interp_, path_.c_str(), main);
    Tcl_ResetResult(interp_);
    if (!canvas || !Tk_WindowId(canvas)) return false;
    Display* display = Tk_Display(main);
    const int screen = Tk_ScreenNumber(main);
    XVisualInfo info;
    if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info)) return false;
    XRenderPictFormat* argb = XRenderFindVisualFormat(display, info.visual);
    XRenderPictFormat* rgb = XRenderFindVisualFormat(display, Tk_Visual(canvas));
    XRenderPictFormat* a1 = XRenderFindStandardFormat(display, PictStandardA1);
    if (!argb || argb->direct.alphaMask == 0 || !rgb || !a1) return false;

    auto o = std::make_unique<Overlay>();
    o->display = display;
    const Window root = RootWindow(display, screen);
    o->colormap = XCreateColormap(display, root, info.visual, AllocNone);
    XSetWindowAttributes atts;
    atts.override_redirect = dock_.docked ? False : True;
    atts.background_pixmap = None;
    atts.border_pixel = 0;
    atts.colormap = o->colormap;
    o->window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(mask_->width()),
                              static_cast<unsigned>(mask_->height()), 0, 32, InputOutput, info.visual,
                              CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWColormap, &atts);
    XStoreName(display, o->window, "Hoplarkette_Picture");
    if (dock_.docked) x11dock::make_dock(display, o->window, {0, 0, mask_->width(), mask_->height()});
    x11shape::set_click_through(display, o->window, true);
    o->shown = XRenderCreatePicture(display, o->window, argb, 0, nullptr);
    XRenderPictureAttributes pa;
    pa.subwindow_mode = IncludeInferiors;
    o->drawing = XRenderCreatePicture(display, Tk_WindowId(canvas), rgb, CPSubwindowMode, &pa);
    o->mask = XRenderCreatePicture(display, mask_->pixmap(), a1, 0, nullptr);
    overlay_ = std::move(o);
    return true;
}

void SeeThrough::raise() {
    drawing_->raise();
    if (see_through_ && overlay_) x11::trapped(overlay_->display, [&] { XRaiseWindow(overlay_->display, overlay_->window); });
}

void SeeThrough::moved() {
    if (see_through_ && overlay_ && !hidden_) _follow();
}

// Wholly above the screen's top edge, whatever the screen's size.
int SeeThrough::_park_y() const { return -2 * mask_->height(); }

// Puts the overlay where the program placed the stage, and parks the stage. A stage found
// anywhere but parked was placed there by the program (or has just entered this mode).
void SeeThrough::_follow() {
    Display* display = overlay_->display;
    int x = 0, y = 0;
    x11::trapped(display, [&] {
        Window child = 0;
        XTranslateCoordinates(display, outer_, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    });
    if (x == overlay_->x && y == _park_y()) return;
    overlay_->x = x;
    overlay_->y = y;
    x11::trapped(display, [&] {
        XMoveWindow(display, overlay_->window, x, y);
        XMoveWindow(display, outer_, x, _park_y());
        if (dock_.reserve) x11dock::reserve(display, overlay_->window, {x, y, mask_->width(), mask_->height()});
    });
}

void SeeThrough::_enter() {
    Display* display = Tk_Display(Tk_MainWindow(interp_));
    bool made = false;
    x11::trapped(display, [&] { made = overlay_ || _make_overlay(); });
    if (!made) return;
    if (restyle_) restyle_(true);
    overlay_->x = overlay_->y = -1;
    _follow();
    x11::trapped(display, [&] {
        XMapWindow(display, overlay_->window);
        if (dock_.docked) {
            // The window manager stacks docks; the "X" lies in Tk's wrapper, the window it manages.
            Window root = 0, wrapper = 0, *children = nullptr;
            unsigned int count = 0;
            if (dock_.close_window && XQueryTree(display, dock_.close_window, &root, &wrapper, &children, &count)) {
                if (children) XFree(children);
                x11dock::keep_above(display, wrapper, overlay_->window);
            }
            return;
        }
        // Just above the stage, so that the close button stays above both.
        XWindowChanges above;
        above.sibling = outer_;
        above.stack_mode = Above;
        XConfigureWindow(display, overlay_->window, CWSibling | CWStackMode, &above);
    });
    windows_->set_click_through(window_);
    mask_->invalidate();
    pending_.clear();
    pending_.add(PixelBox{0, 0, mask_->width(), mask_->height()});
    unmapped_ = dock_.docked;
    see_through_ = true;
}

void SeeThrough::_leave() {
    Display* display = Tk_Display(Tk_MainWindow(interp_));
    x11::trapped(display, [&] {
        XUnmapWindow(display, overlay_->window);
        XMoveWindow(display, outer_, overlay_->x, overlay_->y);  // back from where it was parked
    });
    windows_->clear_click_through(window_);
    if (restyle_) restyle_(false);
    see_through_ = false;
}

#else

struct SeeThrough::Overlay {};
class ShapeMask {};

std::unique_ptr<SeeThrough> SeeThrough::make(Tcl_Interp*, WindowServices&, std::string_view, int, int, std::string,
                                             Presenter&) {
    return nullptr;
}
SeeThrough::SeeThrough(Presenter& drawing) : drawing_(&drawing) {}
SeeThrough::~SeeThrough() = default;
void SeeThrough::start(std::uintptr_t, SeeThroughDock, std::function<void(bool)>) {}
void SeeThrough::present(const Canvas&) {}
void SeeThrough::release() {}
void SeeThrough::resize(int, int) {}
void SeeThrough::set_scale(double) {}
void SeeThrough::hide() {}
void SeeThrough::show() {}
void SeeThrough::moved() {}
void SeeThrough::raise() {}

#endif

#pragma once
// The stage on a compositing X11 desktop: it shows only its drawing and lets every click through
// to the windows beneath, as on Windows; without a compositing manager it is the opaque band in
// the key colour and takes the clicks over it (a click must never act on a window the user
// cannot see). The compositor may start and stop while the program runs: its presence is read
// every CHECK_FRAMES frames and the stage switches between the two.
//
// Showing only the drawing: the bounding shape of the stage's outermost window is set each
// frame from a mask of the display list (ShapeMask), on Tk's own connection and before Tk
// redraws the canvas, so that the pixels a frame adds are inside the shape when Tk paints them.
// The windows' backgrounds are None meanwhile: the server paints nothing of its own where the
// shape grows. An unchanged mask is not sent again. Where anti-aliased text blends with the
// canvas background, it blends with FRINGE instead of the key colour.
//
// Other systems, and X11 builds without the Shape extension, have no SeeThrough (make() answers
// nothing).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "stage/canvas.h"

struct Tcl_Interp;
struct Platform;
class ShapeMask;

class SeeThrough {
public:
    static constexpr int CHECK_FRAMES = 15;              // frames between two looks for a compositor (0.5 s)
    static constexpr const char* FRINGE = "#2a2a2a";     // canvas background while see-through

    // The stage's canvas `path`, `width` x `height` px, whose text items use `font_family`.
    static std::unique_ptr<SeeThrough> make(Tcl_Interp* interp, Platform& platform, std::string_view path,
                                            int width, int height, std::string font_family);
    ~SeeThrough();
    SeeThrough(const SeeThrough&) = delete;
    SeeThrough& operator=(const SeeThrough&) = delete;

    // The one-shot set-up once the native window exists: `window` is any window of the stage.
    // Looks for a compositor at once.
    void start(std::uintptr_t window);

    // Each frame, before the canvas presents `picture`.
    void frame(const Canvas& picture);

    // Lets go of the mask's resources; call it before "." is destroyed.
    void release();

    bool see_through = false;  // the current mode
    int masks_sent = 0;        // shapes sent so far

private:
    SeeThrough() = default;
    void _check();
    void _enter();
    void _leave();

    Tcl_Interp* interp_ = nullptr;
    Platform* platform_ = nullptr;
    std::string path_;
    std::unique_ptr<ShapeMask> mask_;
    std::uintptr_t window_ = 0;   // as given to start()
    unsigned long outer_ = 0;     // the stage's outermost window
    long frames_ = 0;
    bool started_ = false;
};

#pragma once
// The seam between the frame and the pixels. Each frame the program hands the whole display list
// to one Presenter; what it keeps between frames (items, buffers, masks) is its own business, as
// long as the stage then shows exactly the list's picture. Implementations: the Tk canvas, the
// see-through picture under an X compositor (which wraps the Tk canvas), a cairo layer surface on
// Wayland, and fakes in tests. No toolkit or platform type appears here.

#include <functional>

#include "stage/canvas.h"

class Presenter {
public:
    virtual ~Presenter() = default;

    // Shows `picture`, the frame's whole display list, in its order.
    virtual void present(const Canvas& picture) = 0;

    // Device px per logical px (platform/scale.h): present() draws the list's logical px this
    // many times as large: coordinates, line widths and dashes; text through the toolkit's px
    // per point, which the stage window sets. The stage window decides the scale and gives it
    // here before the first present() and whenever it changes; a presenter keeps only what it
    // draws with, and one that wraps another passes it on. Until then the scale is 1.
    virtual void set_scale(double s) = 0;

    // The stage is now `width` x `height` device px; the next present() fills that size.
    virtual void resize(int width, int height) = 0;

    // The stage was withdrawn (hide) or shown again (show). While hidden, present() is not called.
    virtual void hide() = 0;
    virtual void show() = 0;

    // The stage was raised above other windows: windows of the presenter's own follow it.
    virtual void raise() = 0;

    // Whether the picture given last still waits to reach the screen. A display server that
    // asks for each frame (Wayland's frame callbacks) asks for none while the stage is covered or
    // hidden; the program then makes no frames until on_ready is called. Others never wait.
    virtual bool waiting() const { return false; }

    // Set by the program: called when a presenter that was waiting can take a picture again. A
    // presenter may call it more often: a call while the program makes frames changes nothing.
    std::function<void()> on_ready;

    // Lets go of everything held in the toolkit or the display server; called once, before the
    // stage's windows are destroyed. present() does nothing afterwards.
    virtual void release() = 0;
};

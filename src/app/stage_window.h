#pragma once
// The seam between the program's policy and the windows that carry the stage: the stage itself
// and its close button ("X"). The policy (Hoplarkette) says where they go and when they hide;
// the stage window knows how on its system. Implementations: the Tk stage (X11, Windows, macOS),
// the Wayland layer surface, and a fake in tests. No toolkit or platform type appears here.
//
// A new stage window is not yet on the screen: the program places it once, then shows it, or
// withdraws it at once when it starts beside a full-screen window; presenter() answers from then
// on. The program's timers (app/timers.h) run on the same event loop as run().

#include <functional>

#include "app/placement.h"
#include "app/presenter.h"

class StageWindow {
public:
    // Called when the user clicks the "X". Set by the program before run().
    std::function<void()> on_quit;

    virtual ~StageWindow() = default;

    // Whether the window manager keeps the stage as a dock that reserves its band of the screen
    // (X11 in a Wayland session under a window manager that ignores input shapes): the work area
    // read afterwards ends at its top edge, and full-screen windows go over it without the
    // program stepping aside.
    virtual bool reserves_band() const { return false; }

    // The whole screen in px (all monitors together), as read when the stage was made.
    virtual int screen_width() const = 0;
    virtual int screen_height() const = 0;

    // Puts the stage and the "X" where `place` says (a new width included: the stage window
    // tells its presenter of the new size). A withdrawn stage takes the place when shown.
    virtual void place(const StagePlace& place) = 0;

    // Hides the stage and the "X" (withdraw) or shows them again at their place (show). The
    // program tells the presenter itself (Presenter::hide, and after restack(), Presenter::show).
    virtual void withdraw() = 0;
    virtual void show() = 0;

    // Puts the stage, anything its presenter shows above it, and then the "X" on top again.
    virtual void restack() = 0;

    // Once the native windows exist: lets clicks over the stage through to what is beneath,
    // where the system allows it.
    virtual void make_click_through() = 0;

    // What draws the stage's picture.
    virtual Presenter& presenter() = 0;

    // Whether the stage is gone (closed by the program or by its system).
    virtual bool ended() const = 0;

    // Lets go of the presenter and destroys the windows; run() then returns.
    virtual void close() = 0;

    // Runs the event loop until the stage is closed.
    virtual void run() = 0;
};

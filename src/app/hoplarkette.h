#pragma once
// The program's policy: the frame timer, the quit shortcut's poll, the watch on the desktop,
// where the stage stands, stepping aside for a full-screen window or while nobody can see the
// screen and coming back, and a new
// width that lays the show out afresh. How the stage's windows do it is the StageWindow's
// business, and how pixels come about its Presenter's; the show itself (state, frame step,
// picture) is Show. Tests drive it with a fake stage window, fake timers and a fake platform.

#include <memory>
#include <string>

#include "app/placement.h"
#include "app/show.h"
#include "app/stage_window.h"
#include "app/timers.h"
#include "platform/desktop.h"
#include "platform/input.h"
#include "stage/canvas.h"

// The lines printed at start, before anything else, ending with an empty line.
std::string startup_lines(bool is_mac);

// Whether the quit shortcut is held at this instant: Command (either) + Shift + Q on macOS,
// Control + Shift + Q elsewhere. Takes one fresh snapshot of the key state first.
bool quit_shortcut_down(InputServices& input, bool is_mac);

inline constexpr int QUIT_POLL_MS = 200;     // ms between two reads of the quit shortcut
inline constexpr int CLICKTHROUGH_MS = 100;  // ms after start, once the native windows exist
inline constexpr int DESKTOP_POLL_MS = 250;  // ms between two looks for a changed desktop

class Hoplarkette {
public:
    int sw = 0;  // px, screen width, read once at start
    int sh = 0;  // px, screen height, read once at start

    // Places the stage on the desktop as it is now, shows it (or keeps it aside beside a
    // full-screen window) and arms the timers.
    Hoplarkette(StageWindow& stage, InputServices& input, DesktopServices& desktop, Timers& timers);
    ~Hoplarkette();
    Hoplarkette(const Hoplarkette&) = delete;
    Hoplarkette& operator=(const Hoplarkette&) = delete;

    // Runs the event loop until the stage is closed.
    void run();

    // The show on the stage: a new one whenever a new width lays it out afresh.
    const Show& show() const { return *show_; }

    void _tick();
    void _check_quit();
    void _quit();
    void _make_clickthrough();

private:
    // Every DESKTOP_POLL_MS: when the desktop services report a change, fits the stage
    // to it (_fit): moves it, lays the show out for a new logical width, steps aside or comes back; a
    // stage that stays shown is restacked (a window stacked meanwhile may lie above it).
    void _watch_desktop();
    // What the desktop asks of the stage now (read_docked_state for a stage that reserves its band).
    StageState _read_state();
    void _fit(const StageState& state);
    void _step_aside();
    void _come_back();
    // The presenter can take pictures again after a pause: the frames go on.
    void _resume();

    StageWindow* stage_;
    InputServices* input_;      // the user's activity (the show) and the quit shortcut
    DesktopServices* desktop_;  // where the stage goes and when it steps aside
    StagePlace place_;          // where the stage and the close button stand now
    bool away_ = false;         // stepped aside for a full-screen window or an unseen screen:
                                // hidden, no frames
    bool paused_ = false;       // the presenter's last picture waits for the screen: no frames
    std::unique_ptr<Show> show_;
    Canvas picture_;            // the display list, reused every frame
    std::unique_ptr<Timer> frame_timer_;
    std::unique_ptr<Timer> quit_timer_;
    std::unique_ptr<Timer> clickthrough_timer_;
    std::unique_ptr<Timer> desktop_timer_;
};

#pragma once
// What GNOME says of itself on the session bus, as the program uses it (gnome_bus.h asks): the
// shell's version decides how the X11 stage stands under mutter in a Wayland session, and the
// screen saver tells when nobody sees the screen. Pure rules and state, with no bus; the policy
// hears the screen saver through the desktop operations (with_screen_saver) and knows no more.

#include <memory>
#include <string_view>

#include "platform/desktop.h"

// How the X11 stage stands as a dock of GNOME's window manager for Xwayland.
enum class GnomeDock {
    band,     // reserves its band of the screen: mutter before 44.2 gives an Xwayland window's input
              // region back to the whole window at each commit, so an empty input shape takes every click
    overlay,  // reserves nothing: mutter 44.2 and later keep the input shape, and clicks on the
              // see-through strip reach the windows beneath it
};

// The dock for the shell that answers `shell_version` (org.gnome.Shell's ShellVersion, which
// follows mutter's: "48.7", "44.2", "45.beta", "50.alpha.1"). A number, a dot and a number or a
// word (alpha, beta, rc: before that major's .0), further parts ignored; overlay from 44.2 on.
// Anything else is no version: band, as where the shell does not answer.
GnomeDock dock_for_shell(std::string_view shell_version);

// The screen saver's state as last heard (org.gnome.ScreenSaver: active while the screen is
// locked or blanked), and whether it changed since the last look.
class ScreenSaverState {
public:
    // The service said `active` (GetActive's reply, or an ActiveChanged signal).
    void heard(bool active);
    // Nothing more will be heard (the bus went away): the screen is taken as seen.
    void lost() { heard(false); }

    bool on() const { return on_; }
    // Whether on() differs from what the previous call saw (off before the first).
    bool take_change();

private:
    bool on_ = false;
    bool told_ = false;  // on() as the previous take_change() saw it
};

// `desktop` with the screen saver: unseen() also while it is on, and changed() also when it
// changed. Both are asked at every look.
DesktopServices with_screen_saver(DesktopServices desktop, std::shared_ptr<ScreenSaverState> saver);

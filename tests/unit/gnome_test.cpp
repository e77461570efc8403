// What the program makes of GNOME's answers on the session bus: the shell's version decides the
// X11 stage's dock, and the screen saver's state joins the desktop's. No bus here (the sd-bus
// client is tested against a private bus in tests/gnome).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gnome/gnome.h"

namespace {

TEST(GnomeShell, AVersionFrom44Point2OnGetsTheOverlayAnythingElseTheBand) {
    struct Case {
        const char* version;
        GnomeDock dock;
    };
    const Case cases[] = {
        {"48.7", GnomeDock::overlay},
        {"44.2", GnomeDock::overlay},         // the first that keeps Xwayland's input shapes
        {"44.10", GnomeDock::overlay},        // numbers, not text: 10 > 2
        {"44.2.1", GnomeDock::overlay},       // further parts ignored
        {"45.0", GnomeDock::overlay},
        {"45.beta", GnomeDock::overlay},      // a pre-release of 45 is later than 44.2
        {"50.alpha.1", GnomeDock::overlay},
        {"48", GnomeDock::overlay},           // no minor: 48.0
        {"44.1", GnomeDock::band},
        {"44.0", GnomeDock::band},
        {"44", GnomeDock::band},
        {"44.rc", GnomeDock::band},           // before 44.0
        {"43.9", GnomeDock::band},            // Debian 12's
        {"3.38.6", GnomeDock::band},
        {"", GnomeDock::band},
        {"garbage", GnomeDock::band},
        {"48.x7", GnomeDock::band},
        {"v48.7", GnomeDock::band},
        {" 48.7", GnomeDock::band},
        {"-48.7", GnomeDock::band},
        {"48,7", GnomeDock::band},
        {"44..2", GnomeDock::band},
        {"99999999999999999999.1", GnomeDock::band},  // no number an int holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(dock_for_shell(c.version), c.dock) << '"' << c.version << '"';
}

// The screen saver's state joins the desktop's: unseen while either says so; changed when either
// changed, each asked every time so that neither keeps a change for later.
TEST(GnomeScreenSaver, JoinsTheDesktopsUnseenAndChanged) {
    auto saver = std::make_shared<ScreenSaverState>();
    bool blank = false;         // the X server's own screen saver
    int desk_changes = 0;       // changes the desktop has yet to report
    int desk_asked = 0;
    DesktopServices base;
    base.unseen = [&] { return blank; };
    base.changed = [&] {
        ++desk_asked;
        const bool changed = desk_changes > 0;
        desk_changes = 0;
        return changed;
    };
    DesktopServices d = with_screen_saver(base, saver);

    EXPECT_FALSE(d.changed());
    EXPECT_FALSE(d.unseen());
    saver->heard(true);
    desk_changes = 1;
    EXPECT_TRUE(d.changed());
    EXPECT_EQ(desk_changes, 0);  // asked too, though the screen saver had changed
    EXPECT_FALSE(d.changed());   // both told once
    EXPECT_TRUE(d.unseen());
    saver->heard(true);  // said again: no change
    EXPECT_FALSE(d.changed());

    saver->heard(false);
    EXPECT_TRUE(d.changed());
    EXPECT_FALSE(d.unseen());
    blank = true;
    EXPECT_TRUE(d.unseen());
    blank = false;

    // On and off again between two looks: nothing to tell.
    saver->heard(true);
    saver->heard(false);
    EXPECT_FALSE(d.changed());
    // A bus lost while the screen saver is on leaves the screen seen.
    saver->heard(true);
    EXPECT_TRUE(d.changed());
    saver->lost();
    EXPECT_TRUE(d.changed());
    EXPECT_FALSE(d.unseen());
    EXPECT_EQ(desk_asked, 8);
}

}  // namespace

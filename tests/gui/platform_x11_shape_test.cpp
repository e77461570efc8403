// The X11 platform's window services on a private Xvfb screen: click-through on a top-level
// window's outermost window, and the compositing manager's presence.

#include <gtest/gtest.h>

#if defined(HOP_HAVE_X11) && defined(HOP_HAVE_XSHAPE)

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <memory>

#include "platform/x11/x11.h"
#include "support/xvfb.h"

namespace {

// Runs the platform's window services against a private X server and checks their effect through a
// second connection, `display`, which the test opens itself. The tests create windows there, call
// the service, then read back the server's state, so a pass rests on what the server holds and not
// on the platform's own account.
class X11WindowServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        auto made = make_x11_platform(xvfb.display().c_str());
        ASSERT_TRUE(made.has_value());
        platform = std::move(*made);
        display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // A fatal assertion in SetUp still leads here, with `display` null if it was never opened.
        if (display) XCloseDisplay(display);
    }

    // The rectangles of a window's input shape.
    int input_rectangles(Window w, XRectangle* first = nullptr) {
        XSync(display, False);
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display, w, ShapeInput, &count, &ordering);
        // With no rectangles `*first` keeps the caller's value.
        if (rects && first && count > 0) *first = rects[0];
        if (rects) XFree(rects);
        return count;
    }

    // Declared first so that it is destroyed last, after the platform that was made on its
    // display.
    testsupport::Xvfb xvfb{320, 240};
    Platform platform;
    Display* display = nullptr;
};

TEST_F(X11WindowServicesTest, ClickThroughEmptiesTheOutermostWindowsInputShapeAndGivesItBack) {
    const Window root = DefaultRootWindow(display);
    const Window outer = XCreateSimpleWindow(display, root, 10, 20, 200, 100, 0, 0, 0);
    const Window inner = XCreateSimpleWindow(display, outer, 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display, inner);
    XMapWindow(display, outer);
    XSync(display, False);
    // A window whose input shape was never set reports one rectangle, its whole extent.
    ASSERT_EQ(input_rectangles(outer), 1);

    // Given the inner window, as Tk's `wm frame` answers for the stage.
    platform.windows.set_click_through(inner);
    EXPECT_EQ(input_rectangles(outer), 0);
    EXPECT_EQ(input_rectangles(inner), 1);

    platform.windows.clear_click_through(inner);
    XRectangle whole{};
    EXPECT_EQ(input_rectangles(outer, &whole), 1);
    EXPECT_EQ(whole.width, 200);
    EXPECT_EQ(whole.height, 100);
}

TEST_F(X11WindowServicesTest, CompositingWhileSomeClientOwnsTheCompositorSelection) {
    EXPECT_FALSE(platform.windows.compositing());
    const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    // XSetSelectionOwner only queues a request; without the sync the platform could ask before the
    // server has seen the new owner.
    XSync(display, False);
    EXPECT_TRUE(platform.windows.compositing());
    XDestroyWindow(display, owner);  // the selection goes with its window
    XSync(display, False);
    EXPECT_FALSE(platform.windows.compositing());
}

}  // namespace

#endif

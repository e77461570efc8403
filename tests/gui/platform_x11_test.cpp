// The X11 platform variant on a private Xvfb screen, driven by real XTEST input from xdotool.

#include <gtest/gtest.h>

#ifdef HOP_HAVE_X11

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;

class X11PlatformTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<testsupport::Xvfb>(640, 480); }
    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override {
        ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
        auto made = make_x11_platform(xvfb->display().c_str());
        ASSERT_TRUE(made.has_value()) << "cannot open " << xvfb->display();
        platform = std::move(*made);
    }

    static int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return testsupport::run(args, {"DISPLAY=" + xvfb->display()});
    }

    // Refreshes until `vk` reads `down`, for up to a few seconds.
    bool reads(int vk, bool down) {
        return testsupport::wait_until(
            [&] {
                platform.input.refresh();
                return platform.input.is_key_down(vk) == down;
            },
            5s);
    }

    static std::unique_ptr<testsupport::Xvfb> xvfb;
    Platform platform;
};

std::unique_ptr<testsupport::Xvfb> X11PlatformTest::xvfb;

TEST_F(X11PlatformTest, CursorIsTheSnapshotOfTheLastRefresh) {
    ASSERT_EQ(xdotool({"mousemove", "123", "45"}), 0);
    platform.input.refresh();
    CursorPos at = platform.input.get_cursor_pos();
    EXPECT_EQ(at.x, 123);
    EXPECT_EQ(at.y, 45);

    ASSERT_EQ(xdotool({"mousemove", "300", "200"}), 0);
    at = platform.input.get_cursor_pos();  // not refreshed yet: still the old snapshot
    EXPECT_EQ(at.x, 123);
    EXPECT_EQ(at.y, 45);
    platform.input.refresh();
    at = platform.input.get_cursor_pos();
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 200);
}

TEST_F(X11PlatformTest, HeldKeysReadDownAndReleasedKeysUp) {
    const struct {
        const char* keysym;
        int vk;
    } keys[] = {
        {"a", 65},         {"q", 81},         {"z", 90},          {"0", 48},
        {"9", 57},         {"space", 32},     {"Return", 13},     {"BackSpace", 8},
        {"Tab", 9},        {"Shift_L", 16},   {"Shift_R", 16},    {"Control_L", 17},
        {"Control_R", 17}, {"Super_L", 91},   {"Super_R", 92},    {"equal", 187},
        {"comma", 188},    {"minus", 189},    {"period", 190},    {"slash", 191},
    };
    platform.input.refresh();
    EXPECT_FALSE(platform.input.is_key_down(65));
    for (const auto& k : keys) {
        ASSERT_EQ(xdotool({"keydown", k.keysym}), 0) << k.keysym;
        EXPECT_TRUE(reads(k.vk, true)) << k.keysym;
        EXPECT_FALSE(platform.input.is_key_down(k.vk == 65 ? 66 : 65)) << k.keysym;  // only that key
        ASSERT_EQ(xdotool({"keyup", k.keysym}), 0) << k.keysym;
        EXPECT_TRUE(reads(k.vk, false)) << k.keysym;
    }
}

TEST_F(X11PlatformTest, LeftAndRightButtonsAnswerCodesOneAndTwo) {
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    EXPECT_TRUE(reads(VK_LBUTTON, true));
    EXPECT_FALSE(platform.input.is_key_down(VK_RBUTTON));
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(reads(VK_LBUTTON, false));

    ASSERT_EQ(xdotool({"mousedown", "3"}), 0);
    EXPECT_TRUE(reads(VK_RBUTTON, true));
    EXPECT_FALSE(platform.input.is_key_down(VK_LBUTTON));
    ASSERT_EQ(xdotool({"mouseup", "3"}), 0);
    EXPECT_TRUE(reads(VK_RBUTTON, false));
}

// Moving the "a" keysym to a free keycode: the variant must follow the new mapping.
TEST_F(X11PlatformTest, FollowsAKeyboardRemapping) {
    Display* d = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(d, nullptr);
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    const KeyCode old_code = XKeysymToKeycode(d, XK_a);
    ASSERT_NE(old_code, 0);
    KeyCode spare = 0;
    for (int code = max_code; code >= min_code && spare == 0; --code) {
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(code), 1, &per);
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && syms[i] == NoSymbol;
        XFree(syms);
        if (empty) spare = static_cast<KeyCode>(code);
    }
    ASSERT_NE(spare, 0) << "no free keycode";

    auto set_code = [d](KeyCode code, KeySym sym) {
        KeySym syms[2] = {sym, sym == NoSymbol ? KeySym{NoSymbol} : KeySym{XK_A}};
        XChangeKeyboardMapping(d, code, 2, syms, 1);
        XSync(d, False);
    };
    set_code(old_code, NoSymbol);
    set_code(spare, XK_a);

    ASSERT_EQ(xdotool({"keydown", "a"}), 0);
    EXPECT_TRUE(reads(65, true));
    ASSERT_EQ(xdotool({"keyup", "a"}), 0);
    EXPECT_TRUE(reads(65, false));

    set_code(spare, NoSymbol);
    set_code(old_code, XK_a);
    XCloseDisplay(d);
}

// The key labelled Q of the server's layout, for input read by place. The server keeps a layout
// set by setxkbmap only with -noreset (else it resets when setxkbmap disconnects).
TEST(X11QuitKey, FollowsTheLayoutOfTheServer) {
    testsupport::Xvfb server(320, 240, "", {"-noreset"});
    ASSERT_TRUE(server.ok());
    std::vector<int> told;
    int refreshed = 0;
    InputServices input;
    input.refresh = [&] { ++refreshed; };
    input.set_quit_key = [&](int code) { told.push_back(code); };
    ASSERT_TRUE(follow_x11_quit_key(input, server.display().c_str()));
    EXPECT_EQ(told, std::vector<int>{16});  // Xvfb starts with a US layout

    // setxkbmap's arguments; the kernel code of the key labelled Q then.
    const struct {
        std::vector<std::string> layout;
        int code;
    } cases[] = {
        {{"fr"}, 30},                       // AZERTY: where the US A is
        {{"us", "-variant", "dvorak"}, 45},  // where the US X is
        {{"ru"}, 16},                       // no q at all: the US place
        {{"ru,fr"}, 30},                    // the first group that has one
        {{"us,fr"}, 16},                    // ... though a later group has it elsewhere
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"setxkbmap", "-display", server.display()};
        argv.insert(argv.end(), c.layout.begin(), c.layout.end());
        ASSERT_EQ(testsupport::run(argv), 0) << c.layout[0];
        EXPECT_TRUE(testsupport::wait_until(
            [&] {
                input.refresh();
                return !told.empty() && told.back() == c.code;
            },
            5s))
            << c.layout[0] << ": " << (told.empty() ? -1 : told.back());
    }
    EXPECT_GT(refreshed, 0);  // the input's own refresh still runs
    EXPECT_EQ(follow_x11_quit_key(input, ":9999"), false);
}

}  // namespace

#endif

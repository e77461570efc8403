// The event-device reader against a fake device tree: a fake sysfs and FIFOs fed with
// `input_event` records, read exactly as the reader reads real devices.

#if defined(__linux__)

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/linux/evdev.h"
#include "platform/linux/linux_input.h"
#include "platform/linux/linux_keys.h"
#include "platform/platform.h"
#include "support/fake_evdev.h"

using testsupport::FakeEvdev;

namespace {

// ---- the key map --------------------------------------------------------------------------

TEST(LinuxKeyMap, MapsKeyPlacesToWindowsCodes) {
    // Letters in alphabetical order: Linux numbers keys by their place, row by row.
    const int letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) EXPECT_EQ(linux_key_to_vk(letters[i]), 'A' + i) << char('A' + i);
    const int digits[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 0, then 1..9
    for (int i = 0; i < 10; ++i) EXPECT_EQ(linux_key_to_vk(digits[i]), '0' + i) << i;
    const struct {
        int code, vk;
    } others[] = {
        {57, VK_SPACE},      {28, VK_RETURN},    {14, VK_BACK},       {15, VK_TAB},
        {13, VK_OEM_PLUS},   {51, VK_OEM_COMMA}, {12, VK_OEM_MINUS},  {52, VK_OEM_PERIOD}, {53, VK_OEM_2},
        {29, VK_CONTROL},    {97, VK_CONTROL},   {42, VK_SHIFT},      {54, VK_SHIFT},
        {125, VK_LWIN},      {126, VK_RWIN},     {0x110, VK_LBUTTON}, {0x111, VK_RBUTTON},
    };
    for (const auto& o : others) EXPECT_EQ(linux_key_to_vk(o.code), o.vk) << o.code;
    EXPECT_EQ(linux_keys_mapped().size(), 45u + 8u);  // the 45 keys, both Ctrl, Shift and Win, two buttons
}

TEST(LinuxKeyMap, OtherCodesAnswerNoKey) {
    // Esc, Alt, F1, keypad 7, keypad Enter, middle button, touch, a code past every key.
    for (int code : {-1, 0, 1, 26, 27, 39, 40, 41, 43, 55, 56, 58, 59, 71, 96, 100, 0x112, 0x14a, 0x2ff, 0xffff})
        EXPECT_EQ(linux_key_to_vk(code), 0) << code;
}

// ---- sysfs ----------------------------------------------------------------------------------

TEST(EvdevSysfs, BitsOfMasksOfEitherWordWidth) {
    const struct {
        const char* mask;
        int bit;
        bool set;
    } cases[] = {
        {"120013\n", 1, true},    {"120013\n", 2, false},  {"120013\n", 20, true}, {"120013\n", 64, false},
        {"0\n", 0, false},        {"", 0, false},          {"1", -1, false},
        // 64-bit words: the first is the most significant.
        {"1 0000000000000000 0000000000000000\n", 128, true},
        {"1 0000000000000000 0000000000000000\n", 0, false},
        {"8000000000000000 0000000000000001", 0, true},  {"8000000000000000 0000000000000001", 127, true},
        {"8000000000000000 0000000000000001", 63, false},
        // 32-bit words, as a 32-bit kernel prints them.
        {"10000 00000000 00000002\n", 1, true},  {"10000 00000000 00000002\n", 80, true},
        {"10000 00000000 00000002\n", 16, false},
        {"zz 00000000", 32, false},  // not hex
    };
    for (const auto& c : cases) EXPECT_EQ(sysfs_bit(c.mask, c.bit), c.set) << c.mask << " bit " << c.bit;
}

TEST(EvdevSysfs, TellsKeyboardsAndPointersFromOtherDevices) {
    using namespace testsupport;
    const std::string none = "0\n";
    const struct {
        const char* what;
        FakeCaps caps;
        bool keyboard, pointer;
    } cases[] = {
        {"keyboard", keyboard_caps(), true, false},
        {"mouse", mouse_caps(), false, true},
        {"touchpad", touchpad_caps(), false, true},
        {"power button", power_button_caps(), false, false},
        {"tablet pen", {sysfs_mask({EV_KEY, EV_ABS}), sysfs_mask({BTN_TOOL_PEN, BTN_TOUCH}), none,
                        sysfs_mask({ABS_X, ABS_Y})}, false, true},
        {"accelerometer", {sysfs_mask({EV_ABS}), none, none, sysfs_mask({ABS_X, ABS_Y, ABS_Z})}, false, false},
        {"joystick", {sysfs_mask({EV_KEY, EV_ABS}), sysfs_mask({BTN_TRIGGER, BTN_THUMB}), none,
                      sysfs_mask({ABS_X, ABS_Y})}, false, false},
        {"wheel only", {sysfs_mask({EV_REL}), none, sysfs_mask({REL_WHEEL}), none}, false, false},
        {"key bits without EV_KEY", {sysfs_mask({EV_SYN}), keyboard_caps().key, none, none}, false, false},
    };
    for (const auto& c : cases) {
        const EvdevCaps caps = evdev_caps(c.caps.ev, c.caps.key, c.caps.rel, c.caps.abs);
        EXPECT_EQ(caps.keyboard, c.keyboard) << c.what;
        EXPECT_EQ(caps.pointer, c.pointer) << c.what;
    }
}

TEST(EvdevSysfs, UeventValuesAndTheSeatOfAUdevRecord) {
    EXPECT_EQ(uevent_value("MAJOR=13\nMINOR=67\nDEVNAME=input/event3\n", "DEVNAME"), "input/event3");
    EXPECT_EQ(uevent_value("MAJOR=13\nMINOR=67\nDEVNAME=input/event3\n", "MINOR"), "67");
    EXPECT_EQ(uevent_value("DEVNAME=input/event0", "DEVNAME"), "input/event0");
    EXPECT_EQ(uevent_value("MAJOR=13\nXDEVNAME=x\nDEVNAMEX=y\n", "DEVNAME"), "");
    EXPECT_EQ(uevent_value("", "DEVNAME"), "");

    const struct {
        const char* record;
        bool first;
    } seats[] = {
        {"", true},                                          // no record: the first seat's
        {"I:1\nE:ID_INPUT=1\nG:seat\n", true},               // no ID_SEAT
        {"E:ID_SEAT=seat0\n", true},
        {"E:ID_SEAT=\n", true},
        {"I:1\nE:ID_SEAT=seat1\nG:seat\n", false},
        {"E:ID_SEAT=seat01", false},
        {"E:XID_SEAT=seat1\nE:ID_SEAT_X=seat1\n", true},      // other properties
    };
    for (const auto& c : seats) EXPECT_EQ(on_first_seat(c.record), c.first) << c.record;
}

// ---- the reader over a fake tree ------------------------------------------------------------

class EvdevReader : public ::testing::Test {
protected:
    std::string root;
    std::unique_ptr<FakeEvdev> tree;
    std::unique_ptr<EvdevInput> input;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "hopevdev-XXXXXX").string();
        root = mkdtemp(pattern.data());
        tree = std::make_unique<FakeEvdev>(root + "/sys", root + "/dev");
        // Every refresh follows the tree.
        input = std::make_unique<EvdevInput>(EvdevRoots{tree->sysfs, tree->dev}, std::chrono::milliseconds(0));
    }
    void TearDown() override {
        input.reset();
        tree.reset();
        std::filesystem::remove_all(root);
    }

    // The Windows codes held after a refresh, among those the tests press.
    std::string held() {
        input->refresh();
        std::string keys;
        for (int vk : {int{'A'}, int{'Q'}, VK_CONTROL, VK_SHIFT, VK_LBUTTON, VK_RBUTTON, VK_SPACE})
            if (input->is_key_down(vk)) {
                if (!keys.empty()) keys += ' ';
                keys += std::to_string(vk);
            }
        return keys;
    }
};

TEST_F(EvdevReader, OpensOnlyKeyboardsAndPointersThatHaveANode) {
    tree->add("event0", testsupport::power_button_caps());
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::mouse_caps());
    tree->add("event3", testsupport::touchpad_caps(), "", false);      // no node
    tree->add("event4", testsupport::mouse_caps(), "../dev/input/event4");  // a node path that climbs out
    std::filesystem::create_directories(tree->sysfs + "/mouse0");     // legacy interfaces are not events
    std::filesystem::create_directories(tree->sysfs + "/input7");
    EXPECT_EQ(input->scan(), 2);
    // Only the keyboard and the mouse are read: what the others' FIFOs hold shows nowhere.
    tree->keys("event0", {{KEY_Q, 1}});
    tree->keys("event1", {{KEY_A, 1}});
    tree->keys("event2", {{BTN_RIGHT, 1}});
    tree->report("event2", EV_REL, REL_X, 5);
    tree->keys("event4", {{BTN_LEFT, 1}});
    tree->report("event4", EV_REL, REL_Y, 7);
    const CursorPos start = input->cursor();
    EXPECT_EQ(held(), "65 2");
    EXPECT_EQ(input->cursor().x - start.x, 5);
    EXPECT_EQ(input->cursor().y - start.y, 0);
    EXPECT_EQ(input->open_count(), 2);
    EXPECT_EQ(EvdevInput(EvdevRoots{root + "/missing", root + "/dev"}).scan(), 0);
}

TEST_F(EvdevReader, OnlyDevicesOfTheFirstSeatAreOpened) {
    const std::string udev = root + "/udev";
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::mouse_caps());
    tree->add("event3", testsupport::keyboard_caps());
    tree->add("event4", testsupport::mouse_caps());
    tree->seat(udev, "event2", "seat0");
    tree->seat(udev, "event3", "seat1");
    tree->seat(udev, "event4", "seat1");
    EvdevInput seated(EvdevRoots{tree->sysfs, tree->dev, udev}, std::chrono::milliseconds(0));
    EXPECT_EQ(seated.scan(), 2);
    tree->keys("event3", {{KEY_A, 1}});
    tree->keys("event4", {{BTN_LEFT, 1}});
    tree->keys("event1", {{KEY_SPACE, 1}});
    tree->keys("event2", {{BTN_RIGHT, 1}});
    seated.refresh();
    EXPECT_FALSE(seated.is_key_down('A'));
    EXPECT_FALSE(seated.is_key_down(VK_LBUTTON));
    EXPECT_TRUE(seated.is_key_down(VK_SPACE));
    EXPECT_TRUE(seated.is_key_down(VK_RBUTTON));
}

TEST_F(EvdevReader, ClosingEverythingForgetsWhatWasHeldAndTheNextScanOpensAfresh) {
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::mouse_caps());
    ASSERT_EQ(input->scan(), 2);
    tree->keys("event1", {{KEY_A, 1}});
    EXPECT_EQ(held(), "65");
    input->close_all();
    EXPECT_EQ(input->open_count(), 0);
    EXPECT_FALSE(input->is_key_down('A'));
    EXPECT_EQ(input->scan(), 2);
    tree->keys("event2", {{BTN_LEFT, 1}});
    EXPECT_EQ(held(), "1");
}

TEST_F(EvdevReader, KeysFollowPressRepeatAndReleaseAcrossDevices) {
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::keyboard_caps());
    tree->add("event3", testsupport::mouse_caps());
    input->scan();
    EXPECT_EQ(held(), "");

    // The quit chord from two keyboards and the left button: each is held until released.
    tree->keys("event1", {{KEY_LEFTCTRL, 1}});
    tree->keys("event2", {{KEY_RIGHTSHIFT, 1}, {KEY_Q, 1}});
    tree->keys("event3", {{BTN_LEFT, 1}});
    EXPECT_EQ(held(), "81 17 16 1");
    tree->keys("event2", {{KEY_Q, 2}, {KEY_Q, 0}});  // auto-repeat, then the release
    tree->keys("event3", {{BTN_LEFT, 0}});
    EXPECT_EQ(held(), "17 16");

    // Both Ctrl keys: releasing one leaves the other holding VK_CONTROL.
    tree->keys("event1", {{KEY_RIGHTCTRL, 1}, {KEY_LEFTCTRL, 0}});
    EXPECT_EQ(held(), "17 16");
    tree->keys("event1", {{KEY_RIGHTCTRL, 0}});
    tree->keys("event2", {{KEY_RIGHTSHIFT, 0}});
    EXPECT_EQ(held(), "");

    // A press and release between two refreshes is not seen; unmapped keys keep nothing, so
    // one made the quit key later is not held.
    tree->keys("event1", {{KEY_A, 1}, {KEY_A, 0}, {KEY_ESC, 1}, {KEY_F1, 1}});
    EXPECT_EQ(held(), "");
    for (int code : {KEY_ESC, KEY_F1}) {
        input->set_quit_key(code);
        EXPECT_EQ(held(), "") << code;
    }
}

TEST_F(EvdevReader, TheKeyLabelledQAnswersQWhereverTheLayoutPutsIt) {
    tree->add("event1", testsupport::keyboard_caps());
    input->scan();
    // The quit key's code; the key held; what the tests' keys then answer ('A' 65, 'Q' 81).
    const struct {
        int quit_code, pressed;
        const char* held;
    } cases[] = {
        {KEY_Q, KEY_Q, "81"},             // US: Q at its own place
        {KEY_A, KEY_A, "81"},             // French: Q where the US A is
        {KEY_A, KEY_Q, "65"},             // ... and the US Q's place answers A: one key each
        {KEY_X, KEY_X, "81"},             // Dvorak: Q where the US X is
        {KEY_APOSTROPHE, KEY_APOSTROPHE, "81"},  // a place the reader keeps nothing of otherwise
        {BTN_LEFT, KEY_Q, "81"},          // not a keyboard key: the US place
        {0, KEY_Q, "81"},
        {0x300, KEY_Q, "81"},
    };
    for (const auto& c : cases) {
        input->set_quit_key(c.quit_code);
        tree->keys("event1", {{c.pressed, 1}});
        EXPECT_EQ(held(), c.held) << c.quit_code << " " << c.pressed;
        tree->keys("event1", {{c.pressed, 0}});
        EXPECT_EQ(held(), "") << c.quit_code << " " << c.pressed;
    }
    // A layout changed while the key is held: its release still ends it.
    input->set_quit_key(KEY_APOSTROPHE);
    tree->keys("event1", {{KEY_APOSTROPHE, 1}});
    EXPECT_EQ(held(), "81");
    input->set_quit_key(KEY_Q);
    tree->keys("event1", {{KEY_APOSTROPHE, 0}});
    EXPECT_EQ(held(), "");
    input->set_quit_key(KEY_APOSTROPHE);
    EXPECT_EQ(held(), "");
}

TEST_F(EvdevReader, RelativeMotionMovesTheVirtualCursor) {
    tree->add("event2", testsupport::mouse_caps());
    input->scan();
    const CursorPos start = input->cursor();
    tree->event("event2", EV_REL, REL_X, 30);
    tree->event("event2", EV_REL, REL_Y, -12);
    tree->event("event2", EV_REL, REL_WHEEL, 5);  // the wheel moves nothing
    tree->event("event2", EV_SYN, SYN_REPORT, 0);
    tree->report("event2", EV_REL, REL_X, -50);
    input->refresh();
    EXPECT_EQ(input->cursor().x - start.x, -20);
    EXPECT_EQ(input->cursor().y - start.y, -12);
}

TEST_F(EvdevReader, AbsoluteDevicesGiveTravelScaledToTheScreenWithoutJumpsBetweenTouches) {
    tree->add("event4", testsupport::touchpad_caps());
    input->set_screen(2048, 1024);
    input->scan();
    auto moved = [&] {
        const CursorPos before = input->cursor();
        input->refresh();
        return std::pair{input->cursor().x - before.x, input->cursor().y - before.y};
    };

    // First touch: the first position gives no travel; 4096 units (the default span) are the screen.
    tree->report("event4", EV_KEY, BTN_TOUCH, 1);
    tree->event("event4", EV_ABS, ABS_X, 1000);
    tree->report("event4", EV_ABS, ABS_Y, 1000);
    EXPECT_EQ(moved(), std::pair(0, 0));
    tree->event("event4", EV_ABS, ABS_X, 1400);
    tree->report("event4", EV_ABS, ABS_Y, 800);
    EXPECT_EQ(moved(), std::pair(200, -50));

    // Lifted and put down far away: no jump.
    tree->report("event4", EV_KEY, BTN_TOUCH, 0);
    tree->report("event4", EV_KEY, BTN_TOUCH, 1);
    tree->event("event4", EV_ABS, ABS_X, 3000);
    tree->report("event4", EV_ABS, ABS_Y, 3000);
    EXPECT_EQ(moved(), std::pair(0, 0));

    // A device wider than the default: its span seen so far crosses the screen.
    tree->report("event4", EV_ABS, ABS_X, 9192);  // span 1000..9192 = 8192 units
    EXPECT_EQ(moved(), std::pair(1548, 0));  // 6192 units of 8192
    tree->report("event4", EV_ABS, ABS_X, 8192);
    EXPECT_EQ(moved(), std::pair(-250, 0));
}

TEST_F(EvdevReader, DroppedRecordsReleaseTheDevicesKeysUntilItsNextReport) {
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::keyboard_caps());
    input->scan();
    tree->keys("event1", {{KEY_A, 1}, {KEY_LEFTSHIFT, 1}});
    tree->keys("event2", {{KEY_SPACE, 1}});
    EXPECT_EQ(held(), "65 16 32");

    // The drop takes event1's keys up; what follows up to the report is skipped.
    tree->event("event1", EV_SYN, SYN_DROPPED, 0);
    tree->event("event1", EV_KEY, KEY_Q, 1);
    tree->event("event1", EV_KEY, KEY_LEFTCTRL, 1);
    EXPECT_EQ(held(), "32");  // the other keyboard keeps its key
    tree->event("event1", EV_SYN, SYN_REPORT, 0);
    EXPECT_EQ(held(), "32");

    // After the report its events count again: a key still held shows with its next repeat.
    tree->keys("event1", {{KEY_A, 2}, {KEY_Q, 1}});
    EXPECT_EQ(held(), "65 81 32");
}

TEST_F(EvdevReader, GarbageIsIgnoredAndRecordsCutShortAreJoined) {
    tree->add("event1", testsupport::keyboard_caps());
    input->scan();
    // Unknown types, key values that mean nothing, codes past every key.
    tree->report("event1", 0x1f, KEY_A, 1);
    tree->report("event1", EV_KEY, KEY_A, 7);
    tree->report("event1", EV_KEY, KEY_A, -1);
    tree->report("event1", EV_KEY, 0xffff, 1);
    tree->report("event1", EV_MSC, MSC_SCAN, 0x1e);
    EXPECT_EQ(held(), "");

    // One record written in two pieces, with a refresh between them.
    input_event ev{};
    ev.type = EV_KEY;
    ev.code = KEY_Q;
    ev.value = 1;
    const char* bytes = reinterpret_cast<const char*>(&ev);
    ASSERT_TRUE(tree->raw("event1", bytes, 10));
    EXPECT_EQ(held(), "");
    ASSERT_TRUE(tree->raw("event1", bytes + 10, sizeof ev - 10));
    EXPECT_EQ(held(), "81");

    // A burst longer than one read: every record is taken in the same refresh.
    for (int i = 0; i < 3 * EvdevInput::READ_RECORDS; ++i) tree->event("event1", EV_MSC, MSC_SCAN, i);
    tree->report("event1", EV_KEY, KEY_SPACE, 1);
    EXPECT_EQ(held(), "81 32");
}

TEST_F(EvdevReader, DevicesThatComeAndGoAreFollowed) {
    tree->add("event1", testsupport::keyboard_caps());
    input->scan();
    tree->report("event1", EV_KEY, KEY_Q, 1);
    EXPECT_EQ(held(), "81");

    // Plugged in mid-run: taken in by the next refresh.
    tree->add("event2", testsupport::mouse_caps());
    tree->report("event2", EV_KEY, BTN_RIGHT, 1);
    EXPECT_EQ(held(), "81 2");
    EXPECT_EQ(input->open_count(), 2);

    // Unplugged with a key held: closed, its keys up, no trace of it left: a device of no
    // interest that takes its name is not read.
    tree->unplug("event1");
    EXPECT_EQ(held(), "2");
    EXPECT_EQ(input->open_count(), 1);
    tree->add("event1", testsupport::power_button_caps());
    tree->report("event1", EV_KEY, KEY_Q, 1);
    EXPECT_EQ(held(), "2");
    EXPECT_EQ(input->open_count(), 1);
    tree->unplug("event1");
    EXPECT_EQ(held(), "2");

    // A new device under the old name is another device.
    tree->add("event1", testsupport::keyboard_caps());
    tree->report("event1", EV_KEY, KEY_A, 1);
    EXPECT_EQ(held(), "65 2");
}

TEST_F(EvdevReader, ADeviceThatFailsToReadIsClosedAndStaysClosed) {
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::mouse_caps(), "", false);
    std::filesystem::create_directory(tree->dev + "/input/event2");  // opens, then every read fails
    EXPECT_EQ(input->scan(), 2);
    tree->keys("event1", {{KEY_A, 1}});
    EXPECT_EQ(held(), "65");
    EXPECT_EQ(input->open_count(), 1);
    EXPECT_EQ(held(), "65");  // not opened again while its entry stays
    EXPECT_EQ(input->open_count(), 1);
}

TEST_F(EvdevReader, ANodeThatCouldNotBeOpenedIsTriedAgain) {
    tree->add("event1", testsupport::keyboard_caps(), "", false);  // its node comes later
    EXPECT_EQ(input->scan(), 0);
    tree->add("event1", testsupport::keyboard_caps());
    tree->keys("event1", {{KEY_Q, 1}});
    EXPECT_EQ(held(), "81");
}

TEST_F(EvdevReader, TheDeviceListIsLookedAtOnlyEverySoOften) {
    EvdevInput slow(EvdevRoots{tree->sysfs, tree->dev}, std::chrono::hours(1));
    tree->add("event1", testsupport::keyboard_caps());
    slow.refresh();  // the first refresh looks at once
    tree->add("event2", testsupport::mouse_caps());
    slow.refresh();
    EXPECT_EQ(slow.open_count(), 1);
    EXPECT_EQ(slow.scan(), 2);
}

// ---- the choice at start ------------------------------------------------------------------

TEST_F(EvdevReader, AWaylandSessionTakesTheDevicesWhenOneCanBeRead) {
    Platform x;  // stands for the X11 variant: cursor (7, 7), Q down, a desktop of 1000 x 500
    x.input.get_cursor_pos = [] { return CursorPos{7, 7}; };
    x.input.is_key_down = [](int vk) { return vk == 'Q'; };
    x.desktop.read = [] { return Desktop{{0, 0, 1000, 500}, {}}; };
    // No helper here: the input helper's own choice is tested beside it.
    const LinuxInputWays roots{{}, {tree->sysfs, tree->dev}};

    // Not a Wayland session: the X input stays whatever the devices are.
    tree->add("event1", testsupport::keyboard_caps());
    for (const char* wayland : {static_cast<const char*>(nullptr), ""}) {
        Platform p = x;
        std::ostringstream err;
        EXPECT_FALSE(choose_linux_input(p.input, p.desktop, wayland, roots, err));
        EXPECT_TRUE(p.input.is_key_down('Q'));
        EXPECT_EQ(err.str(), "");
    }

    // A Wayland session whose devices cannot be read: one line, and the X input.
    {
        Platform p = x;
        std::ostringstream err;
        const LinuxInputWays unreadable{{}, {tree->sysfs, root + "/nodev"}};
        EXPECT_FALSE(choose_linux_input(p.input, p.desktop, "wayland-1", unreadable, err));
        EXPECT_EQ(err.str(),
                  "hoplarkette: cannot read the input devices (" + root +
                      "/nodev/input): the show sees your activity only over X windows; install the hoplarkette "
                      "package (or run sudo make install) so that its input helper reads them, or join the 'input' "
                      "group\n");
        EXPECT_TRUE(p.input.is_key_down('Q'));
        EXPECT_EQ(p.input.get_cursor_pos().x, 7);
    }

    // Readable: the devices serve the input, and the desktop's width scales a touchpad's travel.
    tree->add("event4", testsupport::touchpad_caps());
    Platform p = x;
    std::ostringstream err;
    ASSERT_TRUE(choose_linux_input(p.input, p.desktop, "wayland-1", roots, err));
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(p.desktop.read().monitor.width, 1000);  // the desktop stays X11's
    p.input.refresh();
    EXPECT_FALSE(p.input.is_key_down('Q'));
    tree->report("event1", EV_KEY, KEY_Q, 1);
    tree->report("event4", EV_ABS, ABS_X, 0);
    tree->report("event4", EV_ABS, ABS_X, 4096);
    const int x0 = p.input.get_cursor_pos().x;
    p.input.refresh();
    EXPECT_TRUE(p.input.is_key_down('Q'));
    EXPECT_EQ(p.input.get_cursor_pos().x - x0, 1000);
}

}  // namespace

#endif

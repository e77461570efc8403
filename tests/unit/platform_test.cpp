/*
 * Checks each platform variant through one small interface, input polling plus window calls, with
 * the operating system replaced by fakes. The Windows tests give make_windows_platform a table of
 * plain function pointers that share one static record, while the macOS tests give
 * make_mac_platform closures over a FakeMac local to the test. A test sets the fake's state, calls
 * the platform, then compares the answer and what the fake recorded. The key translations for
 * macOS and X11 are also called directly, and the X11 part is built only when HOP_HAVE_X11 is
 * defined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/macos/mac.h"
#include "platform/platform.h"
#include "platform/win32/windows.h"
#include "platform/x11/x11.h"

namespace {

// ---- constant variant -------------------------------------------------------------------

TEST(ConstantPlatform, AnswersTheOriginAndEveryKeyUp) {
    Platform p = make_constant_platform();
    p.input.refresh();
    const CursorPos at = p.input.get_cursor_pos();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    // The loop runs one past each end of the byte range 0 to 255, so codes outside it need an
    // answer too.
    for (int vk = -1; vk <= 256; ++vk) EXPECT_FALSE(p.input.is_key_down(vk)) << vk;
    p.windows.set_click_through(0x1234);
    EXPECT_EQ(p.windows.get_parent(0x1234), 0u);
}

// ---- Windows variant against a fake user32 ----------------------------------------------

// user32 takes plain function pointers, so the fake keeps its state in one static record.
struct FakeUser32 {
    // When false, fake_get_cursor_pos reports failure and writes nothing to the caller's record.
    bool cursor_ok = true;
    win32::POINT cursor{};
    std::map<std::int32_t, std::int16_t> key_state;  // GetAsyncKeyState answers, 0 when absent
    std::map<void*, std::int32_t> ex_style;            // extended style per window
    std::vector<std::int32_t> style_indices;           // indices asked of Get/SetWindowLongW
    // Counts calls, including those that store the value already there.
    int style_writes = 0;
    std::map<void*, void*> parent;
};
FakeUser32 fake;

std::int32_t HOP_WINAPI fake_get_cursor_pos(win32::POINT* point) {
    if (!fake.cursor_ok) return 0;
    *point = fake.cursor;
    return 1;
}
std::int16_t HOP_WINAPI fake_get_async_key_state(std::int32_t vk) {
    auto it = fake.key_state.find(vk);
    return it == fake.key_state.end() ? std::int16_t{0} : it->second;
}
std::int32_t HOP_WINAPI fake_get_window_long(void* hwnd, std::int32_t index) {
    fake.style_indices.push_back(index);
    // A window not seen before gets an entry of 0 here, so it reads as having no extended style.
    return fake.ex_style[hwnd];
}
// Hands back the previous value as SetWindowLongW does, so a 0 from this fake means no earlier
// style bits, not a failed write.
std::int32_t HOP_WINAPI fake_set_window_long(void* hwnd, std::int32_t index, std::int32_t value) {
    fake.style_indices.push_back(index);
    ++fake.style_writes;
    std::int32_t old = fake.ex_style[hwnd];
    fake.ex_style[hwnd] = value;
    return old;
}
// An unknown window yields a null pointer, which stands for "no parent".
void* HOP_WINAPI fake_get_parent(void* hwnd) { return fake.parent[hwnd]; }

class WindowsPlatform : public ::testing::Test {
protected:
    // The static record outlives each test, so without this reset styles, keys and the write count
    // would carry over into the next one.
    void SetUp() override { fake = FakeUser32{}; }

    // The table leads to functions that read the record at each call, so a test may change the
    // fake after building the platform and the next call sees it.
    Platform platform() {
        User32 u;
        u.GetCursorPos = fake_get_cursor_pos;
        u.GetAsyncKeyState = fake_get_async_key_state;
        u.GetWindowLongW = fake_get_window_long;
        u.SetWindowLongW = fake_set_window_long;
        u.GetParent = fake_get_parent;
        return make_windows_platform(u);
    }
};

TEST_F(WindowsPlatform, CursorComesFromGetCursorPosAndAFailureAnswersTheOrigin) {
    Platform p = platform();
    fake.cursor = {-1920, 1079};  // a monitor left of the primary one
    CursorPos at = p.input.get_cursor_pos();
    EXPECT_EQ(at.x, -1920);
    EXPECT_EQ(at.y, 1079);

    fake.cursor_ok = false;  // leaves the record as it was given
    // The fake still holds -1920, 1079 and writes nothing, so the origin has to come from the
    // platform's own handling of the failure.
    at = p.input.get_cursor_pos();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
}

TEST_F(WindowsPlatform, OnlyBit15OfTheKeyStateMeansDown) {
    struct Case {
        std::uint16_t state;
        bool down;
    };
    const Case cases[] = {
        {0x8000, true},  {0x8001, true},  {0xFFFF, true},   // held, with or without "pressed since"
        {0x0001, false}, {0x0000, false}, {0x7FFF, false},  // pressed and released between reads
    };
    Platform p = platform();
    for (const auto& c : cases) {
        // As a signed 16-bit value 0x8000 is -32768, so bit 15 is the sign. A test for nonzero
        // would wrongly take 0x0001 as held, and a comparison with 0x8000 alone would miss 0x8001.
        fake.key_state[81] = static_cast<std::int16_t>(c.state);
        EXPECT_EQ(p.input.is_key_down(81), c.down) << std::hex << c.state;
    }
    EXPECT_FALSE(p.input.is_key_down(82));  // another code, its own answer
}

TEST_F(WindowsPlatform, ClickThroughAddsTheFourStylesAndKeepsEveryOtherBit) {
    constexpr std::int32_t FOUR = win32::WS_EX_LAYERED | win32::WS_EX_TRANSPARENT | win32::WS_EX_TOOLWINDOW |
                                  win32::WS_EX_NOACTIVATE;
    // 0x8000000 + 0x80000 + 0x80 + 0x20. The number is written out because the expectations below
    // use FOUR itself and would not notice a wrong constant.
    EXPECT_EQ(FOUR, 0x080800A0);
    // The interface takes handles as integers and user32 takes pointers. The same number must
    // arrive as this pointer, or the write would land under another key of ex_style.
    void* hwnd = reinterpret_cast<void*>(std::uintptr_t{0xABC0});
    // Already layered and topmost (bit 3), with a high bit set: both kept.
    const std::int32_t before = win32::WS_EX_LAYERED | 0x8 | static_cast<std::int32_t>(0x80000000u);
    fake.ex_style[hwnd] = before;

    Platform p = platform();
    p.windows.set_click_through(0xABC0);
    // In numbers, 0x80080008 becomes 0x880800A8: the layered bit was already set, the other three
    // are added, and bits 3 and 31 survive.
    EXPECT_EQ(fake.ex_style[hwnd], before | FOUR);
    // Reads and writes both record their index, so touching any other window value would show
    // here.
    for (std::int32_t index : fake.style_indices) EXPECT_EQ(index, win32::GWL_EXSTYLE);

    p.windows.set_click_through(0xABC0);  // a second call changes nothing
    EXPECT_EQ(fake.ex_style[hwnd], before | FOUR);
    // One write per call: the second call stores the same value again, and skipping it as needless
    // would change this count.
    EXPECT_EQ(fake.style_writes, 2);
}

TEST_F(WindowsPlatform, ParentPassesThroughAndNoneIsZero) {
    fake.parent[reinterpret_cast<void*>(std::uintptr_t{0x10})] = reinterpret_cast<void*>(std::uintptr_t{0x20});
    Platform p = platform();
    EXPECT_EQ(p.windows.get_parent(0x10), 0x20u);
    EXPECT_EQ(p.windows.get_parent(0x30), 0u);
}

TEST(WindowsConstants, HaveWin32Values) {
    EXPECT_EQ(win32::GWL_EXSTYLE, -20);
    EXPECT_EQ(win32::WS_EX_LAYERED, 1 << 19);
    EXPECT_EQ(win32::WS_EX_TRANSPARENT, 1 << 5);
    EXPECT_EQ(win32::WS_EX_TOOLWINDOW, 1 << 7);
    EXPECT_EQ(win32::WS_EX_NOACTIVATE, 1 << 27);
}

// ---- macOS variant against fakes ----------------------------------------------------------

TEST(MacKeyMap, TranslatesEveryCodeTheProgramAsksAbout) {
    // Letters in alphabetical order: the HIToolbox codes follow the keyboard, not the alphabet.
    const int letters[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                             45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
    // A maps to 0, which is a real key, so a result of 0 must not be read as "no key".
    for (int i = 0; i < 26; ++i) EXPECT_EQ(vk_to_mac(65 + i), letters[i]) << char('A' + i);
    EXPECT_EQ(vk_to_mac(81), 12);  // Q of the quit shortcut
    EXPECT_EQ(vk_to_mac(90), 6);   // Z
    // Indexed by digit, so 0 comes first. The codes for 5 and 6 are 23 and 22, out of order, so
    // simple arithmetic cannot replace the table.
    const int digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(vk_to_mac(48 + i), digits[i]) << i;
    EXPECT_EQ(vk_to_mac(VK_SPACE), 49);
    EXPECT_EQ(vk_to_mac(VK_RETURN), 36);
    EXPECT_EQ(vk_to_mac(VK_BACK), 51);
    EXPECT_EQ(vk_to_mac(VK_TAB), 48);
    EXPECT_EQ(vk_to_mac(VK_CONTROL), 59);  // left Control only
    EXPECT_EQ(vk_to_mac(VK_SHIFT), 56);    // left Shift only
    EXPECT_EQ(vk_to_mac(VK_LWIN), 55);
    EXPECT_EQ(vk_to_mac(VK_RWIN), 54);
}

TEST(MacKeyMap, CodesWithoutEntryAnswerNoKey) {
    // Many of these sit just outside a mapped range: 47 and 58 around the digits, 64 below A, 93
    // after the two Windows keys. 97 and 122 are the ASCII codes of lower-case letters, which are
    // not accepted as letters.
    for (int vk : {-1, 0, VK_LBUTTON, VK_RBUTTON, 3, 27, 47, 58, 64, 91 + 2, 97, 122, 186, VK_OEM_PLUS,
                   VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD, VK_OEM_2, 255, 256, 100000})
        EXPECT_EQ(vk_to_mac(vk), MAC_NO_KEY) << vk;
}

// A fake AppKit and Quartz: a pointer, a main screen height, a button mask and held keys.
struct FakeMac {
    MacPoint location;
    double height = 900;
    unsigned long buttons = 0;
    std::vector<int> held;         // macOS key codes down
    std::vector<int> keys_asked;   // macOS key codes asked of key_state
    int height_reads = 0;

    // The closures capture this object's address, so it must outlive the platform and stay where
    // it is. In return, later changes to its fields are seen at the next call.
    MacInput input() {
        MacInput in;
        in.loaded = true;
        in.mouse_location = [this] { return location; };
        in.main_screen_height = [this] {
            ++height_reads;
            return height;
        };
        in.pressed_mouse_buttons = [this] { return buttons; };
        in.key_state = [this](int key) {
            // Recorded before the answer is known, so a test can tell a key that was asked about
            // and is up from one never asked about.
            keys_asked.push_back(key);
            return std::find(held.begin(), held.end(), key) != held.end();
        };
        return in;
    }
};

TEST(MacPlatform, FlipsYAgainstTheMainScreenAndTruncatesTowardZero) {
    struct Case {
        MacPoint location;
        double height;
        int x, y;
    };
    // The expected y is the height less the location's y, then cut to an integer: 900 - 20.2 =
    // 879.8 gives 879. Rounding down instead would turn x = -0.5 into -1.
    const Case cases[] = {
        {{10.7, 20.2}, 900, 10, 879},
        {{10.7, 950}, 900, 10, -50},     // above the main screen's top edge
        {{-0.5, 0}, 900, 0, 900},        // left of it: toward zero, not down
        {{-1440.9, 899.9}, 900, -1440, 0},
        {{100, 100}, 1117, 100, 1017},   // the height is read at every call
    };
    FakeMac mac;
    std::ostringstream warnings;
    Platform p = make_mac_platform(mac.input(), warnings);
    for (const auto& c : cases) {
        mac.location = c.location;
        mac.height = c.height;
        const CursorPos at = p.input.get_cursor_pos();
        EXPECT_EQ(at.x, c.x) << c.location.x;
        EXPECT_EQ(at.y, c.y) << c.location.y << " on " << c.height;
    }
    // Exactly one read per cursor call, and none while the platform is built.
    EXPECT_EQ(mac.height_reads, 5);
    EXPECT_EQ(warnings.str(), "");
}

TEST(MacPlatform, ButtonsComeFromTheMaskAndKeysFromTheMappedCode) {
    FakeMac mac;
    std::ostringstream warnings;
    Platform p = make_mac_platform(mac.input(), warnings);

    // Bit 0 is the left button and bit 1 the right. Mask 4 is a different button and must leave
    // both up.
    const struct {
        unsigned long mask;
        bool left, right;
    } masks[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const auto& m : masks) {
        mac.buttons = m.mask;
        EXPECT_EQ(p.input.is_key_down(VK_LBUTTON), m.left) << m.mask;
        EXPECT_EQ(p.input.is_key_down(VK_RBUTTON), m.right) << m.mask;
    }
    EXPECT_TRUE(mac.keys_asked.empty());  // buttons never ask the keyboard

    mac.held = {6, 12, 56};  // Z, Q, left Shift
    EXPECT_TRUE(p.input.is_key_down(90));
    EXPECT_TRUE(p.input.is_key_down(81));
    EXPECT_TRUE(p.input.is_key_down(VK_SHIFT));
    EXPECT_FALSE(p.input.is_key_down(65));
    // One question per call, in call order, with mapped codes. The last is A, asked as 0 even
    // though it is up.
    EXPECT_EQ(mac.keys_asked, (std::vector<int>{6, 12, 56, 0}));

    // Codes without a macOS key read as up whatever is held, and never reach the keyboard.
    mac.keys_asked.clear();
    mac.held.clear();
    // With all 128 codes held, a stray question about any of them would answer true, so a wrong
    // mapping shows in the result as well as in keys_asked.
    for (int key = 0; key < 128; ++key) mac.held.push_back(key);
    for (int vk : {VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD, VK_OEM_2, 0, 300})
        EXPECT_FALSE(p.input.is_key_down(vk)) << vk;
    EXPECT_TRUE(mac.keys_asked.empty());
    EXPECT_EQ(warnings.str(), "");
}

TEST(MacPlatform, WithoutTheBindingsWarnsOnceInTwoLinesAndAnswersConstants) {
    // Nothing here is at rest, so a value leaking through would show: the cursor would read 500,
    // 800 and the buttons and keys polled below would be down.
    FakeMac mac;
    mac.location = {500, 100};
    mac.buttons = 3;
    mac.held = {12, 56, 55};
    MacInput in = mac.input();
    in.loaded = false;  // the system calls are there but were not all loaded

    std::ostringstream warnings;
    Platform p = make_mac_platform(in, warnings);
    const std::string text = warnings.str();
    // Stops the test here on failure, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.back(), '\n');
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find("Warning"), std::string::npos) << first;

    // Repeated polls would reveal a warning written per call instead of once at the start.
    for (int poll = 0; poll < 3; ++poll) {
        p.input.refresh();
        const CursorPos at = p.input.get_cursor_pos();
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
        for (int vk : {VK_LBUTTON, VK_RBUTTON, 81, VK_SHIFT, VK_LWIN}) EXPECT_FALSE(p.input.is_key_down(vk)) << vk;
    }
    EXPECT_TRUE(mac.keys_asked.empty());
    EXPECT_EQ(mac.height_reads, 0);
    EXPECT_EQ(warnings.str(), text);  // nothing more after the start
}

TEST(MacPlatform, AMissingSystemCallCountsAsNotLoaded) {
    FakeMac mac;
    MacInput in = mac.input();
    // The loaded flag stays true, so the empty function alone must be noticed. Calling it would
    // throw std::bad_function_call.
    in.key_state = nullptr;
    std::ostringstream warnings;
    Platform p = make_mac_platform(in, warnings);
    EXPECT_FALSE(warnings.str().empty());
    // The button call itself is present and would report the left button down, so one missing call
    // has to switch off the whole variant.
    mac.buttons = 1;
    EXPECT_FALSE(p.input.is_key_down(VK_LBUTTON));
}

// ---- X11 keysym mapping -------------------------------------------------------------------

#ifdef HOP_HAVE_X11
TEST(X11KeyMap, MapsWindowsCodesToKeysyms) {
    using Syms = std::array<unsigned long, 2>;
    // The second slot is for a key with a left and a right form, here Shift and Control, and is 0
    // otherwise.
    const struct {
        int vk;
        Syms syms;
    } cases[] = {
        {'A', {0x61, 0}},   {'Q', {0x71, 0}},   {'Z', {0x7a, 0}},        // lower-case XK_a..
        {'0', {0x30, 0}},   {'9', {0x39, 0}},                             // XK_0..XK_9
        {VK_SPACE, {0x20, 0}},     {VK_RETURN, {0xff0d, 0}},   {VK_BACK, {0xff08, 0}},
        {VK_TAB, {0xff09, 0}},     {VK_SHIFT, {0xffe1, 0xffe2}}, {VK_CONTROL, {0xffe3, 0xffe4}},
        {VK_LWIN, {0xffeb, 0}},    {VK_RWIN, {0xffec, 0}},
        {VK_OEM_PLUS, {0x3d, 0}},  {VK_OEM_COMMA, {0x2c, 0}}, {VK_OEM_MINUS, {0x2d, 0}},
        {VK_OEM_PERIOD, {0x2e, 0}}, {VK_OEM_2, {0x2f, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(vk_to_keysyms(c.vk), c.syms) << c.vk;
    // Covers the letters between those in the table. Adding 32 turns an upper-case ASCII code into
    // lower case, so B, 66, gives 98.
    for (int vk = 'B'; vk < 'Z'; ++vk) EXPECT_EQ(vk_to_keysyms(vk)[0], static_cast<unsigned long>(vk + 32));
}

TEST(X11KeyMap, CodesWithoutAKeyAnswerNoKeysym) {
    // The casts on the letters keep every element an int, since a braced list in a range-for needs
    // a single type.
    for (int vk : {-1, 0, VK_LBUTTON, VK_RBUTTON, 27, 47, 58, 64, 91 + 2, int{'a'}, int{'z'}, 186, 192, 255, 256})
        EXPECT_EQ(vk_to_keysyms(vk), (std::array<unsigned long, 2>{0, 0})) << vk;
}

// Relies on no X server running as display 9999. Failure to connect is an empty optional, which
// leaves the caller to choose another variant.
TEST(X11Platform, NoDisplayAnswersNothing) {
    EXPECT_FALSE(make_x11_platform(":9999").has_value());
}
#endif

}  // namespace

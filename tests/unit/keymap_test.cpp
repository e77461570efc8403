// The key labelled Q of an XKB keymap: layouts compiled from their names (the system's XKB
// data), the text form a compositor sends, and that text in a file descriptor.

#ifdef HOP_HAVE_WAYLAND

#include "wayland/keymap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using Context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>;
using Keymap = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;

Keymap compile(const char* layout, const char* variant = "") {
    static const Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    const xkb_rule_names names = {"evdev", "pc105", layout, variant, ""};
    return Keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
}

std::string text_of(const char* layout, const char* variant = "") {
    const Keymap keymap = compile(layout, variant);
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

TEST(QuitKeyOfKeymap, TheKeyWhoseFirstLevelIsQInTheFirstGroupThatHasOne) {
    const struct {
        const char *layout, *variant;
        std::optional<int> code;  // kernel key code
    } cases[] = {
        {"us", "", 16},
        {"fr", "", 30},         // AZERTY: where the US A is
        {"us", "dvorak", 45},   // where the US X is
        {"de", "", 16},         // QWERTZ keeps Q in its place
        {"ru", "", std::nullopt},  // no q in any group
        {"ru,fr", "", 30},      // the second group is the first with a q
        {"fr,us", "", 30},      // the first group's, though the second has one elsewhere
        {"us,fr", "", 16},
    };
    for (const auto& c : cases) {
        const Keymap keymap = compile(c.layout, c.variant);
        ASSERT_NE(keymap, nullptr) << c.layout;
        EXPECT_EQ(quit_key_of(keymap.get()), c.code) << c.layout << " " << c.variant;
    }
    EXPECT_EQ(quit_key_of(static_cast<xkb_keymap*>(nullptr)), std::nullopt);
}

TEST(QuitKeyOfKeymap, FromTheTextForm) {
    const std::string french = text_of("fr");
    ASSERT_FALSE(french.empty());
    EXPECT_EQ(quit_key_of(french), 30);
    EXPECT_EQ(quit_key_of(std::string_view(french.c_str(), french.size() + 1)), 30);  // with its NUL
    EXPECT_EQ(quit_key_of(text_of("us")), 16);
    // Nothing that does not compile, and nothing said about it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(quit_key_of(std::string_view("xkb_keymap { nonsense")), std::nullopt);
    EXPECT_EQ(quit_key_of(std::string_view("")), std::nullopt);
    EXPECT_EQ(quit_key_of(french.substr(0, french.size() / 2)), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(QuitKeyOfKeymap, FromAFileDescriptorOfTheGivenSize) {
    const std::string dvorak = text_of("us", "dvorak");
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, dvorak.c_str(), dvorak.size() + 1), static_cast<ssize_t>(dvorak.size() + 1));
    const auto size = static_cast<std::uint32_t>(dvorak.size() + 1);
    EXPECT_EQ(quit_key_of_fd(fd, size), 45);       // as compositors send it, with the NUL
    EXPECT_EQ(quit_key_of_fd(fd, size - 1), 45);
    EXPECT_EQ(quit_key_of_fd(fd, size + 4096), std::nullopt);  // past the file's end
    EXPECT_EQ(quit_key_of_fd(fd, 0), std::nullopt);
    EXPECT_EQ(quit_key_of_fd(-1, size), std::nullopt);
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);  // still open
    close(fd);
}

}  // namespace

#endif

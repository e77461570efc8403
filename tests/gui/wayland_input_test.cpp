// The real program in a Wayland session (headless sway with Xwayland) whose kernel input
// devices are a fake tree of FIFOs in a private mount namespace, on both of its stages: the
// layer surface, and the X11 stage through Xwayland, which it takes where the compositor offers
// no layer shell (here: WAYLAND_DISPLAY names a socket nobody listens on). The compositor has
// no input device at all, so neither it nor the X server sees anything: whatever the show
// answers came through the event devices. Read back from the compositor's picture; every check
// waits with a deadline.
//
// The devices are read in two ways: by the program itself, run as root beside no input helper,
// and by the input helper for an unprivileged user outside the devices' group. Then the nodes are
// root:GROUP 0660 and the helper beside the program is setgid GROUP (no `input` group here: any
// group id serves), and the program itself holds no device open. The program's user is the one
// active at the seat, in logind's records faked in the same namespace.

#include <gtest/gtest.h>
#include <linux/input.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/fake_evdev.h"
#include "support/fake_seat.h"
#include "support/program.h"
#include "support/sway.h"
#include "support/session.h"
#include "support/xscreen.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::FakeEvdev;
using testsupport::Sway;
using testsupport::rgb;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::TITLE;
using testsupport::wait_until;
using testsupport::XScreen;

namespace {

constexpr int WIDTH = 700, HEIGHT = 600;  // px, the output; the stage is as wide

constexpr gid_t DEVICE_GROUP = 4242;  // owns the fake device nodes; not one of Sway::USER's

struct Stage {
    int x = 0, y = 0;  // px, the stage's top-left corner on the output
};

enum class Reader {
    program,  // the program as root, no helper beside it
    helper,   // the program as an unprivileged user, the helper setgid DEVICE_GROUP beside it
    nobody,   // the program as an unprivileged user, no helper
};

// The descriptors of process `pid` that name an input device node.
std::vector<std::string> devices_held(pid_t pid) {
    std::vector<std::string> held;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.find("/input/event") != std::string::npos) held.push_back(target);
    }
    return held;
}

// The child processes of `pid`.
std::vector<pid_t> children(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> kids;
    for (pid_t kid = 0; in >> kid;) kids.push_back(kid);
    return kids;
}

void event_devices_drive_the_show(bool layer_surface, Reader reader) {
    Sway sway(WIDTH, HEIGHT, "", true);
    ASSERT_TRUE(sway.ok()) << sway.error;
    std::string root = "/tmp/hoptest-devices-XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    auto tree = std::make_unique<FakeEvdev>(root + "/sys", root + "/dev");
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::mouse_caps());
    // The program's user is the one at the seat, as logind records it.
    testsupport::FakeSeat seat(root + "/run-systemd");
    const passwd* user = getpwnam(Sway::USER);
    ASSERT_NE(user, nullptr);
    seat.active(reader == Reader::program ? 0 : user->pw_uid);

    // The program alone in a folder of its own, or beside a copy of the helper.
    const std::string program_copy = sway.copy_in(testsupport::program_under_test());
    if (reader == Reader::helper) {
        const std::string helper = sway.copy_in(testsupport::input_helper_under_test());
        ASSERT_EQ(chown(helper.c_str(), 0, DEVICE_GROUP), 0);
        ASSERT_EQ(chmod(helper.c_str(), 02755), 0);
    }
    if (reader != Reader::program)
        for (const char* node : {"event1", "event2"}) {
            const std::string path = tree->dev + "/input/" + node;
            ASSERT_EQ(chown(path.c_str(), 0, DEVICE_GROUP), 0);
            ASSERT_EQ(chmod(path.c_str(), 0660), 0);
        }

    const std::string wayland_display = layer_surface ? sway.display : "hoptest-no-compositor";
    const std::vector<std::string> env = {"DISPLAY=" + sway.x_display, "WAYLAND_DISPLAY=" + wayland_display,
                                          "XDG_RUNTIME_DIR=" + sway.runtime_dir};
    Child program(testsupport::in_fake_input_namespace(
                      *tree, reader == Reader::program ? std::vector<std::string>{program_copy}
                                                       : sway.as_user({program_copy}, env),
                      seat.dir),
                  env);
    std::optional<Stage> stage;
    if (layer_surface) {
        stage = Stage{0, HEIGHT - 150};  // on the bottom edge: this output has no panel
    } else {
        XScreen screen(sway.x_display);
        ASSERT_TRUE(screen.ok());
        std::optional<testsupport::WindowInfo> window;
        ASSERT_TRUE(wait_until([&] { return (window = screen.find(TITLE)).has_value(); }, 20s)) << program.err();
        stage = Stage{window->x, window->y};
    }
    // A pixel of the stage, stage coordinates, from the compositor's picture.
    auto stage_pixel = [&](int x, int y) {
        const Shot shot = sway.screenshot();
        return shot.width == 0 ? Rgb{-1, -1, -1} : shot.at(stage->x + x, stage->y + y);
    };
    auto stage_count = [&](const Rgb& colour) {
        const Shot shot = sway.screenshot();
        return shot.count_in(colour, stage->x, stage->y, stage->x + WIDTH, stage->y + 150);
    };
    ASSERT_TRUE(wait_until([&] { return stage_pixel(630, 144) == rgb("#2A1A08"); }, 10s))
        << "meter trough never showed: " << to_string(stage_pixel(630, 144)) << program.err();

    if (reader == Reader::nobody) {
        // Nothing can be read: one line says what to do, and the show runs on.
        const std::string seen = layer_surface ? "the show runs without your activity"
                                               : "the show sees your activity only over X windows";
        EXPECT_EQ(program.err(), "hoplarkette: cannot read the input devices (/dev/input): " + seen +
                                     "; install the hoplarkette package (or run sudo make install) so that its "
                                     "input helper reads them, or join the 'input' group\n");
        program.kill_now();
        tree.reset();
        std::filesystem::remove_all(root);
        return;
    }
    // Read by the helper, the program holds no device; the helper holds both.
    pid_t helper = 0;
    if (reader == Reader::helper) {
        EXPECT_EQ(devices_held(program.pid()), std::vector<std::string>{});
        const std::vector<pid_t> kids = children(program.pid());
        ASSERT_EQ(kids.size(), 1u);
        helper = kids[0];
        EXPECT_EQ(devices_held(helper).size(), 2u);
    }
    auto helper_gone = [&] { return helper == 0 || !std::filesystem::exists("/proc/" + std::to_string(helper) + "/fd"); };

    // Motion written to the mouse, one jump across the screen about every frame, fills the
    // meter to its red end.
    for (int i = 0; i < 60; ++i) {
        tree->event("event2", EV_REL, REL_X, i % 2 ? 680 : -680);
        tree->report("event2", EV_REL, REL_Y, i % 2 ? -300 : 300);
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_TRUE(wait_until([&] { return stage_pixel(590 + 70, 144) == rgb("#FF4444"); }, 5s))
        << to_string(stage_pixel(660, 144));

    // A left-button press held across a frame sets off an explosion: the ground flashes and
    // the orange ring shows.
    ASSERT_TRUE(wait_until([&] { return stage_pixel(300, 146) == rgb("#5C3A1E"); }, 5s));
    tree->keys("event2", {{BTN_LEFT, 1}});
    std::this_thread::sleep_for(80ms);
    tree->keys("event2", {{BTN_LEFT, 0}});
    EXPECT_TRUE(wait_until([&] { return stage_pixel(300, 146) != rgb("#5C3A1E"); }, 3s)) << "ground flash";
    EXPECT_TRUE(wait_until([&] { return stage_count(rgb("#FFAA00")) > 0; }, 3s)) << "orange ring or burst";

    if (reader == Reader::helper && !layer_surface) {
        // A program that dies takes its helper with it.
        program.kill_now();
        EXPECT_TRUE(wait_until(helper_gone, 3s)) << "the helper outlived the program";
        tree.reset();
        std::filesystem::remove_all(root);
        return;
    }
    // Ctrl+Shift+Q held on the keyboard across a poll of the shortcut ends the program, and with
    // it the helper.
    tree->keys("event1", {{KEY_LEFTCTRL, 1}, {KEY_LEFTSHIFT, 1}, {KEY_Q, 1}});
    EXPECT_EQ(program.wait_exit(5s), 0) << program.err();
    tree->keys("event1", {{KEY_Q, 0}, {KEY_LEFTSHIFT, 0}, {KEY_LEFTCTRL, 0}});
    EXPECT_EQ(program.err(), "");  // the devices served: no line about them
    EXPECT_TRUE(wait_until(helper_gone, 3s)) << "the helper outlived the program";

    tree.reset();
    std::filesystem::remove_all(root);
}

TEST(WaylandSession, TheEventDevicesDriveTheShowOnTheLayerSurface) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    event_devices_drive_the_show(true, Reader::program);
}

TEST(WaylandSession, TheEventDevicesDriveTheShowOnTheX11StageThroughXwayland) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    event_devices_drive_the_show(false, Reader::program);
}

TEST(WaylandSession, TheInputHelperServesAUserOutsideTheDevicesGroupOnTheLayerSurface) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    event_devices_drive_the_show(true, Reader::helper);
}

TEST(WaylandSession, TheInputHelperServesAUserOutsideTheDevicesGroupOnTheX11Stage) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    event_devices_drive_the_show(false, Reader::helper);
}

TEST(WaylandSession, WithoutTheHelperAUserOutsideTheGroupIsToldWhatToDo) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    for (bool layer_surface : {true, false}) event_devices_drive_the_show(layer_surface, Reader::nobody);
}

}  // namespace

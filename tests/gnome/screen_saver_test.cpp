// GNOME's session bus as the program hears it, against stand-ins on a private bus (a dbus-daemon
// of the test's own; no GNOME Shell needed): first the bus client itself, driven by poll() as the
// event loop drives it, then the whole program, whose X11 stage runs on a private Xvfb screen in
// a Wayland session without a layer shell (WAYLAND_DISPLAY names a socket nobody listens on).
// Every check waits with a deadline.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "platform/gnome/gnome_bus.h"
#include "support/gnome_stand_in.h"
#include "support/private_bus.h"
#include "support/session.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::GnomeStandIn;
using testsupport::PrivateBus;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

bool have(const char* tool) {
    return testsupport::run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

// A private folder with a session bus in it.
class BusFixture : public ::testing::Test {
protected:
    std::string dir;
    std::unique_ptr<PrivateBus> bus;

    void SetUp() override {
        if (!have("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        dir = testsupport::session_folder("gnome-bus");
        ASSERT_FALSE(dir.empty());
        bus = std::make_unique<PrivateBus>(dir + "/bus");
        ASSERT_TRUE(bus->wait_ready(10s, false)) << bus->log();
    }
    void TearDown() override {
        bus.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

// ---- the client ----------------------------------------------------------------------------

class GnomeBusClient : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        BusFixture::TearDown();
    }

    // As the event loop does: waits on the descriptor and lets the client handle what came,
    // until `cond` holds or `limit` passes.
    static bool serve_until(GnomeBus& client, const std::function<bool()>& cond, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= deadline || !client.open()) return cond();
            pollfd p{client.fd(), static_cast<short>(POLLIN | (client.wants_writing() ? POLLOUT : 0)), 0};
            poll(&p, 1, 20);
            client.process();
        }
        return true;
    }
};

// Where nobody owns the names, the bus says so at once, and starts no service for them: GNOME
// Shell installs one that the bus would start for org.gnome.ScreenSaver.
TEST_F(GnomeBusClient, ReadsTheShellsVersionAndNothingWhereNoShellAnswers) {
    {
        std::unique_ptr<GnomeBus> client = GnomeBus::connect();
        ASSERT_TRUE(client);
        client->follow_screen_saver(std::make_shared<ScreenSaverState>());
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(client->shell_version(), std::nullopt);  // nobody owns org.gnome.Shell
        // Answered by the bus at once, not after the call's time limit.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_TRUE(client->open());
        // The bus took GetActive before the version's question.
        EXPECT_EQ(bus->log().find("Activating"), std::string::npos) << bus->log();
    }
    GnomeStandIn shell(bus->address(), {.screen_saver = false, .shell_version = "48.7"});
    ASSERT_TRUE(shell.ok()) << shell.error;
    std::unique_ptr<GnomeBus> client = GnomeBus::connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->shell_version(), "48.7");
    EXPECT_EQ(shell.version_reads(), 1);
}

// The state at the start (GetActive), then every change (ActiveChanged), each heard through the
// descriptor; the daemon gone, the client closes for good and takes the screen as seen.
TEST_F(GnomeBusClient, FollowsTheScreenSaverUntilTheBusIsGone) {
    GnomeStandIn saver(bus->address(), {});
    ASSERT_TRUE(saver.ok()) << saver.error;
    saver.set_active(true);
    std::unique_ptr<GnomeBus> client = GnomeBus::connect();
    ASSERT_TRUE(client);
    auto state = std::make_shared<ScreenSaverState>();
    client->follow_screen_saver(state);
    EXPECT_TRUE(serve_until(*client, [&] { return state->on(); }, 5s)) << "GetActive's answer not heard";
    EXPECT_EQ(saver.get_active_calls(), 1);

    saver.set_active(false);
    EXPECT_TRUE(serve_until(*client, [&] { return !state->on(); }, 5s));
    saver.set_active(true);
    EXPECT_TRUE(serve_until(*client, [&] { return state->on(); }, 5s));
    // A shell version asked meanwhile keeps what arrives for process().
    saver.set_active(false);
    EXPECT_EQ(client->shell_version(), std::nullopt);
    EXPECT_TRUE(serve_until(*client, [&] { return !state->on(); }, 5s));
    EXPECT_TRUE(client->open());

    saver.set_active(true);
    EXPECT_TRUE(serve_until(*client, [&] { return state->on(); }, 5s));
    bus.reset();  // the daemon ends
    EXPECT_TRUE(serve_until(*client, [&] { return !client->open(); }, 5s));
    EXPECT_EQ(client->fd(), -1);
    EXPECT_FALSE(state->on());
    client->process();  // nothing left to do
    EXPECT_FALSE(client->open());
}

TEST_F(GnomeBusClient, WithoutABusThereIsNoClient) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/nobody").c_str(), 1);
    EXPECT_FALSE(GnomeBus::connect());
}

// ---- the program ---------------------------------------------------------------------------

// CPU time of process `pid` so far, in clock ticks (user and system).
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

class ScreenSaverOnABus : public BusFixture {};

// While the stand-in's screen saver is on, the stage and its "X" are withdrawn and nothing is
// drawn; off again, the show moves again soon (the time is printed: the policy looks four
// times a second). The bus gone while it plays changes nothing: the show plays on, nothing is
// printed, and the program does not spin on the dead descriptor.
TEST_F(ScreenSaverOnABus, TheStageRestsWhileItIsOnAndPlaysOnAfterItAndAfterTheBus) {
    auto saver = std::make_unique<GnomeStandIn>(bus->address(), GnomeStandIn::Services{});
    ASSERT_TRUE(saver->ok()) << saver->error;
    constexpr int W = 800, H = 600, STRIP = 150, CLOSE = 22;
    const int top = H - 80 - STRIP;  // no window manager: 80 px free below the stage
    Xvfb xvfb(W, H);
    ASSERT_TRUE(xvfb.ok());
    XScreen screen(xvfb.display());
    ASSERT_TRUE(screen.ok());
    Child program({HOP_PROGRAM}, {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY=hop-nobody",
                                  "XDG_RUNTIME_DIR=" + dir + "/run", "DBUS_SESSION_BUS_ADDRESS=" + bus->address()});
    const auto stage_shown = [&] {
        const auto stage = screen.find(testsupport::TITLE);
        return stage && stage->y == top && stage->width == W && screen.find_sized(CLOSE, CLOSE).has_value();
    };
    const auto moving = [&](std::chrono::milliseconds limit) {
        const auto before = screen.grab(0, top, W, STRIP).px;
        return wait_until([&] { return screen.grab(0, top, W, STRIP).px != before; }, limit);
    };
    ASSERT_TRUE(wait_until(stage_shown, 20s)) << program.err();
    ASSERT_TRUE(wait_until([&] { return saver->get_active_calls() == 1; }, 5s)) << "the program never asked";
    ASSERT_TRUE(moving(5s));
    const std::string said = program.err();

    for (int round = 0; round < 3; ++round) {
        saver->set_active(true);
        const auto withdrawn = [&] { return !screen.find(testsupport::TITLE) && !screen.find_sized(CLOSE, CLOSE); };
        EXPECT_TRUE(wait_until(withdrawn, 5s)) << "round " << round;
        EXPECT_FALSE(moving(1s)) << "round " << round << ": drawn while the screen saver is on";
        const auto off = std::chrono::steady_clock::now();
        saver->set_active(false);
        EXPECT_TRUE(wait_until(stage_shown, 5s)) << "round " << round;
        EXPECT_TRUE(moving(5s)) << "round " << round;
        std::printf("[ screen saver ] round %d: the show moved again %lld ms after it went off\n", round,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - off)
                                               .count()));
    }

    saver.reset();
    bus.reset();  // the daemon ends while the show plays
    const long before = cpu_ticks(program.pid());
    const auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(moving(5s));
    EXPECT_FALSE(wait_until([&] { return !stage_shown(); }, 2s)) << "the stage went with the bus";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    const long ticks = cpu_ticks(program.pid()) - before;
    const double used = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));  // s of CPU
    const double cores = used / seconds;
    EXPECT_LT(cores, 0.4) << "the program spins after the bus went";
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.err(), said);

    screen.click(W - 28 + CLOSE / 2, top + 4 + CLOSE / 2);
    EXPECT_EQ(program.wait_exit(10s), 0) << program.err();
}

}  // namespace

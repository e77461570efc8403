// The input helper executable under logind records faked in a private mount namespace (as root):
// it serves only the user who is active at the first seat, follows switches of user while it
// runs, and serves nobody where there is no logind. It runs setgid, as installed, as the user the
// case names, and reads a fake device tree whose nodes only its group may read.

#if defined(__linux__)

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/input_helper.h"
#include "support/fake_evdev.h"
#include "support/fake_seat.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::FakeEvdev;
using testsupport::FakeSeat;
using testsupport::wait_until;

extern char** environ;

namespace {

constexpr gid_t DEVICE_GROUP = 4243;  // owns the fake nodes and the helper's copy; no user's group

// The descriptors of process `pid` open on an input device node.
int devices_held(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec).string().find("/input/event") != std::string::npos) ++n;
    return n;
}

// A fake device tree, a fake logind and a setgid copy of the helper, in a folder of their own.
class SeatedHelper : public ::testing::Test {
protected:
    std::string root;
    std::unique_ptr<FakeEvdev> tree;
    std::unique_ptr<FakeSeat> seat;
    std::string helper;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace and other users need root";
        root = "/tmp/hoptest-seat-XXXXXX";
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        chmod(root.c_str(), 0755);
        tree = std::make_unique<FakeEvdev>(root + "/sys", root + "/dev");
        tree->add("event1", testsupport::keyboard_caps());
        tree->add("event2", testsupport::mouse_caps());
        for (const char* node : {"event1", "event2"}) {
            const std::string path = tree->dev + "/input/" + node;
            ASSERT_EQ(chown(path.c_str(), 0, DEVICE_GROUP), 0);
            ASSERT_EQ(chmod(path.c_str(), 0660), 0);
        }
        seat = std::make_unique<FakeSeat>(root + "/run-systemd");
        helper = root + "/hoplarkette-input";
        std::filesystem::copy_file(HOP_INPUT_HELPER, helper);
        ASSERT_EQ(chown(helper.c_str(), 0, DEVICE_GROUP), 0);
        ASSERT_EQ(chmod(helper.c_str(), 02755), 0);
    }
    void TearDown() override {
        tree.reset();
        if (!root.empty() && root.find("XXXXXX") == std::string::npos) std::filesystem::remove_all(root);
    }

    // The helper started as `uid` with no environment; `to` and `from` get the program's ends
    // of its input and output. Answers its process.
    pid_t spawn(uid_t uid, int& to, int& from) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        const std::string id = std::to_string(uid);
        std::vector<std::string> argv = testsupport::in_fake_input_namespace(
            *tree, {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "env", "-i", helper}, seat->dir);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, in[0], 0);
        posix_spawn_file_actions_adddup2(&files, out[1], 1);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        close(in[0]);
        close(out[1]);
        to = in[1];
        from = out[0];
        return pid;
    }

    // The helper as `uid`, told the usual ask and past its first answer.
    struct Run {
        pid_t pid = 0;
        std::unique_ptr<HelperClient> client;  // null when it gave no first answer
    };
    Run start(uid_t uid) {
        int to = -1, from = -1;
        Run run;
        run.pid = spawn(uid, to, from);
        HelperAsk ask;
        EXPECT_EQ(write(to, &ask, sizeof ask), static_cast<ssize_t>(sizeof ask));
        run.client = std::make_unique<HelperClient>(to, from, run.pid);
        if (!run.client->wait(5s)) run.client.reset();  // reaps it
        return run;
    }

    // The exit status of a helper as `uid` that ends by itself within five seconds; -1 if not.
    int exit_status(uid_t uid) {
        int to = -1, from = -1;
        const pid_t pid = spawn(uid, to, from);
        int status = 0;
        const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5s);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(to);
        close(from);
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Takes answers until `done` holds, for up to three seconds.
template <class Done>
bool settle(HelperClient& h, Done done) {
    return wait_until([&] { h.wait(100ms); return done(); }, 3s);
}

TEST_F(SeatedHelper, ServesOnlyTheUserActiveAtTheSeat) {
    const struct {
        const char* what;
        uid_t caller;
        std::optional<uid_t> active;  // none: seat0 with no active session
        bool served;
    } cases[] = {
        {"the caller is active", 1000, 1000, true},
        {"another user is active", 1000, 1001, false},
        {"uid 1000 is active, the caller 10001", 10001, 1000, false},
        {"uid 10001 is active, the caller 1000", 1000, 10001, false},
        {"nobody is active", 1000, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.active) seat->active(*c.active);
        else seat->nobody_active();
        Run run = start(c.caller);
        ASSERT_TRUE(run.client) << "no first answer";
        HelperClient& h = *run.client;
        tree->keys("event1", {{KEY_A, 1}, {KEY_B, 1}});
        tree->keys("event2", {{BTN_LEFT, 1}});
        if (c.served) {
            EXPECT_TRUE(settle(h, [&] { return h.is_key_down(VK_LBUTTON); }));
            EXPECT_EQ(h.take_keys(), 2);
            EXPECT_EQ(devices_held(run.pid), 2);
        } else {
            EXPECT_FALSE(h.wait(500ms)) << "it answered";
            EXPECT_FALSE(h.is_key_down(VK_LBUTTON));
            EXPECT_EQ(h.take_keys(), 0);
            EXPECT_EQ(devices_held(run.pid), 0);
        }
        tree->keys("event1", {{KEY_A, 0}, {KEY_B, 0}});
        tree->keys("event2", {{BTN_LEFT, 0}});
        h.wait(100ms);
    }
}

TEST_F(SeatedHelper, WithoutLogindItServesNobody) {
    // No record of seat0 (this machine's own /run/systemd is hidden by the fake folder).
    EXPECT_EQ(exit_status(1000), 1);
}

TEST_F(SeatedHelper, ASwitchOfUserClosesTheDevicesAndNothingTypedMeanwhileCounts) {
    seat->active(1000);
    Run run = start(1000);
    ASSERT_TRUE(run.client);
    HelperClient& h = *run.client;
    tree->keys("event1", {{KEY_A, 1}});
    tree->keys("event2", {{BTN_LEFT, 1}});
    ASSERT_TRUE(settle(h, [&] { return h.is_key_down(VK_LBUTTON); }));
    EXPECT_EQ(h.take_keys(), 1);

    // Another user's session becomes the active one: the devices close at once, and one answer
    // lets go of what was held.
    seat->active(1001);
    EXPECT_TRUE(wait_until([&] { return devices_held(run.pid) == 0; }, 2s));
    EXPECT_TRUE(settle(h, [&] { return !h.is_key_down(VK_LBUTTON); }));
    tree->keys("event1", {{KEY_S, 1}, {KEY_D, 1}, {KEY_LEFTCTRL, 1}, {KEY_LEFTSHIFT, 1}, {KEY_Q, 1}});
    tree->keys("event2", {{BTN_RIGHT, 1}});
    tree->report("event2", EV_REL, REL_X, 50);
    EXPECT_FALSE(h.wait(500ms)) << "it answered for another user";

    // Back again: the devices open afresh and answers flow; nothing from meanwhile counts.
    seat->active(1000);
    EXPECT_TRUE(wait_until([&] { return devices_held(run.pid) == 2; }, 2s));
    tree->keys("event1", {{KEY_F, 1}});
    tree->report("event2", EV_REL, REL_Y, 7);
    ASSERT_TRUE(settle(h, [&] { return h.cursor().y == 7; }));
    EXPECT_EQ(h.take_keys(), 1);
    EXPECT_EQ(h.cursor().x, 0);
    EXPECT_FALSE(h.is_key_down(VK_RBUTTON));
    EXPECT_FALSE(h.is_key_down('Q'));

    // logind goes away while it runs: the seat has no active user it can name.
    seat->gone();
    EXPECT_TRUE(wait_until([&] { return devices_held(run.pid) == 0; }, 2s));
}

}  // namespace

#endif

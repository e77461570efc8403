// The input helper against a fake device tree: its answers (counts, buttons, travel, the quit
// shortcut) as the program's side reads them over pipes, that no key's identity reaches them,
// and the executable's refusals.

#if defined(__linux__)

#include "platform/linux/input_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/linux_input.h"
#include "sensing/energy.h"
#include "support/fake_evdev.h"

using testsupport::FakeEvdev;

namespace {

class InputHelper : public ::testing::Test {
protected:
    std::string root;
    std::unique_ptr<FakeEvdev> tree;
    std::unique_ptr<EvdevInput> reader;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "hophelper-XXXXXX").string();
        root = mkdtemp(pattern.data());
        tree = std::make_unique<FakeEvdev>(root + "/sys", root + "/dev");
        tree->add("event1", testsupport::keyboard_caps());
        tree->add("event2", testsupport::mouse_caps());
        // Looks at the tree every 50 ms: a served helper sleeps that long between looks.
        reader = std::make_unique<EvdevInput>(EvdevRoots{tree->sysfs, tree->dev}, std::chrono::milliseconds(50));
    }
    void TearDown() override {
        reader.reset();
        tree.reset();
        std::filesystem::remove_all(root);
    }
};

// A helper served on a thread of this process over two pipes, and the program's side of them.
// The test thread leaves the reader alone while it is served.
struct Served {
    std::thread thread;
    int status = -1;
    std::unique_ptr<HelperClient> client;

    explicit Served(EvdevInput& reader, SeatWatch seat = {}) {
        int to[2], from[2];
        EXPECT_EQ(pipe2(to, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(from, O_CLOEXEC), 0);
        thread = std::thread([this, &reader, in = to[0], out = from[1], seat = std::move(seat)] {
            status = serve_input_helper(reader, in, out, seat);
            close(in);
            close(out);
        });
        client = std::make_unique<HelperClient>(to[1], from[0], 0);
        EXPECT_TRUE(client->wait(std::chrono::seconds(2)));  // the first answer: it serves
    }
    ~Served() { end(); }
    int end() {
        client.reset();
        if (thread.joinable()) thread.join();
        return status;
    }
};

// A seat whose active user the test chooses; the helper hears of each change through a pipe.
struct FakeSeat {
    std::atomic<bool> ours{true};
    int wake[2] = {-1, -1};

    FakeSeat() { EXPECT_EQ(pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0); }
    ~FakeSeat() {
        close(wake[0]);
        close(wake[1]);
    }
    void set(bool active) {
        ours = active;
        EXPECT_EQ(write(wake[1], "!", 1), 1);
    }
    SeatWatch watch() {
        return SeatWatch{.fd = wake[0],
                         .flush = [this] {
                             char drained[16];
                             while (read(wake[0], drained, sizeof drained) > 0) {
                             }
                         },
                         .ours = [this] { return ours.load(); }};
    }
};

// Takes answers until `done` holds, for up to `patience`.
template <class Done>
bool settle(HelperClient& h, Done done, std::chrono::milliseconds patience = std::chrono::seconds(2)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        h.wait(std::chrono::milliseconds(100));
    }
    return true;
}

TEST_F(InputHelper, AnswersCountsButtonsTravelAndTheShortcut) {
    tree->keys("event1", {{KEY_B, 1}});  // held at the start: never new
    Served helper(*reader);
    HelperClient& h = *helper.client;
    EXPECT_EQ(h.take_keys(), 0);

    // Three counted keys down, one modifier, one key the show does not count (Esc).
    tree->keys("event1", {{KEY_A, 1}, {KEY_SPACE, 1}, {KEY_1, 1}, {KEY_LEFTCTRL, 1}, {KEY_ESC, 1}});
    tree->keys("event2", {{BTN_RIGHT, 1}});
    tree->report("event2", EV_REL, REL_X, 25);
    tree->report("event2", EV_REL, REL_Y, -4);
    ASSERT_TRUE(settle(h, [&] { return h.cursor().y == -4; }));
    EXPECT_EQ(h.take_keys(), 3);
    EXPECT_FALSE(h.is_key_down(VK_LBUTTON));
    EXPECT_TRUE(h.is_key_down(VK_RBUTTON));
    EXPECT_FALSE(h.is_key_down('Q'));
    EXPECT_EQ(h.cursor().x, 25);

    // Held keys are not new again; counts add up over answers until the energy takes them.
    tree->keys("event1", {{KEY_Z, 1}});
    tree->report("event2", EV_REL, REL_X, 1);
    ASSERT_TRUE(settle(h, [&] { return h.cursor().x == 26; }));
    tree->keys("event1", {{KEY_X, 1}});
    tree->report("event2", EV_REL, REL_X, 1);
    ASSERT_TRUE(settle(h, [&] { return h.cursor().x == 27; }));

    // The shortcut: Ctrl and Shift with the key labelled Q, wherever the layout puts it.
    InputServices in;
    auto shared = std::shared_ptr<HelperClient>(std::move(helper.client));
    add_helper_input(in, shared);
    EXPECT_EQ(in.take_new_keys(), 1 + 1);
    EXPECT_EQ(in.take_new_keys(), 0);
    tree->keys("event1", {{KEY_LEFTSHIFT, 1}, {KEY_Q, 1}});
    ASSERT_TRUE(settle(*shared, [&] { return shared->is_key_down('Q'); }));
    in.refresh();
    EXPECT_TRUE(in.is_key_down(VK_CONTROL) && in.is_key_down(VK_SHIFT) && in.is_key_down('Q'));
    in.set_quit_key(KEY_A);  // French: Q where the US A is; the US Q's place is held
    tree->keys("event1", {{KEY_A, 0}});
    ASSERT_TRUE(settle(*shared, [&] { return !shared->is_key_down('Q'); }));
    tree->keys("event1", {{KEY_A, 1}});
    ASSERT_TRUE(settle(*shared, [&] { return shared->is_key_down('Q'); }));
    in.refresh();
    EXPECT_TRUE(in.is_key_down('Q'));
    EXPECT_TRUE(in.is_key_down(VK_RBUTTON));
    EXPECT_FALSE(in.is_key_down('A'));  // no key answers by itself
    EXPECT_FALSE(in.is_key_down(VK_SPACE));
    in = InputServices{};  // the last holder of the program's side: the helper ends
    shared.reset();
    EXPECT_EQ(helper.end(), 0);
}

TEST_F(InputHelper, TypingOtherKeysGivesTheSameAnswerByteForByte) {
    // Two words of the same length, typed one key at a time between answers, with the same travel.
    auto answers = [&](const std::vector<int>& keys) {
        HelperReport report(*reader);
        report.restart();
        std::string bytes;
        auto take = [&] {
            reader->refresh();
            const std::optional<HelperAnswer> a = report.next();
            if (a)
                bytes.append(reinterpret_cast<const char*>(&*a), sizeof *a);
            else
                bytes += "(nothing)";
        };
        for (int key : keys) {
            tree->keys("event1", {{key, 1}});
            tree->report("event2", EV_REL, REL_X, 3);
            take();
            tree->keys("event1", {{key, 0}});
            take();
        }
        return bytes;
    };
    const std::string secret = answers({KEY_H, KEY_U, KEY_N, KEY_T, KEY_E, KEY_R, KEY_2, KEY_DOT});
    const std::string other = answers({KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_9, KEY_SLASH});
    EXPECT_EQ(secret, other);
    EXPECT_EQ(secret.size(), 8 * (16u + 9u));  // a release alone tells nothing
}

TEST_F(InputHelper, FollowsDevicesThatComeAndGo) {
    Served helper(*reader);
    HelperClient& h = *helper.client;
    tree->add("event3", testsupport::keyboard_caps());
    tree->keys("event3", {{KEY_K, 1}});
    int keys = 0;  // taken so far
    ASSERT_TRUE(settle(h, [&] { return (keys += h.take_keys()) == 1; }));
    tree->keys("event3", {{KEY_J, 1}});
    ASSERT_TRUE(settle(h, [&] { return (keys += h.take_keys()) == 2; }));
    tree->unplug("event2");
    tree->unplug("event3");
    tree->keys("event1", {{KEY_L, 1}});
    ASSERT_TRUE(settle(h, [&] { return (keys += h.take_keys()) == 3; }));
    EXPECT_EQ(helper.end(), 0);
    EXPECT_EQ(reader->open_count(), 1);
}

// The descriptors of this process open on the tree's device nodes: the fake's own writers, one
// per device, and the reader's.
int nodes_open(const FakeEvdev& tree) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with(tree.dev + "/input/")) ++n;
    return n;
}

TEST_F(InputHelper, ServesOnlyWhileItsUserIsTheOneAtTheSeat) {
    FakeSeat seat;
    Served helper(*reader, seat.watch());
    HelperClient& h = *helper.client;
    tree->keys("event1", {{KEY_A, 1}});
    tree->keys("event2", {{BTN_LEFT, 1}});
    ASSERT_TRUE(settle(h, [&] { return h.is_key_down(VK_LBUTTON); }));
    EXPECT_EQ(h.take_keys(), 1);
    EXPECT_EQ(nodes_open(*tree), 4);

    // Another user comes to the seat: every device closes, and one answer says nothing is held.
    seat.set(false);
    ASSERT_TRUE(settle(h, [&] { return !h.is_key_down(VK_LBUTTON); }));
    const auto closed = [&] { return nodes_open(*tree) == 2; };
    for (int i = 0; i < 100 && !closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(closed());
    // What the other user does tells nothing.
    tree->keys("event1", {{KEY_S, 1}, {KEY_D, 1}, {KEY_LEFTCTRL, 1}, {KEY_LEFTSHIFT, 1}, {KEY_Q, 1}});
    tree->keys("event2", {{BTN_RIGHT, 1}});
    tree->report("event2", EV_REL, REL_X, 40);
    EXPECT_FALSE(h.wait(std::chrono::milliseconds(300)));
    EXPECT_EQ(h.take_keys(), 0);

    // Back again: the devices open afresh, and what was typed or held meanwhile never counts.
    seat.set(true);
    const auto open = [&] { return nodes_open(*tree) == 4; };
    for (int i = 0; i < 100 && !open(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(open());
    tree->keys("event1", {{KEY_F, 1}});
    tree->report("event2", EV_REL, REL_Y, 3);
    ASSERT_TRUE(settle(h, [&] { return h.cursor().y == 3; }));
    EXPECT_EQ(h.take_keys(), 1);
    EXPECT_EQ(h.cursor().x, 0);
    EXPECT_FALSE(h.is_key_down(VK_RBUTTON));
    EXPECT_FALSE(h.is_key_down('Q'));
    EXPECT_EQ(helper.end(), 0);
}

TEST_F(InputHelper, AwayFromTheSeatAtTheStartItAnswersOnceAndOpensNothing) {
    FakeSeat seat;
    seat.ours = false;
    Served helper(*reader, seat.watch());  // the first answer: nothing held
    HelperClient& h = *helper.client;
    EXPECT_EQ(nodes_open(*tree), 2);
    tree->keys("event1", {{KEY_A, 1}});
    EXPECT_FALSE(h.wait(std::chrono::milliseconds(300)));
    seat.set(true);
    const auto open = [&] { return nodes_open(*tree) == 4; };
    for (int i = 0; i < 100 && !open(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(open());
    tree->keys("event2", {{BTN_LEFT, 1}});
    ASSERT_TRUE(settle(h, [&] { return h.is_key_down(VK_LBUTTON); }));
    EXPECT_EQ(h.take_keys(), 0);
    EXPECT_EQ(helper.end(), 0);
}

TEST_F(InputHelper, ANewQuitKeyIsTakenAtMostOnceASecond) {
    Served helper(*reader);
    InputServices in;
    auto shared = std::shared_ptr<HelperClient>(std::move(helper.client));
    add_helper_input(in, shared);
    in.set_quit_key(KEY_A);  // taken at once: the first change
    tree->keys("event1", {{KEY_LEFTCTRL, 1}, {KEY_LEFTSHIFT, 1}, {KEY_A, 1}});
    ASSERT_TRUE(settle(*shared, [&] { return shared->is_key_down('Q'); }));
    const auto asked = std::chrono::steady_clock::now();
    in.set_quit_key(KEY_W);
    tree->keys("event1", {{KEY_A, 0}});
    ASSERT_TRUE(settle(*shared, [&] { return !shared->is_key_down('Q'); }));
    tree->keys("event1", {{KEY_W, 1}});  // Ctrl, Shift and W would answer at once if W were taken now
    ASSERT_TRUE(settle(*shared, [&] { return shared->is_key_down('Q'); }, std::chrono::seconds(4)));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(800));
    in = InputServices{};
    shared.reset();
    EXPECT_EQ(helper.end(), 0);
}

TEST_F(InputHelper, EndsWhenTheProgramsEndClosesAndSleepsWhileNothingHappens) {
    Served helper(*reader);
    // Untouched, it answers nothing more.
    EXPECT_FALSE(helper.client->wait(std::chrono::milliseconds(300)));
    EXPECT_FALSE(helper.client->gone());
    EXPECT_EQ(helper.end(), 0);
}

TEST_F(InputHelper, AHelperThatStopsAnsweringLeavesNothingHeld) {
    HelperAnswer bad;
    bad.buttons = 9;
    const struct {
        const char* what;
        std::string bytes;
    } garbage[] = {
        {"a button past the two", std::string(reinterpret_cast<const char*>(&bad), sizeof bad)},
        {"an answer cut short", std::string(10, '\0')},
    };
    for (const auto& g : garbage) {
        int to[2], from[2];
        ASSERT_EQ(pipe2(to, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(from, O_CLOEXEC), 0);
        HelperClient h(to[1], from[0], 0);
        // One good answer with the left button held, then garbage, then nothing.
        HelperAnswer good;
        good.buttons = 1;
        good.new_keys = 2;
        ASSERT_EQ(write(from[1], &good, sizeof good), static_cast<ssize_t>(sizeof good));
        ASSERT_TRUE(h.poll());
        EXPECT_TRUE(h.is_key_down(VK_LBUTTON));
        ASSERT_EQ(write(from[1], g.bytes.data(), g.bytes.size()), static_cast<ssize_t>(g.bytes.size()));
        EXPECT_FALSE(h.poll()) << g.what;
        EXPECT_TRUE(h.gone()) << g.what;
        EXPECT_FALSE(h.is_key_down(VK_LBUTTON)) << g.what;
        EXPECT_EQ(h.take_keys(), 0) << g.what;
        EXPECT_FALSE(h.poll()) << g.what;
        close(to[0]);
        close(from[1]);
    }
}

// ---- the executable ------------------------------------------------------------------------

struct HelperRun {
    int status = -1;
    std::string err;
};

// Runs the helper with `argv` and `envp`, its input empty, and reads its standard error.
HelperRun run_helper(std::vector<std::string> argv, std::vector<std::string> envp) {
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        std::vector<char*> a, e;
        for (std::string& s : argv) a.push_back(s.data());
        for (std::string& s : envp) e.push_back(s.data());
        a.push_back(nullptr);
        e.push_back(nullptr);
        execve(HOP_INPUT_HELPER, a.data(), e.data());
        _exit(127);
    }
    close(err[1]);
    HelperRun run;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(InputHelperProgram, RefusesArgumentsAndEnvironment) {
    const std::string refusal =
        "hoplarkette-input: takes no arguments and no environment; hoplarkette starts it itself\n";
    const struct {
        std::vector<std::string> argv, envp;
    } refused[] = {
        {{"hoplarkette-input", "--help"}, {}},
        {{"hoplarkette-input", ""}, {}},
        {{"hoplarkette-input"}, {"LC_ALL=C"}},
        {{"hoplarkette-input"}, {"HOME=/root"}},
    };
    for (const auto& c : refused) {
        const HelperRun run = run_helper(c.argv, c.envp);
        EXPECT_EQ(run.status, 2) << c.argv.size() << " " << c.envp.size();
        EXPECT_EQ(run.err, refusal);
    }
}

TEST(InputHelperProgram, TheProgramLooksElsewhereWhenItsHelperReadsNothing) {
    // This machine's helper is not setgid and the test may read no device: it ends at once
    // without a word, and the program then reads the devices itself or says what to do.
    if (std::filesystem::exists("/dev/input") && !std::filesystem::is_empty("/dev/input"))
        GTEST_SKIP() << "this machine has input devices";
    const HelperRun run = run_helper({"hoplarkette-input"}, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(HelperClient::start(HOP_INPUT_HELPER, HelperAsk{}), nullptr);
    EXPECT_EQ(HelperClient::start("/nonexistent/hoplarkette-input", HelperAsk{}), nullptr);

    std::string pattern = (std::filesystem::temp_directory_path() / "hophelper-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data());
    {
        FakeEvdev tree(root + "/sys", root + "/dev");
        tree.add("event1", testsupport::keyboard_caps());
        InputServices p;
        std::ostringstream err;
        const LinuxInputWays ways{{"/nonexistent/hoplarkette-input", HOP_INPUT_HELPER}, {tree.sysfs, tree.dev}};
        ASSERT_TRUE(choose_linux_input(p, DesktopServices{}, "wayland-1", ways, err));
        EXPECT_EQ(err.str(), "");
        EXPECT_FALSE(p.take_new_keys);  // the devices themselves: keys are asked one by one
        tree.keys("event1", {{KEY_Q, 1}});
        p.refresh();
        EXPECT_TRUE(p.is_key_down('Q'));
    }
    std::filesystem::remove_all(root);
}

TEST(InputHelperProgram, IsFoundBesideTheProgramThenInItsInstalledFolder) {
    const std::vector<std::string> paths = input_helper_paths();
    ASSERT_GE(paths.size(), 3u);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(paths[0], self + "/hoplarkette-input");
    EXPECT_EQ(paths[1], self + "/../libexec/hoplarkette/hoplarkette-input");
    EXPECT_TRUE(paths[2].ends_with("/libexec/hoplarkette/hoplarkette-input")) << paths[2];
    EXPECT_EQ(paths.back(), "/usr/libexec/hoplarkette/hoplarkette-input");
}

// ---- the energy from counts ----------------------------------------------------------------

TEST(InputHelperEnergy, TheEnergyTakesCountsAndForgetsThoseMadeWhileAway) {
    int count = 0;
    std::vector<int> asked;
    InputServices in;
    in.is_key_down = [&](int vk) {
        asked.push_back(vk);
        return false;
    };
    in.take_new_keys = [&] { return std::exchange(count, 0); };
    Energy energy(in);
    count = 3;
    energy.poll(1.0 / 30);
    EXPECT_EQ(energy.new_keys, 3);
    EXPECT_EQ(asked, (std::vector<int>{VK_LBUTTON, VK_RBUTTON}));  // keys are never asked one by one
    count = 5;
    energy.resume();
    energy.poll(1.0 / 30);
    EXPECT_EQ(energy.new_keys, 0);
}

TEST(InputHelperEnergy, CountsTheSameKeysAsTheEnergy) {
    // The helper counts every mapped key but the modifiers and the buttons: the energy's 45.
    std::vector<int> counted;
    for (int code : linux_keys_mapped()) {
        const int vk = linux_key_to_vk(code);
        if (vk != VK_CONTROL && vk != VK_SHIFT && vk != VK_LWIN && vk != VK_RWIN && vk != VK_LBUTTON &&
            vk != VK_RBUTTON)
            counted.push_back(vk);
    }
    std::sort(counted.begin(), counted.end());
    std::vector<int> keys(Energy::KEYS.begin(), Energy::KEYS.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(counted, keys);
}

}  // namespace

#endif

// Tcl's event loop running on PollNotifier: file handlers, timers and alerts from other threads,
// all without a helper thread. No display: plain Tcl events only.

#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "loop/poll_notifier.h"

#ifdef __linux__

namespace {

int thread_count() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Serves events until `done` or a deadline: a failing test must not hang the suite.
template <class Done>
bool serve_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Tcl_TimerToken guard = Tcl_CreateTimerHandler(5000, [](ClientData) {}, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) Tcl_DoOneEvent(0);
    Tcl_DeleteTimerHandler(guard);
    return done();
}

struct Calls {
    std::vector<int> masks;  // each call's ready mask
};

void record(ClientData data, int mask) { static_cast<Calls*>(data)->masks.push_back(mask); }

class PollNotifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before any other Tcl call of this process.
        threads_before = thread_count();
        installed = PollNotifier::install();
        Tcl_FindExecutable(nullptr);
    }

    void SetUp() override {
        ASSERT_TRUE(installed);
        ASSERT_EQ(pipe(fds), 0);
        // Nothing left over from another test.
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
    }

    void TearDown() override {
        Tcl_DeleteFileHandler(fds[0]);
        Tcl_DeleteFileHandler(fds[1]);
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }

    static inline int threads_before = 0;
    static inline bool installed = false;
    int fds[2] = {-1, -1};
};

TEST_F(PollNotifierTest, TclWaitsOnTheCallingThreadAlone) {
    bool fired = false;
    Tcl_CreateTimerHandler(1, [](ClientData d) { *static_cast<bool*>(d) = true; }, &fired);
    ASSERT_TRUE(serve_until([&] { return fired; }));
    EXPECT_TRUE(PollNotifier::running());
    EXPECT_EQ(thread_count(), threads_before);  // the stock notifier would have added its thread
}

TEST_F(PollNotifierTest, FileHandlersAreCalledWhenTheirFileIsReadyAndNotOtherwise) {
    Calls calls;
    Tcl_CreateFileHandler(fds[0], TCL_READABLE, record, &calls);
    while (Tcl_DoOneEvent(TCL_FILE_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_TRUE(calls.masks.empty()) << "called before anything was written";

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(serve_until([&] { return !calls.masks.empty(); }));
    EXPECT_EQ(calls.masks[0], TCL_READABLE);

    // Read: quiet again. Deleted: not called although data waits.
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    calls.masks.clear();
    while (Tcl_DoOneEvent(TCL_FILE_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_TRUE(calls.masks.empty());
    Tcl_DeleteFileHandler(fds[0]);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    while (Tcl_DoOneEvent(TCL_FILE_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_TRUE(calls.masks.empty());
}

TEST_F(PollNotifierTest, WritableAndHangUpAreReportedAsSelectWould) {
    Calls writer;
    Tcl_CreateFileHandler(fds[1], TCL_WRITABLE, record, &writer);
    ASSERT_TRUE(serve_until([&] { return !writer.masks.empty(); }));
    EXPECT_EQ(writer.masks[0], TCL_WRITABLE);
    Tcl_DeleteFileHandler(fds[1]);

    // The writing end closed: the reading end reads as readable (end of file).
    Calls reader;
    Tcl_CreateFileHandler(fds[0], TCL_READABLE, record, &reader);
    close(fds[1]);
    fds[1] = -1;
    ASSERT_TRUE(serve_until([&] { return !reader.masks.empty(); }));
    EXPECT_EQ(reader.masks[0], TCL_READABLE);
}

TEST_F(PollNotifierTest, AHandlerMayDeleteItselfAndAnotherWhileEventsAreQueued) {
    int pipe2[2];
    ASSERT_EQ(pipe(pipe2), 0);
    struct Pair {
        int self;
        int other;
        int calls = 0;
    };
    Pair a{fds[0], pipe2[0]};
    Pair b{pipe2[0], fds[0]};
    auto handler = [](ClientData d, int) {
        auto* p = static_cast<Pair*>(d);
        ++p->calls;
        Tcl_DeleteFileHandler(p->self);
        Tcl_DeleteFileHandler(p->other);
    };
    Tcl_CreateFileHandler(fds[0], TCL_READABLE, handler, &a);
    Tcl_CreateFileHandler(pipe2[0], TCL_READABLE, handler, &b);
    // Both ready in the same wait: two events queued, the first handler removes both.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_EQ(write(pipe2[1], "x", 1), 1);
    ASSERT_TRUE(serve_until([&] { return a.calls + b.calls > 0; }));
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_EQ(a.calls + b.calls, 1);
    close(pipe2[0]);
    close(pipe2[1]);
}

TEST_F(PollNotifierTest, TimersFireNoEarlierThanAsked) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point fired{};
    const auto start = Clock::now();
    Tcl_CreateTimerHandler(30, [](ClientData d) { *static_cast<Clock::time_point*>(d) = Clock::now(); }, &fired);
    ASSERT_TRUE(serve_until([&] { return fired != Clock::time_point{}; }));
    EXPECT_GE(fired - start, std::chrono::milliseconds(30));
}

struct WakeEvent {
    Tcl_Event header;
    std::atomic<bool>* served;
};

TEST_F(PollNotifierTest, AnotherThreadWakesTheWaitingLoop) {
    // The loop waits with no file and no timer of its own but the guard: only the alert wakes it.
    std::atomic<bool> served{false};
    const Tcl_ThreadId loop = Tcl_GetCurrentThread();
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto* ev = reinterpret_cast<WakeEvent*>(Tcl_Alloc(sizeof(WakeEvent)));
        ev->header.proc = [](Tcl_Event* e, int) {
            reinterpret_cast<WakeEvent*>(e)->served->store(true);
            return 1;
        };
        ev->header.nextPtr = nullptr;
        ev->served = &served;
        Tcl_ThreadQueueEvent(loop, &ev->header, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(loop);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = serve_until([&] { return served.load(); });
    other.join();
    EXPECT_TRUE(ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "woken only by the guard timer";
}

}  // namespace

#endif

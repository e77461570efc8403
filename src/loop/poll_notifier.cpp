#include "loop/poll_notifier.h"

#ifdef __linux__

#include <tcl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

struct Handler {
    int fd = -1;
    int mask = 0;   // TCL_READABLE | TCL_WRITABLE | TCL_EXCEPTION wanted
    int ready = 0;  // conditions seen and not yet served; non-zero while an event is queued
    Tcl_FileProc* proc = nullptr;
    ClientData data = nullptr;
};

// One per thread that runs an event loop.
struct ThreadState {
    std::vector<Handler> handlers;
    std::vector<pollfd> fds;  // reused between waits
    int wake_fd = -1;         // eventfd written by Tcl_AlertNotifier
};

// The event queued for a file that became ready; Tcl frees it after serving.
struct FileEvent {
    Tcl_Event header;
    int fd;
};

thread_local ThreadState* current = nullptr;
std::atomic<bool> started{false};

Handler* find(int fd) {
    if (!current) return nullptr;
    for (Handler& h : current->handlers)
        if (h.fd == fd) return &h;
    return nullptr;
}

ClientData init_notifier() {
    auto* state = new ThreadState;
    state->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    current = state;
    started = true;
    return state;
}

void finalize_notifier(ClientData data) {
    auto* state = static_cast<ThreadState*>(data);
    if (!state) return;
    if (state->wake_fd >= 0) close(state->wake_fd);
    if (current == state) current = nullptr;
    delete state;
}

void alert_notifier(ClientData data) {
    auto* state = static_cast<ThreadState*>(data);
    if (!state || state->wake_fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(state->wake_fd, &one, sizeof one);
}

// The wait gets its timeout directly; there is no interval timer to set.
void set_timer(const Tcl_Time*) {}

void service_mode_hook(int) {}

void create_file_handler(int fd, int mask, Tcl_FileProc* proc, ClientData data) {
    if (!current) return;
    if (Handler* h = find(fd)) {
        h->mask = mask;
        h->proc = proc;
        h->data = data;
        return;
    }
    current->handlers.push_back(Handler{fd, mask, 0, proc, data});
}

void delete_file_handler(int fd) {
    if (!current) return;
    auto& hs = current->handlers;
    for (auto it = hs.begin(); it != hs.end(); ++it) {
        if (it->fd == fd) {
            hs.erase(it);  // an event still queued for it finds no handler and is dropped
            return;
        }
    }
}

int serve_file_event(Tcl_Event* event, int flags) {
    if (!(flags & TCL_FILE_EVENTS)) return 0;  // not now: keep it queued
    Handler* h = find(reinterpret_cast<FileEvent*>(event)->fd);
    if (!h) return 1;
    const int mask = h->ready & h->mask;
    h->ready = 0;
    if (mask) {
        // The handler may add or remove handlers: call through copies.
        Tcl_FileProc* proc = h->proc;
        ClientData data = h->data;
        proc(data, mask);
    }
    return 1;
}

// Waits until a handler's file is ready, an alert arrives or `time` has passed (null: no limit),
// and queues one event per ready file. -1 when it would wait forever on nothing.
int wait_for_event(const Tcl_Time* time) {
    ThreadState* state = current;
    if (!state) return -1;
    if (!time && state->handlers.empty() && state->wake_fd < 0) return -1;

    auto& fds = state->fds;
    fds.clear();
    for (const Handler& h : state->handlers) {
        short events = 0;
        if (h.mask & TCL_READABLE) events |= POLLIN;
        if (h.mask & TCL_WRITABLE) events |= POLLOUT;
        if (h.mask & TCL_EXCEPTION) events |= POLLPRI;
        fds.push_back(pollfd{h.fd, events, 0});
    }
    if (state->wake_fd >= 0) fds.push_back(pollfd{state->wake_fd, POLLIN, 0});

    timespec limit{};
    if (time) {
        limit.tv_sec = time->sec;
        limit.tv_nsec = time->usec * 1000L;
    }
    const int n = ppoll(fds.data(), fds.size(), time ? &limit : nullptr, nullptr);
    if (n <= 0) return 0;  // timed out, or interrupted: Tcl looks at its queues and waits again

    // fds holds the handlers in their order, then the wake-up; nothing has run since the wait.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const pollfd& p = fds[i];
        if (!p.revents) continue;
        if (i == state->handlers.size()) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t r = read(state->wake_fd, &count, sizeof count);
            continue;
        }
        Handler* h = &state->handlers[i];
        int mask = 0;
        // As select() reports them: a hang-up or an error reads as readable and writable.
        if (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) mask |= TCL_READABLE;
        if (p.revents & (POLLOUT | POLLERR | POLLNVAL)) mask |= TCL_WRITABLE;
        if (p.revents & POLLPRI) mask |= TCL_EXCEPTION;
        mask &= h->mask;
        if (!mask) continue;
        if (h->ready == 0) {
            auto* event = reinterpret_cast<FileEvent*>(Tcl_Alloc(sizeof(FileEvent)));
            event->header.proc = serve_file_event;
            event->header.nextPtr = nullptr;
            event->fd = p.fd;
            Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
        }
        h->ready = mask;
    }
    return 0;
}

}  // namespace

bool PollNotifier::install() {
    Tcl_NotifierProcs procs{};
    procs.setTimerProc = set_timer;
    procs.waitForEventProc = wait_for_event;
    procs.createFileHandlerProc = create_file_handler;
    procs.deleteFileHandlerProc = delete_file_handler;
    procs.initNotifierProc = init_notifier;
    procs.finalizeNotifierProc = finalize_notifier;
    procs.alertNotifierProc = alert_notifier;
    procs.serviceModeHookProc = service_mode_hook;
    Tcl_SetNotifier(&procs);
    return true;
}

bool PollNotifier::running() { return started; }

#else

bool PollNotifier::install() { return false; }
bool PollNotifier::running() { return false; }

#endif

#pragma once
// A descriptor joined to the event loop the stage runs on (Tcl's file handlers, which
// PollNotifier waits on with the others): `ready` runs on the loop's thread whenever the
// descriptor is readable, or writable while writing is wanted, until stop() or the end of the
// watch. Needs the loop's notifier to be running. Unix only: on Windows it watches nothing.

#include <functional>

class FileWatch {
public:
    FileWatch(int fd, std::function<void()> ready);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Whether a writable descriptor wakes the loop too (only readable ones do at first).
    void want_writing(bool on);

    // Takes the descriptor out of the loop; `ready` runs no more. Safe from within `ready`.
    void stop();

private:
    static void _ready(void* self, int mask);

    int fd_;
    bool writing_ = false;
    bool watching_ = false;
    std::function<void()> ready_;
};

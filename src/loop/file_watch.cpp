/*
 * Registers a descriptor with Tcl under the object's own address, which Tcl hands back to _ready,
 * until stop() or destruction removes the handler.
 */
#include "loop/file_watch.h"

#include <tcl.h>

#include <utility>

#ifndef _WIN32

FileWatch::FileWatch(int fd, std::function<void()> ready) : fd_(fd), ready_(std::move(ready)) {
    // A negative descriptor leaves watching_ false, which turns want_writing() and stop() into
    // no-ops.
    if (fd_ < 0) return;
    Tcl_CreateFileHandler(fd_, TCL_READABLE, _ready, this);
    watching_ = true;
}

FileWatch::~FileWatch() { stop(); }

void FileWatch::want_writing(bool on) {
    if (!watching_ || on == writing_) return;
    writing_ = on;
    // A second registration replaces the first, so the mask must name TCL_READABLE again.
    Tcl_CreateFileHandler(fd_, TCL_READABLE | (on ? TCL_WRITABLE : 0), _ready, this);
}

void FileWatch::stop() {
    if (!watching_) return;
    watching_ = false;
    Tcl_DeleteFileHandler(fd_);
}

void FileWatch::_ready(void* self, int) {
    auto* watch = static_cast<FileWatch*>(self);
    if (watch->watching_) watch->ready_();
}

#else

FileWatch::FileWatch(int fd, std::function<void()> ready) : fd_(fd), ready_(std::move(ready)) {}
FileWatch::~FileWatch() = default;
void FileWatch::want_writing(bool) {}
void FileWatch::stop() {}
void FileWatch::_ready(void*, int) {}

#endif

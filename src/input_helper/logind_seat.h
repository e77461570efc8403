#pragma once
// Who is at the first seat, as logind records it (sd-login: files under /run/systemd, watched
// through inotify; no bus). The input helper serves its user only while that user is the seat's
// active one.

#include <sys/types.h>

#include <memory>

#include "platform/linux/input_helper.h"

class LogindSeat {
public:
    // Watches seat0 for the user `uid`; null when there is no logind (no record of seat0) or its
    // records cannot be watched.
    static std::unique_ptr<LogindSeat> open(uid_t uid);
    ~LogindSeat();
    LogindSeat(const LogindSeat&) = delete;
    LogindSeat& operator=(const LogindSeat&) = delete;

    // Whether `uid` is seat0's active user now. Compared whole: never matched by prefix.
    bool ours() const;
    // The watch that serve_input_helper follows: readable when logind rewrote its seat records.
    SeatWatch watch();

private:
    LogindSeat(uid_t uid, void* monitor) : uid_(uid), monitor_(monitor) {}

    uid_t uid_;
    void* monitor_;  // the sd_login_monitor
};

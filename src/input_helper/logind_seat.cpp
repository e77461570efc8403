#include "input_helper/logind_seat.h"

#include <cerrno>

#if __has_include(<systemd/sd-login.h>)
#include <systemd/sd-login.h>
#else
#include <elogind/sd-login.h>
#endif

namespace {
constexpr const char* SEAT = "seat0";
}  // namespace

std::unique_ptr<LogindSeat> LogindSeat::open(uid_t uid) {
    // Without a record of the seat there is no logind to ask: nobody is served. A seat with no
    // active session (-ENODATA and the like) is watched like any other.
    uid_t active = 0;
    const int known = sd_seat_get_active(SEAT, nullptr, &active);
    if (known == -ENXIO || known == -ENOENT) return nullptr;
    sd_login_monitor* monitor = nullptr;
    if (sd_login_monitor_new("seat", &monitor) < 0) return nullptr;
    return std::unique_ptr<LogindSeat>(new LogindSeat(uid, monitor));
}

LogindSeat::~LogindSeat() { sd_login_monitor_unref(static_cast<sd_login_monitor*>(monitor_)); }

bool LogindSeat::ours() const {
    uid_t active = 0;
    return sd_seat_get_active(SEAT, nullptr, &active) >= 0 && active == uid_;
}

SeatWatch LogindSeat::watch() {
    auto* monitor = static_cast<sd_login_monitor*>(monitor_);
    return SeatWatch{.fd = sd_login_monitor_get_fd(monitor),
                     .flush = [monitor] { sd_login_monitor_flush(monitor); },
                     .ours = [this] { return ours(); }};
}

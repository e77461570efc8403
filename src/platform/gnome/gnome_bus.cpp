/*
 * Talks to the session bus through sd-bus, or answers as if there were none when built without it.
 * One blocking call fetches the shell's version; the screen saver is followed by asynchronous
 * messages that reach Bus::heard only while process() runs, and go from there into the shared
 * ScreenSaverState. A null bus_ is the single mark of a closed connection, and each public method
 * tests it before touching sd-bus.
 */
#include "platform/gnome/gnome_bus.h"

#include <utility>

#ifdef HOP_HAVE_SD_BUS

#include <poll.h>

#ifdef HOP_SD_BUS_ELOGIND
#include <elogind/sd-bus.h>
#else
#include <systemd/sd-bus.h>
#endif

namespace {

constexpr const char* SAVER_NAME = "org.gnome.ScreenSaver";
constexpr const char* SAVER_PATH = "/org/gnome/ScreenSaver";
constexpr const char* SAVER_INTERFACE = "org.gnome.ScreenSaver";

// A call to `name` that starts no service for it: nothing of GNOME is launched on a bus without it.
sd_bus_message* call_to(sd_bus* bus, const char* name, const char* path, const char* interface, const char* method) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus, &m, name, path, interface, method) < 0) return nullptr;
    sd_bus_message_set_auto_start(m, 0);
    // The caller owns this reference and must unref it after sending.
    return m;
}

}  // namespace

struct GnomeBus::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* changed = nullptr;    // the match of ActiveChanged
    sd_bus_slot* get_active = nullptr; // GetActive, until answered

    // The slots go before the bus they are registered on; sd-bus accepts null in each of these
    // calls, so a partly filled Bus can be destroyed too.
    ~Bus() {
        sd_bus_slot_unref(get_active);
        sd_bus_slot_unref(changed);
        sd_bus_close(bus);  // closes the descriptor: nothing is left to wait on
        sd_bus_unref(bus);
    }

    // GetActive's reply and ActiveChanged's signal both carry one boolean; an error reply (no
    // such service) says nothing.
    static int heard(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* owner = static_cast<GnomeBus*>(self);
        // An int, not a bool: sd-bus stores a "b" as a whole int.
        int active = 0;
        if (sd_bus_message_is_method_error(m, nullptr) || sd_bus_message_read(m, "b", &active) < 0) return 0;
        if (owner->saver_) owner->saver_->heard(active != 0);
        return 0;
    }
};

std::unique_ptr<GnomeBus> GnomeBus::connect() {
    auto b = std::make_unique<Bus>();
    if (sd_bus_open_user(&b->bus) < 0) {
        b->bus = nullptr;
        return nullptr;
    }
    // The constructor is private, out of make_unique's reach.
    return std::unique_ptr<GnomeBus>(new GnomeBus(std::move(b)));
}

GnomeBus::GnomeBus(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
GnomeBus::~GnomeBus() = default;

std::optional<std::string> GnomeBus::shell_version() {
    if (!bus_) return std::nullopt;
    sd_bus_message* m =
        call_to(bus_->bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get");
    if (!m) return std::nullopt;
    std::optional<std::string> version;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_message_append(m, "ss", "org.gnome.Shell", "ShellVersion") >= 0 &&
        sd_bus_call(bus_->bus, m, CALL_TIMEOUT_US, &error, &reply) >= 0) {
        const char* text = nullptr;
        // The text points into the reply, so it is copied before the reply is released.
        if (sd_bus_message_read(reply, "v", "s", &text) >= 0 && text) version = text;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(m);
    if (!sd_bus_is_open(bus_->bus)) _close();
    return version;
}

void GnomeBus::follow_screen_saver(std::shared_ptr<ScreenSaverState> saver) {
    saver_ = std::move(saver);
    if (!bus_) return;
    // The match first: a change after the question is heard after its answer.
    sd_bus_match_signal_async(bus_->bus, &bus_->changed, SAVER_NAME, SAVER_PATH, SAVER_INTERFACE, "ActiveChanged",
                              Bus::heard, nullptr, this);
    // The pending call keeps its own reference to the message, so ours is dropped at once.
    if (sd_bus_message* m = call_to(bus_->bus, SAVER_NAME, SAVER_PATH, SAVER_INTERFACE, "GetActive")) {
        sd_bus_call_async(bus_->bus, &bus_->get_active, m, Bus::heard, this, 0);
        sd_bus_message_unref(m);
    }
}

bool GnomeBus::open() const { return bus_ != nullptr; }

int GnomeBus::fd() const { return bus_ ? sd_bus_get_fd(bus_->bus) : -1; }

bool GnomeBus::wants_writing() const {
    if (!bus_) return false;
    const int events = sd_bus_get_events(bus_->bus);
    // A failure is a negative errno whose bits could pass for POLLOUT: -107 & 4 is 4, hence the
    // test of the sign first.
    return events > 0 && (events & POLLOUT) != 0;
}

void GnomeBus::process() {
    if (!bus_) return;
    int r = 0;
    // Each step handles at most one message and returns 0 once nothing is left.
    while ((r = sd_bus_process(bus_->bus, nullptr)) > 0) {
    }
    if (r < 0 || sd_bus_is_open(bus_->bus) <= 0) _close();
}

void GnomeBus::_close() {
    // Dropping the bus first makes open() false; a saver that was on then reports a change at its
    // next take_change().
    bus_.reset();
    if (saver_) saver_->lost();
}

#else

// Complete though empty, since unique_ptr must be able to delete it.
struct GnomeBus::Bus {};

std::unique_ptr<GnomeBus> GnomeBus::connect() { return nullptr; }
GnomeBus::GnomeBus(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
GnomeBus::~GnomeBus() = default;
std::optional<std::string> GnomeBus::shell_version() { return std::nullopt; }
// Kept but never told anything here, so its state stays as the caller left it.
void GnomeBus::follow_screen_saver(std::shared_ptr<ScreenSaverState> saver) { saver_ = std::move(saver); }
bool GnomeBus::open() const { return false; }
int GnomeBus::fd() const { return -1; }
bool GnomeBus::wants_writing() const { return false; }
void GnomeBus::process() {}
void GnomeBus::_close() {}

#endif

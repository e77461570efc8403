#include "platform/linux/evdev.h"

#if defined(__linux__)

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/linux/linux_keys.h"

namespace {

// The whole text of a small sysfs file; empty when it cannot be read.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool digits_only(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A touch or a tool (pen, finger, ...) in contact or in range: BTN_DIGI up to the last tool.
bool contact_code(int code) { return code >= BTN_DIGI && code <= BTN_TOOL_QUADTAP; }

}  // namespace

bool sysfs_bit(std::string_view mask, int bit) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < mask.size()) {
        const std::size_t end = std::min(mask.find_first_of(" \n", at), mask.size());
        if (end > at) words.push_back(mask.substr(at, end - at));
        at = end + 1;
    }
    if (bit < 0 || words.empty()) return false;
    // Only the words after the first show the width; a lone word is read as 64 bits.
    const int width = words.size() > 1 ? static_cast<int>(words[1].size()) * 4 : 64;
    if (width <= 0 || width > 64) return false;
    const auto index = static_cast<std::size_t>(bit / width);
    if (index >= words.size()) return false;
    const std::string_view word = words[words.size() - 1 - index];
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (ec != std::errc() || end != word.data() + word.size()) return false;
    return ((value >> (bit % width)) & 1u) != 0;
}

EvdevCaps evdev_caps(std::string_view ev, std::string_view key, std::string_view rel, std::string_view abs) {
    EvdevCaps caps;
    const bool keys = sysfs_bit(ev, EV_KEY);
    if (keys)
        for (int code : linux_keys_mapped())
            if (code < BTN_MISC && sysfs_bit(key, code)) caps.keyboard = true;
    const bool moves = sysfs_bit(ev, EV_REL) && sysfs_bit(rel, REL_X) && sysfs_bit(rel, REL_Y);
    // Absolute X and Y alone are also what accelerometers and joysticks report: a pointer
    // has a contact (a touch, a pen) or a left button besides.
    const bool touches = sysfs_bit(ev, EV_ABS) && sysfs_bit(abs, ABS_X) && sysfs_bit(abs, ABS_Y) && keys &&
                         (sysfs_bit(key, BTN_TOUCH) || sysfs_bit(key, BTN_TOOL_PEN) || sysfs_bit(key, BTN_LEFT));
    caps.pointer = moves || touches;
    return caps;
}

std::string uevent_value(std::string_view uevent, std::string_view key) {
    std::size_t at = 0;
    while (at < uevent.size()) {
        const std::size_t end = std::min(uevent.find('\n', at), uevent.size());
        const std::string_view line = uevent.substr(at, end - at);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return {};
}

bool on_first_seat(std::string_view record) {
    // udev's record holds properties as lines "E:NAME=VALUE".
    const std::string seat = uevent_value(record, "E:ID_SEAT");
    return seat.empty() || seat == "seat0";
}

EvdevInput::EvdevInput(EvdevRoots where, std::chrono::milliseconds scan_every)
    : roots_(std::move(where)), scan_every_(scan_every) {}

EvdevInput::~EvdevInput() {
    for (EvdevDevice& d : devices_) _close(d);
}

int EvdevInput::scan() {
    // The entries now: name and inode, in name order.
    std::vector<std::pair<std::string, std::uint64_t>> now;
    if (DIR* dir = opendir(roots_.sysfs.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string_view name = e->d_name;
            if (!name.starts_with("event") || !digits_only(name.substr(5))) continue;
            struct stat st {};
            if (lstat((roots_.sysfs + "/" + e->d_name).c_str(), &st) == 0) now.emplace_back(name, st.st_ino);
        }
        closedir(dir);
    }
    std::sort(now.begin(), now.end());

    // Devices whose entry went away or stands for another device now are closed and dropped.
    std::erase_if(devices_, [&](EvdevDevice& d) {
        const bool kept = std::binary_search(now.begin(), now.end(), std::pair{d.entry, d.inode});
        if (!kept) _close(d);
        return !kept;
    });
    // A node that could not be opened yet is tried again: at a hot-plug the node is there a
    // moment before its group and mode let the user in.
    for (EvdevDevice& d : devices_)
        if (d.fd < 0 && !d.node.empty() && !d.failed) d.fd = _open(d.node);
    for (const auto& [name, inode] : now) {
        const bool known = std::any_of(devices_.begin(), devices_.end(),
                                       [&](const EvdevDevice& d) { return d.entry == name; });
        if (known) continue;
        EvdevDevice d;
        d.entry = name;
        d.inode = inode;
        const std::string base = roots_.sysfs + "/" + name + "/device/capabilities/";
        const EvdevCaps caps = evdev_caps(read_text(base + "ev"), read_text(base + "key"), read_text(base + "rel"),
                                          read_text(base + "abs"));
        d.keyboard = caps.keyboard;
        d.pointer = caps.pointer;
        const std::string uevent = read_text(roots_.sysfs + "/" + name + "/uevent");
        const std::string node = uevent_value(uevent, "DEVNAME");
        const std::string major = uevent_value(uevent, "MAJOR"), minor = uevent_value(uevent, "MINOR");
        const bool ours = !digits_only(major) || !digits_only(minor) ||
                          on_first_seat(read_text(roots_.udev + "/c" + major + ":" + minor));
        // Devices of other kinds or other seats, and nodes outside the device folder, are
        // remembered unopened.
        if ((d.keyboard || d.pointer) && ours && !node.empty() && node.find("..") == std::string::npos) {
            d.node = roots_.dev + "/" + node;
            d.fd = _open(d.node);
        }
        devices_.push_back(std::move(d));
    }
    std::sort(devices_.begin(), devices_.end(),
              [](const EvdevDevice& a, const EvdevDevice& b) { return a.entry < b.entry; });
    next_scan_ = std::chrono::steady_clock::now() + scan_every_;
    return open_count();
}

void EvdevInput::refresh() {
    if (std::chrono::steady_clock::now() >= next_scan_) scan();
    vk_down_.reset();
    for (EvdevDevice& d : devices_) {
        if (d.fd < 0) continue;
        _read(d);
        for (int code : d.down) vk_down_.set(static_cast<std::size_t>(_vk(code)));
    }
}

void EvdevInput::close_all() {
    for (EvdevDevice& d : devices_) _close(d);
    devices_.clear();
    vk_down_.reset();
    next_scan_ = {};
}

bool EvdevInput::is_key_down(int vk) const {
    return vk > 0 && vk < static_cast<int>(vk_down_.size()) && vk_down_.test(static_cast<std::size_t>(vk));
}

void EvdevInput::set_quit_key(int code) { quit_code_ = linux_keyboard_code(code) ? code : LINUX_KEY_Q; }

void EvdevInput::set_screen(int w, int h) {
    if (w < 1 || h < 1 || w > 65535 || h > 65535) return;
    screen_w_ = w;
    screen_h_ = h;
}

int EvdevInput::_vk(int code) const {
    if (code == quit_code_) return 'Q';
    if (code == LINUX_KEY_Q) return linux_key_to_vk(quit_code_);  // places swapped: counts stay right
    return linux_key_to_vk(code);
}

CursorPos EvdevInput::cursor() const {
    // Past the range of int the position wraps around: only differences are used.
    auto px = [](double v) { return static_cast<int>(static_cast<long long>(std::llround(v)) & 0xFFFFFFFF); };
    return {px(cursor_x_), px(cursor_y_)};
}

std::vector<int> EvdevInput::open_fds() const {
    std::vector<int> fds;
    for (const EvdevDevice& d : devices_)
        if (d.fd >= 0) fds.push_back(d.fd);
    return fds;
}

int EvdevInput::open_count() const { return static_cast<int>(open_fds().size()); }

void EvdevInput::_read(EvdevDevice& d) {
    constexpr std::size_t RECORD = sizeof(input_event);
    char buffer[(READ_RECORDS + 1) * RECORD];
    while (d.fd >= 0) {
        // A record cut short last time (a FIFO written piecemeal) is completed by this read.
        const std::size_t kept = d.partial.size();
        std::memcpy(buffer, d.partial.data(), kept);
        const std::size_t asked = READ_RECORDS * RECORD;
        const ssize_t got = ::read(d.fd, buffer + kept, asked);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // nothing queued
        // Unplugged or failing. A device never ends; a FIFO standing for one ends when its writer
        // goes, and would otherwise keep a poll() on it awake.
        if (got <= 0) {
            _close(d);
            d.failed = true;
            return;
        }
        const std::size_t total = kept + static_cast<std::size_t>(got);
        std::size_t at = 0;
        for (; at + RECORD <= total; at += RECORD) {
            input_event ev;
            std::memcpy(&ev, buffer + at, RECORD);
            _event(d, ev.type, ev.code, ev.value);
        }
        d.partial.assign(buffer + at, total - at);
        if (static_cast<std::size_t>(got) < asked) return;  // nothing more queued
    }
}

void EvdevInput::_event(EvdevDevice& d, int type, int code, int value) {
    if (type == EV_SYN && code == SYN_DROPPED) {
        // The device lost records: its keys count as up and its touch as ended, and what
        // follows is skipped up to the next report, after which its events count again.
        d.dropped = true;
        d.down.clear();
        d.abs_at[0].reset();
        d.abs_at[1].reset();
        return;
    }
    if (d.dropped) {
        if (type == EV_SYN && code == SYN_REPORT) d.dropped = false;
        return;
    }
    switch (type) {
        case EV_KEY: {
            if (value < 0 || value > 2) return;  // 0 release, 1 press, 2 repeat
            if (value == 0 && contact_code(code)) {
                d.abs_at[0].reset();  // the next touch starts afresh: no jump across the pad
                d.abs_at[1].reset();
            }
            const auto it = std::lower_bound(d.down.begin(), d.down.end(), code);
            const bool held = it != d.down.end() && *it == code;
            // A key stops being tracked only by its release: the quit key may have moved meanwhile.
            if (!held && linux_key_to_vk(code) == 0 && code != quit_code_) return;
            if (value != 0 && !held) d.down.insert(it, code);
            if (value == 0 && held) d.down.erase(it);
            return;
        }
        case EV_REL:
            if (code == REL_X) cursor_x_ += value;
            if (code == REL_Y) cursor_y_ += value;
            return;
        case EV_ABS:
            if (code == ABS_X || code == ABS_Y) _abs(d, code, value);
            return;
        default:
            return;
    }
}

void EvdevInput::_abs(EvdevDevice& d, int code, int value) {
    const std::size_t axis = code == ABS_X ? 0 : 1;
    if (!d.abs_seen[axis]) {
        d.abs_lo[axis] = d.abs_hi[axis] = value;
        d.abs_seen[axis] = true;
    }
    d.abs_lo[axis] = std::min(d.abs_lo[axis], value);
    d.abs_hi[axis] = std::max(d.abs_hi[axis], value);
    if (d.abs_at[axis]) {
        const double span = std::max(static_cast<double>(d.abs_hi[axis]) - d.abs_lo[axis], double{DEFAULT_ABS_SPAN});
        const int screen = axis == 0 ? screen_w_ : screen_h_;
        const double travel = (static_cast<double>(value) - *d.abs_at[axis]) * screen / span;
        (axis == 0 ? cursor_x_ : cursor_y_) += travel;
    }
    d.abs_at[axis] = value;
}

int EvdevInput::_open(const std::string& node) {
    return ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

void EvdevInput::_close(EvdevDevice& d) {
    if (d.fd >= 0) ::close(d.fd);
    d.fd = -1;
    d.down.clear();
    d.partial.clear();
    d.abs_at[0].reset();
    d.abs_at[1].reset();
}

void add_evdev_input(InputServices& into, std::shared_ptr<EvdevInput> input) {
    into.refresh = [input] { input->refresh(); };
    into.get_cursor_pos = [input] { return input->cursor(); };
    into.is_key_down = [input](int vk) { return input->is_key_down(vk); };
    into.set_quit_key = [input](int code) { input->set_quit_key(code); };
}

#endif

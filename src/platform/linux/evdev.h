#pragma once
// Global input from the kernel's event devices (/dev/input/event*): the one source on Linux
// that sees the pointer, the buttons and the keys whatever window has them, Wayland sessions
// included. Devices are found and told apart through sysfs; each refresh() reads the records
// already queued on every open device with plain non-blocking read() calls. No ioctl is made,
// no device is grabbed and nothing is written to one. Of what is read only the state of the
// mapped keys (linux_keys.h) and a virtual cursor are kept.

#if defined(__linux__)

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/linux/linux_keys.h"

// Where the device tree lives; tests point both at a fake one.
struct EvdevRoots {
    std::string sysfs = "/sys/class/input";  // holds one entry eventN per device
    std::string dev = "/dev";                // DEVNAME of a device's uevent is relative to it
    std::string udev = "/run/udev/data";     // udev's record of each device, c<MAJOR>:<MINOR>
};

// What a device can report, from the bit masks of its sysfs `capabilities` folder.
struct EvdevCaps {
    bool keyboard = false;  // reports at least one mapped key other than the mouse buttons
    bool pointer = false;   // relative X and Y, or absolute X and Y
};

// Bit `bit` of a sysfs bit mask: hex words separated by spaces, most significant first, each
// word as wide as the kernel's long (the words after the first are printed at full width).
bool sysfs_bit(std::string_view mask, int bit);

// A device's kind from the texts of its capabilities files `ev`, `key`, `rel` and `abs`.
EvdevCaps evdev_caps(std::string_view ev, std::string_view key, std::string_view rel, std::string_view abs);

// The value of `key` in a text of KEY=VALUE lines, a uevent file's (DEVNAME: "input/event3") or
// udev's record (E:ID_SEAT: "seat0"); the first line's that has it; empty when none has.
std::string uevent_value(std::string_view uevent, std::string_view key);

// Whether a device whose udev record reads `record` belongs to the first seat: its ID_SEAT is
// absent, empty or "seat0". An empty record (none at all) counts as the first seat's.
bool on_first_seat(std::string_view record);

// One open device: its descriptor and what has been read from it.
struct EvdevDevice {
    std::string entry;        // sysfs entry name, "event3"
    std::uint64_t inode = 0;  // of the sysfs entry: a new device under an old name has another
    std::string node;         // path of its device node; empty: a device of no interest
    int fd = -1;              // -1: not open (yet)
    bool failed = false;      // a read failed: it stays closed while its entry stays
    bool keyboard = false, pointer = false;
    std::vector<int> down;            // mapped Linux codes (and the quit key's) held down, ascending
    bool dropped = false;             // records were lost: events are skipped up to the next report
    std::optional<int> abs_at[2];     // last absolute X, Y of the current touch, device units
    int abs_lo[2] = {0, 0}, abs_hi[2] = {0, 0};  // least and greatest X, Y seen, device units
    bool abs_seen[2] = {false, false};
    std::string partial;              // the start of a record whose rest has not arrived yet
};

// The reader over one device tree: refresh() reads the devices, the rest answers what it read.
class EvdevInput {
public:
    // Absolute devices report no range without an ioctl: their travel is scaled so that this
    // many units, or the span seen so far when wider, cross the screen.
    static constexpr int DEFAULT_ABS_SPAN = 4096;  // device units
    static constexpr int READ_RECORDS = 64;        // records asked of one read() call
    static constexpr std::chrono::milliseconds SCAN_EVERY{2000};

    // Reads the tree at `where`, looking at its device list again every `scan_every`.
    explicit EvdevInput(EvdevRoots where = {}, std::chrono::milliseconds scan_every = SCAN_EVERY);
    ~EvdevInput();
    EvdevInput(const EvdevInput&) = delete;
    EvdevInput& operator=(const EvdevInput&) = delete;

    // Follows the sysfs entries now: opens keyboards and pointers of the first seat that appeared
    // (or whose node could not be opened before), closes devices that vanished or changed.
    // Answers how many devices are open.
    int scan();
    // Reads what is queued on every open device, after a scan when one is due.
    void refresh();
    // Closes every device and forgets them: nothing is held, and the next scan opens each afresh.
    void close_all();
    // Whether any open device holds a key or button that maps to `vk`.
    bool is_key_down(int vk) const;
    // The key labelled Q is at `code` (a keyboard key's code; anything else leaves the US Q's
    // place): it answers 'Q', and the key at the US Q's place answers what `code`'s place did.
    void set_quit_key(int code);
    int quit_key() const { return quit_code_; }
    // The screen that absolute travel is scaled to, px; sizes outside 1..65535 change nothing.
    void set_screen(int w, int h);
    CursorPos cursor() const;
    int open_count() const;
    // The descriptors of the open devices, in sysfs order: what a wait for records watches.
    std::vector<int> open_fds() const;
    std::chrono::milliseconds scan_every() const { return scan_every_; }

private:
    static int _open(const std::string& node);
    void _read(EvdevDevice& d);
    void _event(EvdevDevice& d, int type, int code, int value);
    void _abs(EvdevDevice& d, int code, int value);
    void _close(EvdevDevice& d);
    int _vk(int code) const;  // the Windows code a held key answers, after the quit key's swap

    EvdevRoots roots_;
    std::chrono::milliseconds scan_every_;  // the device list is looked at again this often
    int screen_w_ = 1920, screen_h_ = 1080;  // px, the scale of absolute travel
    std::vector<EvdevDevice> devices_;       // every entry seen (open, failed or unopened), in sysfs order
    double cursor_x_ = 0, cursor_y_ = 0;     // virtual cursor, px: the sum of all travel
    std::chrono::steady_clock::time_point next_scan_{};
    std::bitset<256> vk_down_;  // Windows codes held on any open device, after the last read
    int quit_code_ = LINUX_KEY_Q;  // Linux code of the key labelled Q
};

// The event-device variant's input operations (refresh, cursor, keys) on `into`, served by
// `input`.
void add_evdev_input(InputServices& into, std::shared_ptr<EvdevInput> input);

#endif

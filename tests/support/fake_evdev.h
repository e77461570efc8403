#pragma once
// Test support: a fake tree of kernel event devices. A sysfs folder holds one entry eventN per
// device (capabilities, name, uevent) and a device folder holds input/eventN as a FIFO, which
// a reader reads exactly as it reads a real device; the test writes `input_event` records in.

#if defined(__linux__)

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A sysfs bit mask with the given bits set, printed as the kernel prints it on a 64-bit machine.
inline std::string sysfs_mask(const std::vector<int>& bits) {
    std::vector<unsigned long long> words(1, 0);
    for (int bit : bits) {
        const auto word = static_cast<std::size_t>(bit / 64);
        if (words.size() <= word) words.resize(word + 1, 0);
        words[word] |= 1ull << (bit % 64);
    }
    std::string text;
    char part[20];
    for (std::size_t i = words.size(); i-- > 0;) {
        std::snprintf(part, sizeof part, i + 1 == words.size() ? "%llx" : "%016llx", words[i]);
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text + "\n";
}

// What a fake device says it can report.
struct FakeCaps {
    std::string ev, key, rel, abs;
};

inline FakeCaps keyboard_caps() {
    std::vector<int> keys;
    for (int k = KEY_ESC; k <= KEY_KPDOT; ++k) keys.push_back(k);  // the main block and keypad
    keys.insert(keys.end(), {KEY_RIGHTCTRL, KEY_LEFTMETA, KEY_RIGHTMETA});
    return {sysfs_mask({EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP}), sysfs_mask(keys), "0\n", "0\n"};
}
inline FakeCaps mouse_caps() {
    return {sysfs_mask({EV_SYN, EV_KEY, EV_REL, EV_MSC}), sysfs_mask({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}),
            sysfs_mask({REL_X, REL_Y, REL_WHEEL}), "0\n"};
}
inline FakeCaps touchpad_caps() {
    return {sysfs_mask({EV_SYN, EV_KEY, EV_ABS}),
            sysfs_mask({BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP}), "0\n",
            sysfs_mask({ABS_X, ABS_Y, ABS_PRESSURE, ABS_MT_SLOT, ABS_MT_POSITION_X, ABS_MT_POSITION_Y})};
}
inline FakeCaps power_button_caps() {
    return {sysfs_mask({EV_SYN, EV_KEY}), sysfs_mask({KEY_POWER}), "0\n", "0\n"};
}

class FakeEvdev {
public:
    std::string sysfs;  // the folder of eventN entries
    std::string dev;    // the folder above input/

    // Makes both folders (and dev/input) when missing.
    FakeEvdev(std::string sysfs_dir, std::string dev_dir) : sysfs(std::move(sysfs_dir)), dev(std::move(dev_dir)) {
        std::filesystem::create_directories(sysfs);
        std::filesystem::create_directories(dev + "/input");
    }
    ~FakeEvdev() {
        for (auto& [name, fd] : writers_) close(fd);
    }
    FakeEvdev(const FakeEvdev&) = delete;
    FakeEvdev& operator=(const FakeEvdev&) = delete;

    // Adds eventN with its sysfs entry and FIFO, readable by everyone. `node` overrides the
    // DEVNAME of its uevent; an empty `fifo` leaves the node out.
    void add(const std::string& name, const FakeCaps& caps, const std::string& node = "", bool fifo = true) {
        namespace fs = std::filesystem;
        const std::string entry = sysfs + "/" + name;
        fs::create_directories(entry + "/device/capabilities");
        put(entry + "/device/capabilities/ev", caps.ev);
        put(entry + "/device/capabilities/key", caps.key);
        put(entry + "/device/capabilities/rel", caps.rel);
        put(entry + "/device/capabilities/abs", caps.abs);
        put(entry + "/device/name", "fake " + name + "\n");
        put(entry + "/uevent", "MAJOR=13\nMINOR=" + std::to_string(minor(name)) +
                                   "\nDEVNAME=" + (node.empty() ? "input/" + name : node) + "\n");
        if (!fifo) return;
        const std::string path = dev + "/input/" + name;
        mkfifo(path.c_str(), 0644);
        chmod(path.c_str(), 0644);
        // Read and write: opening never waits for a reader, and the FIFO stays open.
        writers_[name] = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    // Puts device `name` on `seat` in udev's records under `udev_dir` (EvdevRoots::udev).
    void seat(const std::string& udev_dir, const std::string& name, const std::string& seat) {
        std::filesystem::create_directories(udev_dir);
        put(udev_dir + "/c13:" + std::to_string(minor(name)), "I:1\nE:ID_INPUT=1\nE:ID_SEAT=" + seat + "\nG:seat\n");
    }
    // The minor device number of eventN, as the kernel gives it: 64 + N.
    static int minor(const std::string& name) { return 64 + std::atoi(name.c_str() + 5); }
    // Writes raw bytes to a device's FIFO; answers whether all went in.
    bool raw(const std::string& name, const void* data, std::size_t size) {
        auto it = writers_.find(name);
        return it != writers_.end() && ::write(it->second, data, size) == static_cast<ssize_t>(size);
    }

    // Writes one record.
    bool event(const std::string& name, int type, int code, int value) {
        input_event ev{};
        ev.type = static_cast<decltype(ev.type)>(type);
        ev.code = static_cast<decltype(ev.code)>(code);
        ev.value = value;
        return raw(name, &ev, sizeof ev);
    }
    // Writes one record and the report that closes its frame.
    bool report(const std::string& name, int type, int code, int value) {
        return event(name, type, code, value) && event(name, EV_SYN, SYN_REPORT, 0);
    }

    // Writes key records (code, value), each closing its frame.
    bool keys(const std::string& name, const std::vector<std::pair<int, int>>& presses) {
        bool ok = true;
        for (const auto& [code, value] : presses) ok = report(name, EV_KEY, code, value) && ok;
        return ok;
    }

    // The device goes away: its entry and node are removed and its FIFO closed.
    void unplug(const std::string& name) {
        std::filesystem::remove_all(sysfs + "/" + name);
        std::filesystem::remove(dev + "/input/" + name);
        auto it = writers_.find(name);
        if (it != writers_.end()) {
            close(it->second);
            writers_.erase(it);
        }
    }

    static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

private:
    std::map<std::string, int> writers_;
};

// A command line that runs `argv` in a private mount namespace (root only) where this tree
// stands at /sys/class/input and /dev/input, and the folder `run_systemd` (when given) at
// /run/systemd (see fake-input-namespace beside this file).
inline std::vector<std::string> in_fake_input_namespace(const FakeEvdev& tree, std::vector<std::string> argv,
                                                        const std::string& run_systemd = "") {
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "fake-input-namespace").string();
    std::vector<std::string> line = {script};
    if (!run_systemd.empty()) line.insert(line.end(), {"--run-systemd", run_systemd});
    line.insert(line.end(), {tree.sysfs, tree.dev});
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}
}  // namespace testsupport

#endif

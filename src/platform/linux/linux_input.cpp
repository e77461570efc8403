/*
 * Lists the places an input helper may be, then picks what feeds a Wayland session's input.
 * choose_linux_input hands each path it is given to HelperClient::start and stops at the first
 * that answers; failing all, it opens the devices in this process. p is written only once a source
 * works, so a false return leaves it as it was.
 */
#include "platform/linux/linux_input.h"

#if defined(__linux__)

#include <unistd.h>

#include <memory>
#include <ostream>
#include <utility>

#include "platform/linux/input_helper.h"

#ifndef HOP_INSTALLED_HELPER
#define HOP_INSTALLED_HELPER "/usr/libexec/hoplarkette/hoplarkette-input"
#endif

namespace {
constexpr const char* PACKAGE_HELPER = "/usr/libexec/hoplarkette/hoplarkette-input";  // the Debian package's
}  // namespace

std::vector<std::string> input_helper_paths() {
    std::vector<std::string> paths;
    // Found from the program's own file, as the kernel names it, never from argv[0] or PATH.
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    // readlink cuts a long path silently, so a result filling all 4096 bytes may be truncated and
    // is dropped.
    if (n > 0 && static_cast<std::size_t>(n) < self.size()) {
        self.resize(static_cast<std::size_t>(n));
        const std::size_t slash = self.rfind('/');
        if (slash != std::string::npos) {
            const std::string folder = self.substr(0, slash + 1);
            paths.push_back(folder + "hoplarkette-input");                             // a build folder
            paths.push_back(folder + "../libexec/hoplarkette/hoplarkette-input");     // an installed tree
        }
    }
    paths.emplace_back(HOP_INSTALLED_HELPER);
    // Without a build override both texts are equal, and a failing helper would be tried twice.
    if (paths.back() != PACKAGE_HELPER) paths.emplace_back(PACKAGE_HELPER);
    return paths;
}

bool choose_linux_input(InputServices& p, const DesktopServices& desktops, const char* wayland_display,
                        const LinuxInputWays& ways, std::ostream& err, std::string_view otherwise) {
    if (wayland_display == nullptr || *wayland_display == '\0') return false;
    const Desktop desktop = desktops.read();
    HelperAsk ask;
    // An empty monitor leaves 0 by 0, which set_screen ignores: the reader keeps its 1920 by 1080
    // scale.
    if (!desktop.monitor.empty()) {
        ask.screen_w = desktop.monitor.width;
        ask.screen_h = desktop.monitor.height;
    }
    for (const std::string& path : ways.helpers) {
        if (std::unique_ptr<HelperClient> helper = HelperClient::start(path, ask)) {
            // The operations set on p share ownership of the client, keeping its pipes open.
            add_helper_input(p, std::move(helper));
            return true;
        }
    }
    auto input = std::make_shared<EvdevInput>(ways.roots);
    input->set_screen(ask.screen_w, ask.screen_h);
    if (input->scan() == 0) {
        err << "hoplarkette: cannot read the input devices (" << ways.roots.dev << "/input): " << otherwise
            << "; install the hoplarkette package (or run sudo make install) so that its input helper reads"
               " them, or join the 'input' group\n";
        return false;
    }
    input->refresh();
    add_evdev_input(p, std::move(input));
    return true;
}

#endif

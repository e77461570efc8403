#include "platform/gnome/gnome.h"

#include <charconv>
#include <utility>

namespace {

constexpr int OVERLAY_MAJOR = 44;  // the first release that keeps an Xwayland input shape: 44.2
constexpr int OVERLAY_MINOR = 2;

bool all_of(std::string_view s, char lo, char hi) {
    for (char c : s)
        if (c < lo || c > hi) return false;
    return !s.empty();
}

// The number `s` when it is one (decimal digits only, no sign, no overflow).
bool number(std::string_view s, int& out) {
    if (!all_of(s, '0', '9')) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

GnomeDock dock_for_shell(std::string_view version) {
    const std::size_t dot = version.find('.');
    const std::string_view major_text = version.substr(0, dot);
    std::string_view minor_text = dot == std::string_view::npos ? "0" : version.substr(dot + 1);
    minor_text = minor_text.substr(0, minor_text.find('.'));
    int major = 0, minor = 0;
    if (!number(major_text, major)) return GnomeDock::band;
    if (all_of(minor_text, 'a', 'z')) {
        // A pre-release comes before its major's .0: 45.beta is later than 44.2, 44.rc is not.
        return major > OVERLAY_MAJOR ? GnomeDock::overlay : GnomeDock::band;
    }
    if (!number(minor_text, minor)) return GnomeDock::band;
    const bool later = major > OVERLAY_MAJOR || (major == OVERLAY_MAJOR && minor >= OVERLAY_MINOR);
    return later ? GnomeDock::overlay : GnomeDock::band;
}

void ScreenSaverState::heard(bool active) { on_ = active; }

bool ScreenSaverState::take_change() { return std::exchange(told_, on_) != on_; }

DesktopServices with_screen_saver(DesktopServices desktop, std::shared_ptr<ScreenSaverState> saver) {
    DesktopServices out = desktop;
    out.changed = [changed = std::move(desktop.changed), saver] {
        const bool desk = changed();  // each is asked: both forget what they have told
        const bool screen = saver->take_change();
        return desk || screen;
    };
    out.unseen = [unseen = std::move(desktop.unseen), saver] { return saver->on() || unseen(); };
    return out;
}

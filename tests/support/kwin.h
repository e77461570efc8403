#pragma once
// Test support: a private headless KWin as root, on a session bus of its own, with a home and
// configuration of its own so that no user's settings are read or written. Reads the outputs in
// device px, moves and clicks a pointer through KWin's fake-input protocol and sets the outputs'
// scales through its output configuration, as a client KWin trusts with both.
//
// The pictures come from KWin's screenshot interface on that bus, which KWin offers only while it
// composes with OpenGL. Its virtual backend (one framebuffer per output) does so on the software
// rasteriser in KWin 5.27, but from KWin 6 on only with a DRM render node (/dev/dri/renderD*):
// without one it composes with QPainter and offers no screenshots. There KWin runs nested
// instead, on its X11 windowed backend on a private Xvfb, one X window per output, and an output's
// picture is its window's contents as the X server keeps them (Composite, the windows redirected
// off the screen); the X server's pointer stays outside every window.

#include <memory>
#include <string>
#include <vector>

#include "support/private_bus.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

namespace testsupport {

class KWin {
public:
    static constexpr const char* WAYLAND_DISPLAY = "hop-kwin-0";

    // `outputs` outputs side by side, each `width` x `height` device px at `scale` device px per
    // logical px (KWin itself is given the logical size). Waits until a screenshot comes at that
    // size; `error` says what failed.
    KWin(int width, int height, double scale, int outputs = 1);
    ~KWin();
    KWin(const KWin&) = delete;
    KWin& operator=(const KWin&) = delete;

    bool ok() const { return error.empty(); }
    std::string error;

    int width = 0, height = 0;  // device px, each output
    double scale = 1.0;         // device px per logical px
    bool nested = false;        // on the X11 windowed backend (see above), not the virtual one
    std::string dir;            // private folder: the binary's copy, home, runtime directory, bus
    std::string runtime_dir;    // XDG_RUNTIME_DIR of the session

    // What a program of the session needs: the Wayland display, the runtime directory, the
    // session bus and a home; no X display.
    std::vector<std::string> session_env() const;
    std::unique_ptr<Child> start(const std::vector<std::string>& argv) const;

    // The whole output in device px, as KWin composes it; empty on failure.
    Shot screenshot() const;
    // The same of the `index`-th output (in the order KWin announces them).
    Shot screenshot(int index) const;
    // Writes the last screenshot to `path` as PNG (its folder made when missing).
    void keep_last_shot(const std::string& path) const;

    // Whether the pointer can be driven: the fake-input protocol was built in and KWin let this
    // process use it. When it was built in but refused, `pointer_error` says why.
    bool has_pointer() const { return pointer_ != nullptr; }
    std::string pointer_error;
    // Moves the pointer onto device px (x, y) of the output.
    bool move(int x, int y);
    // Moves it there, then presses and releases the left button.
    bool click(int x, int y);

    // Whether the output's scale can be set while KWin runs: its output configuration protocol
    // was built in.
    static bool can_rescale();
    // Sets the output's scale (its device size stays), as the display settings would; false,
    // with `why`, when KWin refused or could not be asked.
    bool set_scale(double s, std::string* why);
    // Enables or disables the `index`-th output (in the order KWin announces them) and gives it
    // scale `s` (ignored when disabling); false, with `why`, when KWin refused or could not be asked.
    bool set_output(int index, bool enabled, double s, std::string* why);

    // KWin's standard error so far, for messages.
    std::string log() const;

private:
    bool _trust_this_program(std::string* why) const;
    // Starts kwin_wayland with the backend's arguments; false, with `error`, when it did not come up.
    bool _launch(const std::vector<std::string>& backend, int outputs);
    void _stop();
    // KWin's compositing ("gl2", "gles", "qpainter", ...); empty while it has none or cannot say.
    std::string _compositing() const;
    bool _start_host();
    Shot _read_window(int index) const;
    bool _connect_pointer(std::string* why);
    Shot _capture(const char* method, _GVariant* arguments) const;

    struct Pointer;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<Child> kwin_;
    std::unique_ptr<Pointer> pointer_;
    std::string binary_;                  // the copy of kwin_wayland that runs
    std::unique_ptr<Xvfb> host_;          // nested: the X server KWin's windows live on
    _XDisplay* host_x_ = nullptr;         // nested: keeps them redirected, reads them
    mutable Shot last_;
};

}  // namespace testsupport

#pragma once
// The display connection the desktop operations share (x11_desktop): it closes with the last of
// them. Each part of the desktop takes it by reference and interns the atoms it needs on it.

#ifdef HOP_HAVE_X11

#include <X11/Xlib.h>

#include <array>
#include <cstddef>
#include <vector>

#include "platform/desktop.h"

namespace x11 {

class Connection {
public:
    Display* const display;
    const Window root;

    explicit Connection(Display* d) : display(d), root(DefaultRootWindow(d)) {}
    ~Connection() { XCloseDisplay(display); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Whether the X server is Xwayland, whose compositor does what an X server does elsewhere
    // (scaling, blanking).
    bool xwayland() const;

    // The atoms of `names`, in their order, interned in one round trip.
    template <std::size_t N>
    std::array<Atom, N> atoms(const std::array<const char*, N>& names) const {
        std::array<Atom, N> found{};
        _intern(names.data(), N, found.data());
        return found;
    }

    // The 32-bit values of a window property of `type`; empty when it is absent or of another kind.
    std::vector<long> property(Window window, Atom name, Atom type) const;

    // The root window's size (root px).
    ScreenRect screen() const;

private:
    void _intern(const char* const* names, std::size_t count, Atom* found) const;
};

}  // namespace x11

#endif

#pragma once
// Turns the user's activity anywhere on the desktop into the energy level e in [0, 1]:
// cursor travel, keys newly pressed and mouse-button presses add to a raw store that drains
// at a fixed rate; e is that store after first-order smoothing, divided by the full scale.

#include <array>
#include <bitset>

#include "platform/input.h"

struct Energy {
    // The 45 polled keys, in the order they are asked: letters, main-block digits, space,
    // Enter, Backspace, Tab, then plus, comma, minus, full stop and slash.
    static const std::array<int, 45> KEYS;

    double val = 0.0;     // raw energy, 0 .. max_v after every poll
    double max_v = 100.0; // full scale of val
    double decay = 5.0;   // drain of val per second
    double _smooth = 0.0; // val after smoothing, 0 .. max_v
    int _prev_mx = 0;     // cursor at the previous poll, screen px
    int _prev_my = 0;
    std::bitset<256> _prev_keys;  // polled keys down at the previous poll
    bool _prev_lmb = false;
    bool _prev_rmb = false;
    int new_keys = 0;          // polled keys that went down at the latest poll
    bool clicked = false;      // a mouse button went down at the latest poll
    double mouse_speed = 0.0;  // cursor travel at the latest poll, logical px per frame (not per second)

    // Reads the cursor once; the first poll compares against this state.
    explicit Energy(InputServices& input);

    // dt: seconds since the previous poll, at most 0.1. A negative or non-finite dt (a clock
    // set back) is treated as 0.
    void poll(double dt);

    // Takes the input of this instant as the previous poll's, so the next poll counts only
    // what happens after it (the show coming back after it stepped aside).
    void resume();

    // The cursor crosses a screen of `s` device px per logical px (platform/scale.h), 1 until
    // told: the polls count its travel in logical px.
    void set_scale(double s) { scale_ = s; }

    // The energy level, 0 .. 1.
    double e() const { return _smooth / max_v; }

private:
    std::bitset<256> _keys_down() const;  // the polled keys down now, after a refresh

    InputServices* input_;
    double scale_ = 1.0;  // device px per logical px of the screen the cursor crosses
};

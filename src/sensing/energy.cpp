/*
 * Turns cursor travel, new key presses and mouse clicks into an energy level that drains with
 * time. Each poll() compares the input with what the last one saw, adds to `val`, drains and
 * clamps it, then lets `_smooth` follow. resume() takes the present input as the new starting
 * point after a pause and leaves the level as it was.
 */
#include "sensing/energy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double DEAD_ZONE = 2.0;        // px per poll: slower travel adds nothing
constexpr double CURSOR_GAIN = 0.15;     // per px of travel, at 30 polls per second
constexpr double KEY_GAIN = 5.0;         // per new key
constexpr double BUTTON_GAIN = 15.0;     // per button press
constexpr double SMOOTH_RATE = 5.0;      // per second: fraction of the gap closed per poll is min(1, 5 dt)

constexpr std::array<int, 45> make_keys() {
    std::array<int, 45> keys{};
    std::size_t n = 0;
    for (int vk = 'A'; vk <= 'Z'; ++vk) keys[n++] = vk;
    for (int vk = '0'; vk <= '9'; ++vk) keys[n++] = vk;
    for (int vk : {VK_SPACE, VK_RETURN, VK_BACK, VK_TAB}) keys[n++] = vk;
    // These five codes follow one another; with 26 letters, 10 digits and the four above they fill
    // the 45 places exactly, so another key needs a larger array.
    for (int vk = VK_OEM_PLUS; vk <= VK_OEM_2; ++vk) keys[n++] = vk;
    return keys;
}

}  // namespace

const std::array<int, 45> Energy::KEYS = make_keys();

// Only a pointer is kept, so `input` must outlive this object. Reading the cursor here keeps the
// first poll from counting its position as travel.
Energy::Energy(InputServices& input) : input_(&input) {
    input_->refresh();
    CursorPos p = input_->get_cursor_pos();
    _prev_mx = p.x;
    _prev_my = p.y;
}

void Energy::poll(double dt) {
    // With `dt` at 0 travel, drain and smoothing stand still, but keys and clicks still count.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    new_keys = 0;
    clicked = false;
    input_->refresh();

    CursorPos p = input_->get_cursor_pos();
    double dx = static_cast<double>(p.x) - _prev_mx;
    double dy = static_cast<double>(p.y) - _prev_my;
    mouse_speed = std::sqrt(dx * dx + dy * dy) / scale_;
    _prev_mx = p.x;
    _prev_my = p.y;
    // `dt * 30` is 1 at 30 polls per second, so 20 px of travel then adds 3.
    if (mouse_speed > DEAD_ZONE) val += mouse_speed * CURSOR_GAIN * dt * 30;

    if (input_->take_new_keys) {
        new_keys = input_->take_new_keys();
    } else {
        const std::bitset<256> keys = _keys_down();
        // Down now but not at the last poll, so a held key counts once.
        new_keys = static_cast<int>((keys & ~_prev_keys).count());
        _prev_keys = keys;
    }
    val += KEY_GAIN * new_keys;

    bool lmb = input_->is_key_down(VK_LBUTTON);
    bool rmb = input_->is_key_down(VK_RBUTTON);
    if (lmb && !_prev_lmb) {
        val += BUTTON_GAIN;
        clicked = true;
    }
    if (rmb && !_prev_rmb) {
        val += BUTTON_GAIN;
        clicked = true;
    }
    _prev_lmb = lmb;
    _prev_rmb = rmb;

    // Gains above `max_v` are lost rather than saved up.
    val = std::clamp(val - decay * dt, 0.0, max_v);
    // A `dt` of 0.1 closes half the gap; from 0.2 on the min() stops at the whole gap, so it
    // cannot overshoot.
    _smooth += (val - _smooth) * std::min(1.0, SMOOTH_RATE * dt);
}

void Energy::resume() {
    input_->refresh();
    const CursorPos p = input_->get_cursor_pos();
    _prev_mx = p.x;
    _prev_my = p.y;
    if (input_->take_new_keys)
        input_->take_new_keys();  // keys pressed while away are not news
    else
        _prev_keys = _keys_down();
    // A button still held on return is thus not taken for a new click.
    _prev_lmb = input_->is_key_down(VK_LBUTTON);
    _prev_rmb = input_->is_key_down(VK_RBUTTON);
}

std::bitset<256> Energy::_keys_down() const {
    std::bitset<256> keys;
    for (int vk : KEYS)
        if (input_->is_key_down(vk)) keys.set(static_cast<std::size_t>(vk));
    return keys;
}

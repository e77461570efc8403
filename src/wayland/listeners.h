/*
 * Builds listener tables from the few handlers a caller cares about; lambdas without captures,
 * which convert to plain function pointers, fill the other entries named here. libwayland keeps
 * the address of a table and does not copy it, so the result must be stored where it outlives the
 * objects it is added to. Handlers reach their own state through the data pointer given along with
 * the table.
 */
#pragma once
// Listeners of the core protocol's pointer, keyboard, seat and output with every event the stage
// and its test client ignore filled in as doing nothing (libwayland calls every entry of a
// listener).

#ifdef HOP_HAVE_WAYLAND

#include <wayland-client.h>

using PointerAt = void (*)(void* data, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y);
using PointerLeft = void (*)(void* data, wl_pointer*, uint32_t serial, wl_surface*);
using PointerMoved = void (*)(void* data, wl_pointer*, uint32_t time, wl_fixed_t x, wl_fixed_t y);
using PointerButton = void (*)(void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t button,
                               uint32_t state);
using KeyboardKeymap = void (*)(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
using SeatCapabilities = void (*)(void* data, wl_seat*, uint32_t capabilities);
using OutputScale = void (*)(void* data, wl_output*, int32_t factor);

// Positions are in surface coordinates as 24.8 fixed point: 384 means 1.5. A button event carries
// no position, so its handler has to remember the one from the last enter or motion.
constexpr wl_pointer_listener pointer_listener(PointerAt enter, PointerLeft leave, PointerMoved motion,
                                               PointerButton button) {
    // An entry left out is null, and libwayland aborts when an event arrives for it. The names
    // must stay in the order of the struct's declaration.
    return {
        .enter = enter,
        .leave = leave,
        .motion = motion,
        .button = button,
        .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
        .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
    };
}

// The descriptor passed to the keymap handler belongs to the client, so the handler has to close
// it.
constexpr wl_keyboard_listener keyboard_listener(KeyboardKeymap keymap) {
    return {
        .keymap = keymap,
        .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
        .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
        .key = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
        .modifiers = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
        .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
    };
}

// The capabilities are a bit mask of the whole present set, sent again when a device comes or
// goes.
constexpr wl_seat_listener seat_listener(SeatCapabilities capabilities) {
    return {.capabilities = capabilities, .name = [](void*, wl_seat*, const char*) {}};
}

constexpr wl_output_listener output_listener(OutputScale scale) {
    return {
        .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                       int32_t) {},
        .mode = [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
        .done = [](void*, wl_output*) {},
        .scale = scale,
        .name = [](void*, wl_output*, const char*) {},
        .description = [](void*, wl_output*, const char*) {},
    };
}

#endif

#pragma once
// A scriptable stand-in for the host platform: tests set the cursor and the keys held down
// (services(), the input the show and the quit shortcut read), and read what the stage asked of
// its native windows (windows()).

#include <bitset>
#include <vector>

#include "platform/input.h"
#include "platform/window_services.h"

struct FakeInput {
    CursorPos cursor;
    std::bitset<256> down;
    int refreshes = 0;
    std::vector<int> asked;  // every code asked, in order
    std::vector<std::uintptr_t> click_through;  // handles made click-through
    std::uintptr_t parent = 0;  // what get_parent answers

    InputServices services() {
        InputServices p;
        p.refresh = [this] { ++refreshes; };
        p.get_cursor_pos = [this] { return cursor; };
        p.is_key_down = [this](int vk) {
            asked.push_back(vk);
            return vk >= 0 && vk < 256 && down.test(static_cast<std::size_t>(vk));
        };
        return p;
    }

    WindowServices windows() {
        WindowServices w;
        w.set_click_through = [this](std::uintptr_t hwnd) { click_through.push_back(hwnd); };
        w.get_parent = [this](std::uintptr_t) { return parent; };
        return w;
    }

    void press(int vk) { down.set(static_cast<std::size_t>(vk)); }
    void release(int vk) { down.reset(static_cast<std::size_t>(vk)); }
};

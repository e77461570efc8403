#include "platform/win32/windows.h"

namespace {

constexpr std::uint16_t KEY_DOWN_BIT = 0x8000;  // bit 15 of GetAsyncKeyState: held down now

void* as_hwnd(std::uintptr_t hwnd) { return reinterpret_cast<void*>(hwnd); }

}  // namespace

Platform make_windows_platform(const User32& user32) {
    Platform p;
    p.input.get_cursor_pos = [user32] {
        win32::POINT pt;  // stays (0, 0) when the call fails; its result is ignored
        user32.GetCursorPos(&pt);
        return CursorPos{pt.x, pt.y};
    };
    p.input.is_key_down = [user32](int vk) {
        // Only the "down now" bit counts; the "pressed since the last query" bit is ignored.
        const auto state = static_cast<std::uint16_t>(user32.GetAsyncKeyState(vk));
        return (state & KEY_DOWN_BIT) != 0;
    };
    p.windows.set_click_through = [user32](std::uintptr_t hwnd) {
        std::int32_t style = user32.GetWindowLongW(as_hwnd(hwnd), win32::GWL_EXSTYLE);
        style |= win32::WS_EX_LAYERED | win32::WS_EX_TRANSPARENT | win32::WS_EX_TOOLWINDOW | win32::WS_EX_NOACTIVATE;
        user32.SetWindowLongW(as_hwnd(hwnd), win32::GWL_EXSTYLE, style);
    };
    p.windows.get_parent = [user32](std::uintptr_t hwnd) {
        return reinterpret_cast<std::uintptr_t>(user32.GetParent(as_hwnd(hwnd)));
    };
    return p;
}

#ifdef _WIN32
// The system header comes last: it defines the win32 names above as macros and types.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// GetProcAddress answers a generic function pointer; going through void(*)() keeps the
// compiler's function-cast check quiet.
void* win32::load_library(const wchar_t* name) { return LoadLibraryW(name); }
void (*win32::find_function(void* library, const char* name))() {
    return reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool bind_user32(User32& user32) {
    void* lib = win32::load_library(L"user32.dll");
    if (lib == nullptr) return false;
    User32 bound;
    const bool ok = win32::bind_one(lib, "GetCursorPos", bound.GetCursorPos) &&
                    win32::bind_one(lib, "GetAsyncKeyState", bound.GetAsyncKeyState) &&
                    win32::bind_one(lib, "GetWindowLongW", bound.GetWindowLongW) &&
                    win32::bind_one(lib, "SetWindowLongW", bound.SetWindowLongW) &&
                    win32::bind_one(lib, "GetParent", bound.GetParent);
    if (!ok) return false;
    user32 = bound;
    return true;
}
#endif

#include "platform/win32/windows.h"
#include "platform/win32/windows_desktop.h"

namespace {

constexpr std::uint16_t KEY_DOWN_BIT = 0x8000;  // bit 15 of GetAsyncKeyState: held down now

void* as_hwnd(std::uintptr_t hwnd) { return reinterpret_cast<void*>(hwnd); }

}  // namespace

Platform make_windows_platform(const User32& user32) {
    Platform p;
    p.get_cursor_pos = [user32] {
        win32::POINT pt;  // stays (0, 0) when the call fails; its result is ignored
        user32.GetCursorPos(&pt);
        return CursorPos{pt.x, pt.y};
    };
    p.is_key_down = [user32](int vk) {
        // Only the "down now" bit counts; the "pressed since the last query" bit is ignored.
        const auto state = static_cast<std::uint16_t>(user32.GetAsyncKeyState(vk));
        return (state & KEY_DOWN_BIT) != 0;
    };
    p.set_click_through = [user32](std::uintptr_t hwnd) {
        std::int32_t style = user32.GetWindowLongW(as_hwnd(hwnd), win32::GWL_EXSTYLE);
        style |= win32::WS_EX_LAYERED | win32::WS_EX_TRANSPARENT | win32::WS_EX_TOOLWINDOW | win32::WS_EX_NOACTIVATE;
        user32.SetWindowLongW(as_hwnd(hwnd), win32::GWL_EXSTYLE, style);
    };
    p.get_parent = [user32](std::uintptr_t hwnd) {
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

namespace {

// GetProcAddress answers a generic function pointer; going through void(*)() keeps the
// compiler's function-cast check quiet.
template <typename Fn>
bool bind_one(HMODULE lib, const char* name, Fn& out) {
    FARPROC proc = GetProcAddress(lib, name);
    if (proc == nullptr) return false;
    out = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
    return true;
}

}  // namespace

bool bind_user32(User32& user32) {
    HMODULE lib = LoadLibraryW(L"user32.dll");
    if (lib == nullptr) return false;
    User32 bound;
    const bool ok = bind_one(lib, "GetCursorPos", bound.GetCursorPos) &&
                    bind_one(lib, "GetAsyncKeyState", bound.GetAsyncKeyState) &&
                    bind_one(lib, "GetWindowLongW", bound.GetWindowLongW) &&
                    bind_one(lib, "SetWindowLongW", bound.SetWindowLongW) &&
                    bind_one(lib, "GetParent", bound.GetParent);
    if (!ok) return false;
    user32 = bound;
    return true;
}

// The desktop's calls live in three libraries; each one not found stays null.
void bind_win32_desktop(Win32Desktop& calls) {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    HMODULE shell32 = LoadLibraryW(L"shell32.dll");
    HMODULE kernel32 = LoadLibraryW(L"kernel32.dll");
    if (user32 != nullptr) {
        bind_one(user32, "SystemParametersInfoW", calls.SystemParametersInfoW);
        bind_one(user32, "GetSystemMetrics", calls.GetSystemMetrics);
    }
    if (shell32 != nullptr) bind_one(shell32, "SHQueryUserNotificationState", calls.SHQueryUserNotificationState);
    if (kernel32 != nullptr) {
        bind_one(kernel32, "CreateMutexW", calls.CreateMutexW);
        bind_one(kernel32, "GetLastError", calls.GetLastError);
    }
}
#endif

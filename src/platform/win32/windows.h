#pragma once
// The Windows variant: the cursor and key state from user32, and click-through for the stage
// through its extended window style. The logic takes its user32 functions from a table, so it
// runs against fakes on any system; bind_user32 fills the table from the real user32.dll.
//
// Include this header before <windows.h> or without it: the names in namespace win32 are
// macros or global types there.

#include <cstdint>

#include "platform/platform.h"

// user32 uses __stdcall; only 32-bit Windows tells it apart from the default convention.
#if defined(_WIN32) && !defined(_WIN64)
#define HOP_WINAPI __stdcall
#else
#define HOP_WINAPI
#endif

namespace win32 {

// The Win32 point record that GetCursorPos fills.
struct POINT {
    std::int32_t x = 0;  // screen px
    std::int32_t y = 0;  // screen px, downward
};

// Extended window style selector and the four styles that make the stage click-through.
inline constexpr std::int32_t GWL_EXSTYLE = -20;
inline constexpr std::int32_t WS_EX_LAYERED = 524288;         // bit 19
inline constexpr std::int32_t WS_EX_TRANSPARENT = 32;         // bit 5
inline constexpr std::int32_t WS_EX_TOOLWINDOW = 128;         // bit 7
inline constexpr std::int32_t WS_EX_NOACTIVATE = 134217728;   // bit 27

}  // namespace win32

// The five user32 functions, with HWND as void*, BOOL and LONG as int32 and SHORT as int16.
struct User32 {
    std::int32_t(HOP_WINAPI* GetCursorPos)(win32::POINT* point) = nullptr;
    std::int16_t(HOP_WINAPI* GetAsyncKeyState)(std::int32_t vk) = nullptr;
    std::int32_t(HOP_WINAPI* GetWindowLongW)(void* hwnd, std::int32_t index) = nullptr;
    std::int32_t(HOP_WINAPI* SetWindowLongW)(void* hwnd, std::int32_t index, std::int32_t value) = nullptr;
    void*(HOP_WINAPI* GetParent)(void* hwnd) = nullptr;
};

// The Windows input and window services on top of a bound table (every entry set); the desktop
// and the instance lock stay the constant ones (windows_desktop.h fills them). refresh stays a
// no-op: each read asks user32 for the state of that instant.
Platform make_windows_platform(const User32& user32);

#ifdef _WIN32
// Loads user32.dll and binds the five functions. Answers false, leaving `user32` untouched,
// when the library or any of the functions cannot be had. The library stays loaded.
bool bind_user32(User32& user32);

namespace win32 {

// Loads the system library `name` (LoadLibraryW; it stays loaded); null when it cannot be had.
void* load_library(const wchar_t* name);
// The function `name` of a loaded library (GetProcAddress); null when it has none.
void (*find_function(void* library, const char* name))();

// Binds `out` to the function `name` of `library`; answers false, leaving `out`, when missing.
template <typename Fn>
bool bind_one(void* library, const char* name, Fn& out) {
    auto* found = find_function(library, name);
    if (found == nullptr) return false;
    out = reinterpret_cast<Fn>(found);
    return true;
}

}  // namespace win32
#endif

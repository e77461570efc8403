#pragma once
// The desktop operations on Windows: the primary monitor's size and work area from user32, the
// full-screen state from shell32's notification state, and the one running circus as a named
// mutex of the session from kernel32. Like the input variant the logic takes its functions
// from a table, so it runs against fakes on any system; bind_win32_desktop fills the table
// from the real libraries.

#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/windows.h"  // HOP_WINAPI

namespace win32 {

// The Win32 rectangle record: edges in screen px, right and bottom exclusive.
struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

inline constexpr std::uint32_t SPI_GETWORKAREA = 0x0030;  // SystemParametersInfoW: work area of the primary monitor
inline constexpr std::int32_t SM_CXSCREEN = 0;            // GetSystemMetrics: primary monitor's width
inline constexpr std::int32_t SM_CYSCREEN = 1;            // GetSystemMetrics: primary monitor's height
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t MONITOR_DEFAULTTOPRIMARY = 1;  // MonitorFromPoint: the primary when none holds it
inline constexpr std::int32_t MDT_EFFECTIVE_DPI = 0;          // GetDpiForMonitor: the DPI the user chose

inline constexpr std::uint32_t SPI_GETSCREENSAVERRUNNING = 0x0072;  // SystemParametersInfoW: a BOOL
inline constexpr std::uint32_t DESKTOP_SWITCHDESKTOP = 0x0100;       // OpenInputDesktop's access asked

// The GUID record, and the power setting that reports the console's display state (a DWORD:
// 0 off, 1 on, 2 dimmed).
struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};
inline constexpr GUID GUID_CONSOLE_DISPLAY_STATE = {0x6FE69556, 0x704A, 0x47A0,
                                                    {0x8F, 0x24, 0xC2, 0x8D, 0x93, 0x6F, 0xDA, 0x47}};
inline constexpr std::uint32_t DISPLAY_OFF = 0;
inline constexpr std::uint32_t DEVICE_NOTIFY_CALLBACK = 2;       // the recipient is a callback record
inline constexpr std::uint32_t PBT_POWERSETTINGCHANGE = 0x8013;  // the callback's type of a setting's news

// What the callback is handed with PBT_POWERSETTINGCHANGE: the setting, then its value.
struct POWERBROADCAST_SETTING {
    GUID setting;
    std::uint32_t data_length = 0;  // bytes of data
    std::uint8_t data[1] = {};
};

// The callback record of a power setting's registration (DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS).
struct DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS {
    std::uint32_t(HOP_WINAPI* callback)(void* context, std::uint32_t type, void* setting) = nullptr;
    void* context = nullptr;
};

// SHQueryUserNotificationState's answers that mean "a full-screen program has the screen".
inline constexpr std::int32_t QUNS_BUSY = 2;                     // full-screen application
inline constexpr std::int32_t QUNS_RUNNING_D3D_FULL_SCREEN = 3;  // full-screen Direct3D
inline constexpr std::int32_t QUNS_PRESENTATION_MODE = 4;        // presentation settings on

}  // namespace win32

// The functions the desktop operations call, with BOOL and HRESULT as int32, UINT and DWORD as
// uint32, HANDLE, HDESK, HMONITOR and HPOWERNOTIFY as void* and WCHAR as char16_t. An entry left
// null leaves its operation out.
struct Win32Desktop {
    // user32
    std::int32_t(HOP_WINAPI* SystemParametersInfoW)(std::uint32_t action, std::uint32_t param, void* data,
                                                    std::uint32_t update) = nullptr;
    void*(HOP_WINAPI* OpenInputDesktop)(std::uint32_t flags, std::int32_t inherit, std::uint32_t access) = nullptr;
    std::int32_t(HOP_WINAPI* CloseDesktop)(void* desktop) = nullptr;
    std::int32_t(HOP_WINAPI* GetSystemMetrics)(std::int32_t index) = nullptr;
    void*(HOP_WINAPI* MonitorFromPoint)(win32::POINT point, std::uint32_t flags) = nullptr;  // HMONITOR
    std::uint32_t(HOP_WINAPI* GetDpiForSystem)() = nullptr;
    // shcore
    std::int32_t(HOP_WINAPI* GetDpiForMonitor)(void* monitor, std::int32_t type, std::uint32_t* dpi_x,
                                               std::uint32_t* dpi_y) = nullptr;
    // shell32
    std::int32_t(HOP_WINAPI* SHQueryUserNotificationState)(std::int32_t* state) = nullptr;
    // powrprof (Windows 8 and later)
    std::uint32_t(HOP_WINAPI* PowerSettingRegisterNotification)(const win32::GUID* setting, std::uint32_t flags,
                                                                 void* recipient, void** registration) = nullptr;
    std::uint32_t(HOP_WINAPI* PowerSettingUnregisterNotification)(void* registration) = nullptr;
    // kernel32
    void*(HOP_WINAPI* CreateMutexW)(void* security, std::int32_t initial_owner, const char16_t* name) = nullptr;
    std::uint32_t(HOP_WINAPI* GetLastError)() = nullptr;
};

// The name of the mutex that the running circus holds; "Local\" keeps it to the user's session.
inline constexpr const char16_t* SINGLE_INSTANCE_MUTEX = u"Local\\Hoplarkette";

// The primary monitor's scale: its effective DPI (shcore's GetDpiForMonitor) / 96, else the
// system's DPI (GetDpiForSystem) / 96, else 1. The process is per-monitor DPI aware (its
// manifest), so both follow the user's setting while it runs.
double win32_scale(const Win32Desktop& calls);

// Fills in the desktop operations and the instance lock of `platform` from the bound entries of
// `calls`. Windows has no change notice here: desktop.changed always answers true, and each look
// costs a few calls. Nobody sees the screen (desktop.unseen) while the session is locked (the
// input desktop, then Winlogon's, cannot be opened), the screen saver runs, or the display is off.
// The display's state is the one thing Windows cannot be asked for: powrprof calls back on a
// thread of its own with each new state (and once at registration), the callback keeps it in an
// atomic, and each look reads that; the registration ends with the last copy of the operations.
void add_win32_desktop(Platform& platform, const Win32Desktop& calls);

#ifdef _WIN32
// Loads user32, shcore, shell32, powrprof and kernel32 and binds what it finds; a function not
// found stays null.
void bind_win32_desktop(Win32Desktop& calls);
#endif

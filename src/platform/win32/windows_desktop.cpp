#include "platform/win32/windows_desktop.h"

void add_win32_desktop(Platform& platform, const Win32Desktop& calls) {
    if (calls.SystemParametersInfoW && calls.GetSystemMetrics) {
        platform.desktop.read = [calls] {
            Desktop d;
            d.monitor = {0, 0, calls.GetSystemMetrics(win32::SM_CXSCREEN), calls.GetSystemMetrics(win32::SM_CYSCREEN)};
            win32::RECT area;
            if (calls.SystemParametersInfoW(win32::SPI_GETWORKAREA, 0, &area, 0) != 0)
                d.work_area = {area.left, area.top, area.right - area.left, area.bottom - area.top};
            return d;
        };
        platform.desktop.changed = [] { return true; };
    }
    if (calls.SHQueryUserNotificationState) {
        // The notification state speaks for the primary monitor, where the stage stands.
        platform.desktop.full_screen = [calls](const ScreenRect&) {
            std::int32_t state = 0;
            if (calls.SHQueryUserNotificationState(&state) != 0) return false;  // not S_OK
            return state == win32::QUNS_BUSY || state == win32::QUNS_RUNNING_D3D_FULL_SCREEN ||
                   state == win32::QUNS_PRESENTATION_MODE;
        };
        platform.desktop.changed = [] { return true; };
    }
    if (calls.CreateMutexW && calls.GetLastError) {
        // The handle stays open until the process ends; Windows then closes it.
        platform.instance.claim = [calls] {
            void* mutex = calls.CreateMutexW(nullptr, 0, SINGLE_INSTANCE_MUTEX);
            if (mutex == nullptr) return true;  // cannot tell: rather run twice than never
            return calls.GetLastError() != win32::ERROR_ALREADY_EXISTS;
        };
    }
}

#ifdef _WIN32
// The desktop's calls live in three libraries; each one not found stays null.
void bind_win32_desktop(Win32Desktop& calls) {
    void* user32 = win32::load_library(L"user32.dll");
    void* shell32 = win32::load_library(L"shell32.dll");
    void* kernel32 = win32::load_library(L"kernel32.dll");
    if (user32 != nullptr) {
        win32::bind_one(user32, "SystemParametersInfoW", calls.SystemParametersInfoW);
        win32::bind_one(user32, "GetSystemMetrics", calls.GetSystemMetrics);
    }
    if (shell32 != nullptr) win32::bind_one(shell32, "SHQueryUserNotificationState", calls.SHQueryUserNotificationState);
    if (kernel32 != nullptr) {
        win32::bind_one(kernel32, "CreateMutexW", calls.CreateMutexW);
        win32::bind_one(kernel32, "GetLastError", calls.GetLastError);
    }
}
#endif

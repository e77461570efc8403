#include "platform/win32/windows_desktop.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/scale.h"

namespace {

// The console's display state as powrprof last reported it, written by its callback on a thread
// of the system's and read by the looks: the one state shared between threads, so an atomic.
// The registration lives as long as this record.
struct DisplayState {
    std::atomic<std::uint32_t> state{1};  // 0 off, 1 on, 2 dimmed; on until told otherwise
    win32::DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS recipient;
    void* registration = nullptr;
    std::uint32_t(HOP_WINAPI* unregister)(void*) = nullptr;

    DisplayState() = default;
    DisplayState(const DisplayState&) = delete;
    DisplayState& operator=(const DisplayState&) = delete;
    ~DisplayState() {
        if (registration != nullptr && unregister != nullptr) unregister(registration);
    }

    static std::uint32_t HOP_WINAPI changed(void* context, std::uint32_t type, void* setting) {
        const auto* news = static_cast<const win32::POWERBROADCAST_SETTING*>(setting);
        if (type != win32::PBT_POWERSETTINGCHANGE || news == nullptr ||
            news->setting != win32::GUID_CONSOLE_DISPLAY_STATE || news->data_length < sizeof(std::uint32_t))
            return 0;
        std::uint32_t value = 0;
        std::memcpy(&value, news->data, sizeof value);
        static_cast<DisplayState*>(context)->state.store(value, std::memory_order_relaxed);
        return 0;  // ERROR_SUCCESS
    }
};

// Registers for the display's state; null when powrprof is not bound or refuses.
std::shared_ptr<DisplayState> watch_display(const Win32Desktop& calls) {
    if (!calls.PowerSettingRegisterNotification) return nullptr;
    auto display = std::make_shared<DisplayState>();
    display->recipient = {DisplayState::changed, display.get()};
    if (calls.PowerSettingRegisterNotification(&win32::GUID_CONSOLE_DISPLAY_STATE, win32::DEVICE_NOTIFY_CALLBACK,
                                               &display->recipient, &display->registration) != 0)
        return nullptr;
    display->unregister = calls.PowerSettingUnregisterNotification;
    return display;
}

}  // namespace

double win32_scale(const Win32Desktop& calls) {
    if (calls.MonitorFromPoint && calls.GetDpiForMonitor) {
        if (void* primary = calls.MonitorFromPoint(win32::POINT{0, 0}, win32::MONITOR_DEFAULTTOPRIMARY)) {
            std::uint32_t dpi_x = 0, dpi_y = 0;
            if (calls.GetDpiForMonitor(primary, win32::MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) == 0)  // S_OK
                return scale_from_dpi(dpi_x);
        }
    }
    if (calls.GetDpiForSystem) return scale_from_dpi(calls.GetDpiForSystem());
    return 1.0;
}

void add_win32_desktop(Platform& platform, const Win32Desktop& calls) {
    if (calls.SystemParametersInfoW && calls.GetSystemMetrics) {
        platform.desktop.read = [calls] {
            Desktop d;
            d.monitor = {0, 0, calls.GetSystemMetrics(win32::SM_CXSCREEN), calls.GetSystemMetrics(win32::SM_CYSCREEN)};
            win32::RECT area;
            if (calls.SystemParametersInfoW(win32::SPI_GETWORKAREA, 0, &area, 0) != 0)
                d.work_area = {area.left, area.top, area.right - area.left, area.bottom - area.top};
            d.scale = win32_scale(calls);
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
    const std::shared_ptr<DisplayState> display = watch_display(calls);
    platform.desktop.unseen = [calls, display] {
        if (calls.OpenInputDesktop) {
            void* input = calls.OpenInputDesktop(0, 0, win32::DESKTOP_SWITCHDESKTOP);
            if (input == nullptr) return true;  // locked: Winlogon's desktop takes the input
            if (calls.CloseDesktop) calls.CloseDesktop(input);
        }
        std::int32_t saver = 0;
        if (calls.SystemParametersInfoW &&
            calls.SystemParametersInfoW(win32::SPI_GETSCREENSAVERRUNNING, 0, &saver, 0) != 0 && saver != 0)
            return true;
        return display && display->state.load(std::memory_order_relaxed) == win32::DISPLAY_OFF;
    };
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
// The desktop's calls live in five libraries; each one not found stays null.
void bind_win32_desktop(Win32Desktop& calls) {
    void* user32 = win32::load_library(L"user32.dll");
    void* shell32 = win32::load_library(L"shell32.dll");
    void* kernel32 = win32::load_library(L"kernel32.dll");
    void* shcore = win32::load_library(L"shcore.dll");  // Windows 8.1 and later
    void* powrprof = win32::load_library(L"powrprof.dll");
    if (user32 != nullptr) {
        win32::bind_one(user32, "OpenInputDesktop", calls.OpenInputDesktop);
        win32::bind_one(user32, "CloseDesktop", calls.CloseDesktop);
        win32::bind_one(user32, "SystemParametersInfoW", calls.SystemParametersInfoW);
        win32::bind_one(user32, "GetSystemMetrics", calls.GetSystemMetrics);
        win32::bind_one(user32, "MonitorFromPoint", calls.MonitorFromPoint);
        win32::bind_one(user32, "GetDpiForSystem", calls.GetDpiForSystem);  // Windows 10 1607 and later
    }
    if (shcore != nullptr) win32::bind_one(shcore, "GetDpiForMonitor", calls.GetDpiForMonitor);
    if (shell32 != nullptr) win32::bind_one(shell32, "SHQueryUserNotificationState", calls.SHQueryUserNotificationState);
    if (powrprof != nullptr) {  // Windows 8 and later
        win32::bind_one(powrprof, "PowerSettingRegisterNotification", calls.PowerSettingRegisterNotification);
        win32::bind_one(powrprof, "PowerSettingUnregisterNotification", calls.PowerSettingUnregisterNotification);
    }
    if (kernel32 != nullptr) {
        win32::bind_one(kernel32, "CreateMutexW", calls.CreateMutexW);
        win32::bind_one(kernel32, "GetLastError", calls.GetLastError);
    }
}
#endif

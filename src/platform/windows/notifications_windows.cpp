#include "platform/notifications.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/windows/wide_text.h"

namespace trelvik::platform {
namespace {

std::wstring wide(const std::string& text) {
    std::optional<std::wstring> converted = to_wide(text);
    if (!converted) throw Error("Benachrichtigung nicht möglich: kein gültiger Text");
    return *std::move(converted);
}

template <size_t N>
void copy_into(wchar_t (&target)[N], const std::wstring& text) {
    wcsncpy_s(target, N, text.c_str(), _TRUNCATE);
}

}  // namespace

// The balloon of a notification-area icon of its own, which Windows 10 and 11 show as a toast.
void show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& message, const std::string& icon_path) {
    // All texts first, so that a broken one leaves no window or icon behind.
    const std::wstring wide_app_name = wide(app_name);
    const std::wstring wide_title = wide(title);
    const std::wstring wide_message = wide(message);
    const std::wstring wide_icon_path = wide(icon_path);
    HWND window = CreateWindowExW(0, L"STATIC", wide_app_name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        throw Error("Benachrichtigung nicht möglich (Windows-Fehler " + std::to_string(GetLastError()) + ")");
    HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, wide_icon_path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_INFO | NIF_TIP | (icon ? NIF_ICON : 0);
    data.hIcon = icon;
    data.dwInfoFlags = NIIF_INFO;
    copy_into(data.szTip, wide_app_name);
    copy_into(data.szInfoTitle, wide_title);
    copy_into(data.szInfo, wide_message);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        if (icon) DestroyIcon(icon);
        DestroyWindow(window);
        throw Error("Benachrichtigung fehlgeschlagen");
    }
    // The icon goes again once the toast has been shown; the caller does not wait for that.
    std::thread([window, icon, data]() mutable {
        std::this_thread::sleep_for(std::chrono::seconds(8));
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (icon) DestroyIcon(icon);
        PostMessageW(window, WM_CLOSE, 0, 0);
    }).detach();
}

}  // namespace trelvik::platform

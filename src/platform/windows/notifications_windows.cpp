#include "platform/notifications.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <string>
#include <thread>

#include "platform/error.h"

namespace trelvik::platform {
namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

template <size_t N>
void copy_into(wchar_t (&target)[N], const std::wstring& text) {
    wcsncpy_s(target, N, text.c_str(), _TRUNCATE);
}

}  // namespace

// The balloon of a notification-area icon of its own, which Windows 10 and 11 show as a toast.
void show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& message, const std::string& icon_path) {
    HWND window = CreateWindowExW(0, L"STATIC", wide(app_name).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        throw Error("Benachrichtigung nicht möglich (Windows-Fehler " + std::to_string(GetLastError()) + ")");
    HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, wide(icon_path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_INFO | NIF_TIP | (icon ? NIF_ICON : 0);
    data.hIcon = icon;
    data.dwInfoFlags = NIIF_INFO;
    copy_into(data.szTip, wide(app_name));
    copy_into(data.szInfoTitle, wide(title));
    copy_into(data.szInfo, wide(message));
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

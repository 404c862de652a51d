// A Win32 window with a multi-line edit control, which reads the clipboard when it handles Ctrl+V
// and inserts a line break for Enter. It reports (peer_report.h) its whole text after every change,
// "\r\n" as "\n". With --hold-clipboard it opens the clipboard instead, says "bereit" and keeps it
// open until it ends.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>

#include "peer_report.h"

namespace {

using trelvik::test::json_string;
using trelvik::test::say;

HWND edit = nullptr;
bool focused = false;

std::string edit_text() {
    std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    wide.resize(static_cast<std::size_t>(GetWindowTextW(edit, wide.data(), static_cast<int>(wide.size()))));
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                     nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    std::string text;
    for (const char c : utf8) {
        if (c != '\r') text += c;
    }
    return text;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wparam) == EN_CHANGE) say(json_string(edit_text()));
            if (HIWORD(wparam) == EN_SETFOCUS && !focused) {
                focused = true;
                say("bereit");
            }
            return 0;
        case WM_TIMER:
            // Until the window is in front and the edit control has the keyboard focus.
            if (focused) {
                KillTimer(window, 1);
            } else {
                SetForegroundWindow(window);
                SetFocus(edit);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool hold_clipboard = argc > 1 && std::string(argv[1]) == "--hold-clipboard";
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"AntiAfkEditPeer";
    RegisterClassW(&window_class);
    HWND window = CreateWindowW(L"AntiAfkEditPeer", L"Anti-AFK Win32", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                400, 200, nullptr, nullptr, instance, nullptr);
    edit = CreateWindowW(L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 0, 380, 160,
                         window, reinterpret_cast<HMENU>(1), instance, nullptr);
    if (hold_clipboard) {
        if (!OpenClipboard(window)) return 1;
        focused = true;  // no focus wanted
        say("bereit");
    } else {
        SetTimer(window, 1, 200, nullptr);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

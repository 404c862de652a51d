// Prints the texts of the visible controls in every window whose title begins with the given text,
// one control a line (line breaks inside a text kept), in UTF-8: the end-to-end run reads the
// installer's pages and message boxes as the user sees them. NSIS adds a page's subcaption to the
// installer's title.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// WM_GETTEXT, since GetWindowText reads no control of another process.
std::wstring text_of(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) || length == 0)
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &copied))
        return {};
    text.resize(copied);
    return text;
}

void print(const std::wstring& text) {
    std::string line(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, line.data(), static_cast<int>(line.size()), nullptr,
                        nullptr);
    line.pop_back();
    for (auto at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
        line.erase(at, 1);
    std::printf("%s\n", line.c_str());
}

BOOL CALLBACK print_control(HWND control, LPARAM) {
    if (IsWindowVisible(control)) {
        const std::wstring text = text_of(control);
        if (!text.empty()) print(text);
    }
    return TRUE;
}

BOOL CALLBACK print_window(HWND window, LPARAM title) {
    if (IsWindowVisible(window) && text_of(window).starts_with(reinterpret_cast<const wchar_t*>(title)))
        EnumChildWindows(window, print_control, 0);
    return TRUE;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count != 2) {
        std::fputs("Aufruf: window_texts <Fenstertitel>\n", stderr);
        return 2;
    }
    // Line breaks as the texts have them, not as the C runtime would write them.
    _setmode(_fileno(stdout), _O_BINARY);
    EnumWindows(print_window, reinterpret_cast<LPARAM>(args[1]));
    return 0;
}

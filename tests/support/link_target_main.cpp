// Prints the program a Windows shortcut (.lnk) starts, as the shell reads it, in UTF-8: the
// end-to-end run starts the installed program through its Start-menu entry.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count != 2) {
        std::fputs("Aufruf: link_target <Verknüpfung.lnk>\n", stderr);
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH] = {};
    const bool read = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IShellLinkW, reinterpret_cast<void**>(&link))) &&
                      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                      SUCCEEDED(file->Load(args[1], STGM_READ)) &&
                      SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) && target[0];
    if (file) file->Release();
    if (link) link->Release();
    if (!read) {
        std::fputs("Verknüpfung nicht lesbar\n", stderr);
        return 1;
    }
    std::string text(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, target, -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, target, -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    text.pop_back();
    std::printf("%s\n", text.c_str());
    return 0;
}

#include "platform/system.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "platform/error.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace trelvik::platform {

namespace {

std::filesystem::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder))) result = folder;
    CoTaskMemFree(folder);
    return result;
}

}  // namespace

std::filesystem::path home_folder() {
    return known_folder(FOLDERID_Profile);
}

std::vector<std::filesystem::path> usual_steam_folders(const std::filesystem::path&) {
    // Steam's installer offers the 32-bit programs' folder.
    std::vector<std::filesystem::path> folders;
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFilesX86, &FOLDERID_ProgramFiles}) {
        const auto programs = known_folder(*id);
        if (!programs.empty()) folders.push_back(programs / L"Steam");
    }
    return folders;
}

std::filesystem::path executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string os_description() {
    // GetVersionEx lies to programs without a compatibility manifest; RtlGetVersion does not.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtl_get_version = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                       reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                                 : nullptr;
    if (!rtl_get_version || rtl_get_version(&info) != 0) return "Windows";
    std::string release;
    if (info.dwMajorVersion == 10) {
        release = info.dwBuildNumber >= 22000 ? "11" : "10";
    } else if (info.dwMajorVersion == 6) {
        static const char* const names[] = {"Vista", "7", "8", "8.1"};
        release = info.dwMinorVersion < 4 ? names[info.dwMinorVersion] : "8.1";
    } else {
        release = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
    }
    return "Windows " + release;
}

void release_unused_memory() {
    // Joins the process heap's free blocks and gives whole free pages back.
    HeapCompact(GetProcessHeap(), 0);
}

void enable_dpi_awareness() {
    using SetAwarenessFn = HRESULT(WINAPI*)(int);
    using SetAwareFn = BOOL(WINAPI*)();
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto set_awareness = reinterpret_cast<SetAwarenessFn>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
        if (set_awareness) {
            set_awareness(2);  // per-monitor aware; the result does not matter
            return;
        }
    }
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        auto set_aware = reinterpret_cast<SetAwareFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
        if (set_aware) set_aware();
    }
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Error("nicht lesbar");
    std::string text;
    char chunk[16 * 1024];
    while (file.read(chunk, sizeof chunk), file.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (text.size() > max_bytes) throw Error("Datei zu groß");
    }
    return text;
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    // A reader that has the file open makes the exchange fail for a moment.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::filesystem::rename(from, to, ec);
        if (!ec) return ec;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ec;
}

void sync_file(const std::filesystem::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(handle);
    CloseHandle(handle);
}

}  // namespace trelvik::platform

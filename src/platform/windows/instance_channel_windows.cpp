#include "platform/instance_channel.h"

// clang-format off
#include <windows.h>
// clang-format on

#include "platform/windows/wide_text.h"

#include <vector>

namespace trelvik::platform {

std::optional<InstancePlace> instance_place(const std::string& program) {
    // The temporary folder lies in the user's profile, which only the user can write. Pipe names
    // are shared by every user of the machine, hence the user's name in it.
    std::vector<wchar_t> temp(MAX_PATH + 1);
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length >= temp.size()) return std::nullopt;
    std::vector<wchar_t> user(256 + 1);
    DWORD user_length = static_cast<DWORD>(user.size());
    if (!GetUserNameW(user.data(), &user_length) || user_length < 2) return std::nullopt;
    const auto name = to_utf8(std::wstring_view(user.data(), user_length - 1));
    const auto program_wide = to_wide(program);
    if (!name || !program_wide) return std::nullopt;
    const std::filesystem::path folder(std::wstring(temp.data(), length));
    return InstancePlace{folder / (*program_wide + L".lock"), program + "-" + *name};
}

std::optional<std::int64_t> channel_peer_process(std::intptr_t descriptor) {
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descriptor), &server) || server == 0)
        return std::nullopt;
    return static_cast<std::int64_t>(server);
}

void allow_focus_for(std::int64_t process) {
    AllowSetForegroundWindow(static_cast<DWORD>(process));
}

}  // namespace trelvik::platform

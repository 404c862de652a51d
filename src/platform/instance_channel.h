#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace trelvik::platform {

// Where a user's running copy of the program is found by the next start of the same user: a lock
// file in a folder only that user can write, and the name of a local channel (a socket path on
// Linux, a pipe name on Windows) that is the user's own.
struct InstancePlace {
    std::filesystem::path lock_file;
    std::string channel_name;
};

// Nothing when the system gives the user no private folder.
std::optional<InstancePlace> instance_place(const std::string& program);

// The process at the other end of a connected local channel (QLocalSocket::socketDescriptor());
// nothing when the system does not say.
std::optional<std::int64_t> channel_peer_process(std::intptr_t descriptor);

// Lets the process bring its window to the front although it does not have the focus. Best effort.
void allow_focus_for(std::int64_t process);

}  // namespace trelvik::platform

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace trelvik::platform {

// The user's home folder (the user profile folder on Windows).
std::filesystem::path home_folder();

// Where Steam puts itself by default on this system, most likely first; whether they exist is the
// caller's concern.
std::vector<std::filesystem::path> usual_steam_folders(const std::filesystem::path& home);

// Full path of the running program.
std::filesystem::path executable_path();

// Operating system name and release, e.g. "Linux 6.1.0-18-amd64" or "Windows 10".
std::string os_description();

// Must run before the first window exists; does nothing where the system scales by itself.
void enable_dpi_awareness();

// The whole content of a regular file, read from the open file to its end. Nothing when the path
// is not an existing regular file; throws trelvik::Error when it cannot be read or holds more than
// max_bytes. Never blocks on a FIFO in the file's place.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Pushes a written file to the disk so that a rename over the old file cannot leave it empty
// after a power loss. Best effort: failures are ignored.
void sync_file(const std::filesystem::path& file);

// Gives memory the program has freed back to the system, where the allocator keeps it otherwise.
void release_unused_memory();

// Puts `from` in the place of `to` in one step, replacing it; the error when that fails.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace trelvik::platform

#pragma once

#include <filesystem>
#include <string>

namespace trelvik::platform {

// The user's home folder (the user profile folder on Windows).
std::filesystem::path home_folder();

// Full path of the running program.
std::filesystem::path executable_path();

// Operating system name and release, e.g. "Linux 6.1.0-18-amd64" or "Windows 10".
std::string os_description();

// Must run before the first window exists; does nothing where the system scales by itself.
void enable_dpi_awareness();

// Pushes a written file to the disk so that a rename over the old file cannot leave it empty
// after a power loss. Best effort: failures are ignored.
void sync_file(const std::filesystem::path& file);

}  // namespace trelvik::platform

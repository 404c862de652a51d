#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace trelvik {

namespace paths_detail {
inline std::filesystem::path app_folder, config_file, logs_folder, log_file;
}

// Worked out once at start by setup_app_folders and read-only afterwards.
inline const std::filesystem::path& APP_FOLDER = paths_detail::app_folder;
inline const std::filesystem::path& CONFIG_FILE = paths_detail::config_file;
inline const std::filesystem::path& LOGS_FOLDER = paths_detail::logs_folder;
inline const std::filesystem::path& LOG_FILE = paths_detail::log_file;

// Derives the four paths from a home folder and the start time, without touching the disk.
void init_app_paths(const std::filesystem::path& home, std::chrono::system_clock::time_point start);

// Derives the paths and creates both folders. Throws trelvik::Error naming the folder that
// could not be created.
void setup_app_folders(const std::filesystem::path& home,
                       std::chrono::system_clock::time_point start = std::chrono::system_clock::now());

// Full path of a file shipped with the program; whether it exists is the caller's concern.
std::filesystem::path resource_path(const std::string& name);

// Texts are UTF-8 throughout the program; these convert at the file-system boundary.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// A path as the user is shown it, in a text, a log line or an entry: with the system's own separator
// only. Paths chosen in Qt's dialogs and older configuration files use "/" on Windows as well.
std::string shown_path(const std::filesystem::path& path);

}  // namespace trelvik

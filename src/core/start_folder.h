#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvik {

// The folders the program asks the user for.
enum class GameFolder { steam, ets2, ats };

// Where a folder chooser for `what` opens. Given no folder, a chooser shows the working folder,
// which for a program started from Explorer or a shortcut is the program's own. The first of these
// that is_folder accepts: `current` (what the setting names now); then for the Steam folder each of
// `steam_folders`, for a game its folder under steamapps/common of each of them, else the first
// such common folder, else the first Steam folder; else `home`. Relative paths (the ATS path's
// "notset") never count: they would name a folder below the working folder.
std::filesystem::path chooser_start_folder(
    GameFolder what, const std::optional<std::filesystem::path>& current,
    const std::vector<std::filesystem::path>& steam_folders, const std::filesystem::path& home,
    const std::function<bool(const std::filesystem::path&)>& is_folder);

// The same on this machine: the Steam folders are `steam_path` (as the configuration or an entry
// holds it), then the system's usual ones.
std::filesystem::path chooser_start_folder(GameFolder what, const std::optional<std::string>& current,
                                           const std::optional<std::string>& steam_path,
                                           const std::filesystem::path& home);

}  // namespace trelvik

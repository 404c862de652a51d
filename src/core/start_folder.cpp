#include "core/start_folder.h"

#include "core/app_paths.h"
#include "platform/system.h"

namespace trelvik {
namespace {

std::filesystem::path steamapps_common(const std::filesystem::path& steam) {
    return steam / "steamapps" / "common";
}

}  // namespace

std::filesystem::path chooser_start_folder(
    GameFolder what, const std::optional<std::filesystem::path>& current,
    const std::vector<std::filesystem::path>& steam_folders, const std::filesystem::path& home,
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
    std::vector<std::filesystem::path> candidates;
    if (current) candidates.push_back(*current);
    if (what == GameFolder::steam) {
        candidates.insert(candidates.end(), steam_folders.begin(), steam_folders.end());
    } else {
        const char* game = what == GameFolder::ets2 ? "Euro Truck Simulator 2" : "American Truck Simulator";
        for (const auto& steam : steam_folders)
            candidates.push_back(steamapps_common(steam) / game);
        for (const auto& steam : steam_folders)
            candidates.push_back(steamapps_common(steam));
        candidates.insert(candidates.end(), steam_folders.begin(), steam_folders.end());
    }
    for (const auto& candidate : candidates) {
        if (candidate.is_absolute() && is_folder(candidate)) return candidate;
    }
    return home;
}

std::filesystem::path chooser_start_folder(GameFolder what, const std::optional<std::string>& current,
                                           const std::optional<std::string>& steam_path,
                                           const std::filesystem::path& home) {
    std::vector<std::filesystem::path> steam_folders;
    if (steam_path) steam_folders.push_back(path_from_utf8(*steam_path));
    for (auto& usual : platform::usual_steam_folders(home))
        steam_folders.push_back(std::move(usual));
    std::optional<std::filesystem::path> current_folder;
    if (current) current_folder = path_from_utf8(*current);
    return chooser_start_folder(what, current_folder, steam_folders, home,
                                [](const std::filesystem::path& path) {
                                    std::error_code ec;
                                    return std::filesystem::is_directory(path, ec);
                                });
}

}  // namespace trelvik

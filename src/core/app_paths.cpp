#include "core/app_paths.h"

#include <system_error>

#include "core/constants.h"
#include "platform/error.h"
#include "platform/error_reason.h"
#include "platform/system.h"

namespace trelvik {

static void create_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) return;
    std::string reason = ec ? platform::error_reason(ec) : "ein gleichnamiger Eintrag ist kein Ordner";
    throw Error("Der Ordner \"" + shown_path(folder) + "\" konnte nicht angelegt werden: " + reason);
}

void setup_app_folders(const RunContext& run) {
    create_folder(run.app_folder());
    create_folder(run.logs_folder());
}

std::filesystem::path resource_path(const std::string& name) {
    // Installed: <prefix>/bin/trelvik-telemetrie with the files in <prefix>/share/trelvik-telemetrie.
    // Build tree and the Windows distribution: the files sit beside the program.
    static const std::filesystem::path directory = [] {
        std::filesystem::path program_dir = platform::executable_path().parent_path();
        if (program_dir.empty()) return std::filesystem::current_path();
        std::error_code ec;
        auto installed = program_dir.parent_path() / "share" / "trelvik-telemetrie";
        if (program_dir.filename() == "bin" && std::filesystem::is_directory(installed, ec)) return installed;
        return program_dir;
    }();
    return directory / path_from_utf8(name);
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string shown_path(const std::filesystem::path& path) {
    std::filesystem::path preferred = path;
    return path_to_utf8(preferred.make_preferred());
}

}  // namespace trelvik

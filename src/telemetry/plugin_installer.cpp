#include "telemetry/plugin_installer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/app_paths.h"
#include "core/logger.h"
#include "platform/error_reason.h"

namespace trelvik {

bool install_scs_telemetry_dll(const std::string& folder, const std::string& game) {
    return install_scs_telemetry_dll_from(resource_path("scs-telemetry.dll"), folder, game);
}

bool install_scs_telemetry_dll_from(const std::filesystem::path& source, const std::string& folder,
                                    const std::string& game) {
    std::string upper = game;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper != "ETS2" && upper != "ATS") {
        create_logger("[WARNUNG] Ungültiges Spiel: " + game);
        return false;
    }

    const std::filesystem::path plugin_folder = path_from_utf8(folder) / "bin" / "win_x64" / "plugins";
    std::error_code ec;
    std::filesystem::create_directories(plugin_folder, ec);
    if (ec) {
        create_logger("[FEHLER] Plugin-Ordner " + shown_path(plugin_folder) +
                      " konnte nicht angelegt werden: " + platform::error_reason(ec));
        return false;
    }

    const std::filesystem::path target = plugin_folder / "scs-telemetry.dll";
    if (!std::filesystem::is_regular_file(source, ec)) {
        create_logger("[WARNUNG] Plugin: '" + shown_path(source) + "' existiert nicht!");
        return false;
    }
    if (std::filesystem::is_regular_file(target, ec)) return true;

    // skip_existing: a plugin that appeared meanwhile is never overwritten.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::skip_existing, ec);
    if (ec) {
        create_logger("[FEHLER] Kopieren des Plugin nicht möglich: '" + shown_path(target) +
                      "': " + platform::error_reason(ec));
        return false;
    }
    create_logger("[INFO] scs-telemetry.dll wurde nach " + shown_path(plugin_folder) + " kopiert.");
    return true;
}

}  // namespace trelvik

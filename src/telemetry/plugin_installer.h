#pragma once

#include <filesystem>
#include <string>

namespace trelvik {

// Copies the shipped telemetry plugin into <folder>/bin/win_x64/plugins unless a plugin file is
// already there. True when the file is in place afterwards.
bool install_scs_telemetry_dll(const std::string& folder, const std::string& game = "ETS2");

// The same with the plugin taken from `source` instead of the shipped file.
bool install_scs_telemetry_dll_from(const std::filesystem::path& source, const std::string& folder,
                                    const std::string& game);

}  // namespace trelvik

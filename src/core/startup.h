#pragma once

#include <filesystem>
#include <optional>

#include "core/config.h"
#include "core/prompts.h"

namespace trelvik {

// The Steam ID that every upload of this run sends: steam_id as loaded at start (text, the number 0
// or "--"), or "0" when missing. Set by run_start_sequence and, through adopt_found_steam_id, by
// the main window before the telemetry thread starts; read-only afterwards.
inline Json STEAM_ID = "0";

// An account found during this run (first-run prompt, main window's fallback) is what the uploads
// send when the configuration gave none: the portal refuses every upload under "0". An ID that
// the configuration held stays fixed for the run.
void adopt_found_steam_id(const std::string& steam_id);

// The start of the program up to the banner: folders and log, configuration, first-run prompts,
// Anti-AFK defaults, banner. Returns the start-up object, or nothing when the program must end
// with exit code 1 (a folder could not be created, or a first-run prompt was cancelled).
std::optional<Json> run_start_sequence(Prompts& prompts, const std::filesystem::path& home);

// The operating-system line of the banner, e.g. "Linux 6.1.0-18-amd64 (64bit)".
std::string system_banner_text();

}  // namespace trelvik

#pragma once

#include <optional>

#include "core/config.h"
#include "core/prompts.h"
#include "core/run_context.h"

namespace trelvik {

// The run's Steam ID, the one every upload sends (see RunContext::steam_id).
const Json& STEAM_ID();

// The start of the program up to the banner: folders and log, configuration, first-run prompts,
// Anti-AFK defaults, banner; in the folders of `run`, whose Steam ID it sets. Returns the start-up
// object, or nothing when the program must end with exit code 1 (a folder could not be created, or
// a first-run prompt was cancelled).
std::optional<Json> run_start_sequence(RunContext& run, Prompts& prompts);

// The operating-system line of the banner, e.g. "Linux 6.1.0-18-amd64 (64bit)".
std::string system_banner_text();

}  // namespace trelvik

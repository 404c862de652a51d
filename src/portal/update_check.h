#pragma once

#include <optional>
#include <string>

#include "core/prompts.h"

namespace trelvik {

// The version the portal names when it differs from ours; nothing when equal or on failure
// (a failure is logged).
std::optional<std::string> check_for_update();

// Runs the check and tells the user about another version; true when one was announced.
bool auto_update(Prompts& prompts);

}  // namespace trelvik

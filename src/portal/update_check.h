#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/prompts.h"
#include "portal/endpoints.h"

namespace trelvik {

// The version the portal names when it differs from ours; nothing when equal or on failure
// (a failure is logged).
std::optional<std::string> check_for_update(std::chrono::milliseconds timeout = PORTAL_TIMEOUT);

// Runs the check and tells the user about another version; true when one was announced.
bool auto_update(Prompts& prompts);

}  // namespace trelvik

#pragma once

#include <chrono>

#include "core/prompts.h"
#include "portal/endpoints.h"

namespace trelvik {

// Asks the portal whether the configured Steam ID belongs to a member and keeps the API key,
// rank and member ID it answers. Every failure is logged and told in an error box; nothing
// reaches the caller.
void check_user(Prompts& prompts, std::chrono::milliseconds timeout = PORTAL_TIMEOUT);

}  // namespace trelvik

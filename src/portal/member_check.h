#pragma once

#include "core/prompts.h"

namespace trelvik {

// Asks the portal whether the configured Steam ID belongs to a member and keeps the API key,
// rank and member ID it answers. Every failure is logged and told in an error box; nothing
// reaches the caller.
void check_user(Prompts& prompts);

}  // namespace trelvik

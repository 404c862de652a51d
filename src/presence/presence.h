#pragma once

#include "core/build_config.h"
#include "presence/presence_client.h"

#include <memory>
#include <string>
#include <vector>

namespace trelvik {

// The company's Discord application; the image names in the presence are assets of it.
inline constexpr const char* DISCORD_BOT_ID = build::DISCORD_APP_ID;

// RPC, the one client: empty until discord_init connected. The presence thread publishes it once,
// then the UI thread alone uses it.
std::shared_ptr<PresenceClient> presence_client();
// Replaces RPC; nullptr drops it (e.g. after update() reported the connection lost, so that later
// ticks stay quiet). Tests put their own client in here.
void set_presence_client(std::shared_ptr<PresenceClient> client);

// Tests: discord_init tries only these endpoints; empty means the system's candidates.
void set_presence_endpoints(std::vector<std::string> endpoints);

// Runs discord_init on a detached thread and returns at once.
void start_discord_rpc();

// Connects once, without retry, and logs the outcome; on success publishes RPC.
void discord_init();

// Shows the activity when RPC is there; the game picks the small image. Failures of the update
// reach the caller.
void rpc_update_safe(const std::string& state, const std::string& game, const std::string& details = "",
                     const std::string& large_image = "logo-hell",
                     const std::string& large_text = "Trelvik Spedition", const std::string& small_image = "",
                     const std::string& small_text = "");

// For the quit: closes RPC if there is one, ignoring every failure. A connect still under way is
// not published anymore.
void close_presence();

}  // namespace trelvik

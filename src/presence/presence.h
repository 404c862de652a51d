#pragma once

#include "core/build_config.h"
#include "presence/presence_client.h"

#include <memory>
#include <string>
#include <vector>

namespace trelvik {

// The company's Discord application; the image names in the presence are assets of it.
inline constexpr const char* DISCORD_BOT_ID = build::DISCORD_APP_ID;

// The program's Discord presence: one connection attempt at start, then the tick's pushes and the
// quit's goodbye. The connect runs in the background; everything else is the UI thread's.
class Presence {
public:
    // endpoints: the sockets discord_init tries; empty means the system's candidates.
    explicit Presence(std::vector<std::string> endpoints = {});
    // An already connected client, as RPC from the start.
    explicit Presence(std::shared_ptr<PresenceClient> client);
    // Closes like close_presence; a connect still under way is not published anymore.
    ~Presence();
    Presence(const Presence&) = delete;
    Presence& operator=(const Presence&) = delete;

    // Runs discord_init in the background and returns at once.
    void start_discord_rpc();

    // Connects once, without retry, and logs the outcome; on success publishes RPC.
    void discord_init();

    // Shows the activity when RPC is there; the game picks the small image. Failures of the update
    // reach the caller.
    void rpc_update_safe(const std::string& state, const std::string& game, const std::string& details = "",
                         const std::string& large_image = "logo-hell",
                         const std::string& large_text = "Trelvik Spedition",
                         const std::string& small_image = "", const std::string& small_text = "");

    // Drops RPC without a goodbye, after an update reported the connection lost: later ticks stay
    // quiet and Discord is not asked again in this run.
    void drop_client();

    // For the quit: closes RPC if there is one, ignoring every failure. A connect still under way is
    // not published anymore.
    void close_presence();

    // RPC, the one client: empty until discord_init connected.
    std::shared_ptr<PresenceClient> client() const;

private:
    struct State;
    // Shared with a connect under way, which may outlive this object.
    std::shared_ptr<State> state_;
};

}  // namespace trelvik

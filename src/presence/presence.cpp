#include "presence/presence.h"

#include "core/logger.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace trelvik {

namespace {

// Discord application ids are decimal snowflakes; anything else is a mistyped build setting.
consteval bool is_application_id(std::string_view id) {
    if (id.size() < 17 || id.size() > 20) return false;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
static_assert(is_application_id(DISCORD_BOT_ID), "TRELVIK_DISCORD_APP_ID must be a Discord application id");

struct PresenceState {
    std::mutex mutex;
    std::shared_ptr<PresenceClient> rpc;  // RPC
    std::vector<std::string> endpoints;
    // close_presence counts up, so that a connect that finishes during the quit is not published.
    std::uint64_t generation = 0;
};

// Never destroyed: the detached presence thread may still be connecting while the program exits.
PresenceState& presence_state() {
    static auto* state = new PresenceState;
    return *state;
}

bool still_current(std::uint64_t generation) {
    auto& state = presence_state();
    std::lock_guard lock(state.mutex);
    return state.generation == generation;
}

void log_unavailable(std::string_view error) {
    create_logger("[WARNUNG] Discord RPC nicht verfügbar: " + std::string(error));
}

}  // namespace

std::shared_ptr<PresenceClient> presence_client() {
    auto& state = presence_state();
    std::lock_guard lock(state.mutex);
    return state.rpc;
}

void set_presence_client(std::shared_ptr<PresenceClient> client) {
    auto& state = presence_state();
    std::lock_guard lock(state.mutex);
    state.rpc = std::move(client);
}

void set_presence_endpoints(std::vector<std::string> endpoints) {
    auto& state = presence_state();
    std::lock_guard lock(state.mutex);
    state.endpoints = std::move(endpoints);
}

void start_discord_rpc() {
    try {
        std::thread(discord_init).detach();
    } catch (const std::exception& e) {
        log_unavailable(e.what());
    }
}

void discord_init() {
    auto& state = presence_state();
    std::uint64_t generation;
    std::vector<std::string> endpoints;
    {
        std::lock_guard lock(state.mutex);
        generation = state.generation;
        endpoints = state.endpoints;
    }
    try {
        auto client = endpoints.empty()
                          ? std::make_shared<PresenceClient>(DISCORD_BOT_ID)
                          : std::make_shared<PresenceClient>(DISCORD_BOT_ID, std::move(endpoints));
        client->connect();
        bool published = false;
        {
            std::lock_guard lock(state.mutex);
            if (state.generation == generation) {
                state.rpc = client;
                published = true;
            }
        }
        if (!published) {
            try {
                client->close();
            } catch (...) {
            }
            return;
        }
        create_logger("[INFO] Discord Client verbunden ✅");
    } catch (const std::exception& e) {
        if (still_current(generation)) log_unavailable(e.what());
    } catch (...) {
        if (still_current(generation)) log_unavailable("unbekannter Fehler");
    }
}

void rpc_update_safe(const std::string& state, const std::string& game, const std::string& details,
                     const std::string& large_image, const std::string& large_text,
                     const std::string& small_image, const std::string& small_text) {
    const auto client = presence_client();
    if (!client) return;
    std::string small = small_image;
    if (game == "ETS2") {
        small = "ets2";
    } else if (game == "ATS") {
        small = "ats";
    }
    client->update(state, details, large_image, small.empty() ? std::nullopt : std::optional(small),
                   large_text, small_text.empty() ? std::nullopt : std::optional(small_text));
}

void close_presence() {
    std::shared_ptr<PresenceClient> client;
    {
        auto& state = presence_state();
        std::lock_guard lock(state.mutex);
        ++state.generation;
        client = std::move(state.rpc);
        state.rpc.reset();
    }
    if (!client) return;
    try {
        client->close();
    } catch (...) {
    }
}

}  // namespace trelvik

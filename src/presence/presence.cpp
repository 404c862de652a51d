#include "presence/presence.h"

#include "core/logger.h"
#include "core/ui_dispatch.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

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

void log_unavailable(std::string_view error) {
    create_logger("[WARNUNG] Discord RPC nicht verfügbar: " + std::string(error));
}

}  // namespace

struct Presence::State {
    std::mutex mutex;
    std::shared_ptr<PresenceClient> rpc;  // RPC
    std::vector<std::string> endpoints;
    // close_presence counts up, so that a connect that finishes during the quit is not published.
    std::uint64_t generation = 0;

    bool still_current(std::uint64_t at) {
        std::lock_guard lock(mutex);
        return generation == at;
    }

    void connect() {
        std::uint64_t at;
        std::vector<std::string> candidates;
        {
            std::lock_guard lock(mutex);
            at = generation;
            candidates = endpoints;
        }
        try {
            auto client = candidates.empty()
                              ? std::make_shared<PresenceClient>(DISCORD_BOT_ID)
                              : std::make_shared<PresenceClient>(DISCORD_BOT_ID, std::move(candidates));
            client->connect();
            bool published = false;
            {
                std::lock_guard lock(mutex);
                if (generation == at) {
                    rpc = client;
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
            if (still_current(at)) log_unavailable(e.what());
        } catch (...) {
            if (still_current(at)) log_unavailable("unbekannter Fehler");
        }
    }
};

Presence::Presence(std::vector<std::string> endpoints) : state_(std::make_shared<State>()) {
    state_->endpoints = std::move(endpoints);
}

Presence::Presence(std::shared_ptr<PresenceClient> client) : state_(std::make_shared<State>()) {
    state_->rpc = std::move(client);
}

Presence::~Presence() {
    close_presence();
}

void Presence::start_discord_rpc() {
    try {
        run_in_background([state = state_] { state->connect(); });
    } catch (const std::exception& e) {
        log_unavailable(e.what());
    }
}

void Presence::discord_init() {
    state_->connect();
}

std::shared_ptr<PresenceClient> Presence::client() const {
    std::lock_guard lock(state_->mutex);
    return state_->rpc;
}

void Presence::drop_client() {
    std::lock_guard lock(state_->mutex);
    state_->rpc.reset();
}

void Presence::rpc_update_safe(const std::string& state, const std::string& game, const std::string& details,
                               const std::string& large_image, const std::string& large_text,
                               const std::string& small_image, const std::string& small_text) {
    const auto rpc = client();
    if (!rpc) return;
    std::string small = small_image;
    if (game == "ETS2") {
        small = "ets2";
    } else if (game == "ATS") {
        small = "ats";
    }
    rpc->update(state, details, large_image, small.empty() ? std::nullopt : std::optional(small), large_text,
                small_text.empty() ? std::nullopt : std::optional(small_text));
}

void Presence::close_presence() {
    std::shared_ptr<PresenceClient> rpc;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->generation;
        rpc = std::move(state_->rpc);
        state_->rpc.reset();
    }
    if (!rpc) return;
    try {
        rpc->close();
    } catch (...) {
    }
}

}  // namespace trelvik

#pragma once

// A Discord peer's view of what a presence client sent, for the presence tests.

#include "presence/presence_client.h"
#include "support/discord_peer.h"
#include "support/eventually.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelvik::test {

using nlohmann::json;

inline constexpr const char* APP_ID = "123456789012345678";

inline std::string header(std::uint32_t opcode, std::uint32_t length) {
    std::string bytes;
    for (std::uint32_t value : {opcode, length}) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(value >> shift));
    }
    return bytes;
}

inline std::string frame_bytes(std::uint32_t opcode, const std::string& payload) {
    return header(opcode, static_cast<std::uint32_t>(payload.size())) + payload;
}

using Peer = DiscordPeer;
using Frame = Peer::Frame;
using Greeting = std::function<void(Peer&)>;

inline PresenceTiming timing(std::chrono::milliseconds send_interval = std::chrono::milliseconds(0),
                             std::chrono::milliseconds ready = std::chrono::seconds(2)) {
    return {ready, send_interval};
}

inline std::shared_ptr<PresenceClient> connect_to(Peer& peer, PresenceTiming t = timing(),
                                                  PresenceClient::Seams seams = {}) {
    auto client = std::make_shared<PresenceClient>(APP_ID, std::vector{peer.endpoint()}, t, std::move(seams));
    client->connect();
    return client;
}

inline void show(PresenceClient& client, const std::string& state,
                 const std::string& details = "Hamburg → Berlin") {
    client.update(state, details, "logo-hell", "ets2", "Trelvik Spedition", std::nullopt);
}

// What the client sent, looked at in order. A look ends at a sign from the client: its answer to a
// ping, or its goodbye. The client answers a ping before it sends anything else in the same call,
// and it writes a whole call's frames before the call returns, so a later look sees the rest.
class Sent {
public:
    explicit Sent(Peer& peer) : peer_(peer), seen_(peer.frames().size()) {}

    // The peer pings, `update` lets the client read and answer it: the frames sent before that answer.
    std::optional<std::vector<Frame>> until_pong(const std::function<void()>& update) {
        const std::string payload = R"({"mark":)" + std::to_string(++pings_) + "}";
        if (!peer_.send(3, payload)) return std::nullopt;
        update();
        return until([&](const Frame& f) { return f.opcode == 4 && f.payload == payload; });
    }
    // The frames sent before the client's goodbye.
    std::optional<std::vector<Frame>> until_close(PresenceClient& client) {
        client.close();
        return until([](const Frame& f) { return f.opcode == 2; });
    }
    // The next frame the client sends.
    std::optional<Frame> next() {
        if (!eventually([&] { return peer_.frames().size() > seen_; }, std::chrono::seconds(5)))
            return std::nullopt;
        return peer_.frames()[seen_++];
    }

private:
    std::optional<std::vector<Frame>> until(const std::function<bool(const Frame&)>& sign) {
        std::vector<Frame> frames;
        std::size_t at = seen_;
        const bool found = eventually(
            [&] {
                frames = peer_.frames();
                for (at = seen_; at < frames.size(); ++at) {
                    if (sign(frames[at])) return true;
                }
                return false;
            },
            std::chrono::seconds(5));
        if (!found) return std::nullopt;
        std::vector<Frame> before(frames.begin() + static_cast<std::ptrdiff_t>(seen_),
                                  frames.begin() + static_cast<std::ptrdiff_t>(at));
        seen_ = at + 1;
        return before;
    }

    Peer& peer_;
    std::size_t seen_;
    int pings_ = 0;
};

// The states of the SET_ACTIVITY frames, and any other frame by its opcode.
inline std::vector<std::string> states(const std::optional<std::vector<Frame>>& frames) {
    std::vector<std::string> out;
    for (const Frame& frame : frames.value_or(std::vector<Frame>{})) {
        const bool activity =
            frame.opcode == 1 && frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY";
        out.push_back(activity
                          ? frame.body.value(json::json_pointer("/args/activity/state"), std::string("-"))
                          : "opcode " + std::to_string(frame.opcode));
    }
    return out;
}

inline std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace trelvik::test

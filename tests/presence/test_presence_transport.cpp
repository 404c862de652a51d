// The presence client over the system's real transport to a Discord peer: a Unix socket on Linux, a
// named pipe on Windows (under Wine in scripts/test-windows.sh).
#include "presence/presence_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/error.h"
#include "platform/ipc_socket.h"
#include "support/discord_peer.h"
#include "support/eventually.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

TEST(PresenceTransport, HandshakeActivityAndGoodbyeReachThePeer) {
    const std::string endpoint = test::DiscordPeer::unique_endpoint();
    test::DiscordPeer peer(endpoint);
    ASSERT_TRUE(peer.listening());
    PresenceClient client("123456789012345678", {endpoint}, PresenceTiming{5000ms, 0ms});
    client.connect();
    client.update("Rang: Fahrer", "Mitglied: Jürgen", "logo-hell", std::nullopt, "Trelvik Spedition", std::nullopt);
    ASSERT_TRUE(test::eventually([&] { return peer.frames().size() >= 2; }, 5s));
    client.close();
    ASSERT_TRUE(test::eventually([&] { return peer.frames().size() >= 3; }, 5s));

    const auto frames = peer.frames();
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].body, (Json{{"v", 1}, {"client_id", "123456789012345678"}}));
    EXPECT_EQ(frames[1].opcode, 1u);
    EXPECT_EQ(frames[1].body["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(frames[1].body["args"]["pid"], platform::process_id());
    EXPECT_EQ(frames[1].body["args"]["activity"]["details"], "Mitglied: Jürgen");
    EXPECT_EQ(frames[2].opcode, 2u);
}

TEST(PresenceTransport, NobodyListeningIsReported) {
    PresenceClient client("123456789012345678", {test::DiscordPeer::unique_endpoint()}, PresenceTiming{2000ms, 0ms});
    try {
        client.connect();
        FAIL() << "connected to nobody";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Kein Discord-Client gefunden");
    }
}

}  // namespace
}  // namespace trelvik

// The program's presence: Discord's one connect at the start, the pushes and the goodbye.
#include "presence/presence.h"

#include "presence/sent_frames.h"
#include "support/test_home.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using namespace test;
using nlohmann::json;

// --- Activities -----------------------------------------------------------------------------------

TEST(PresenceOperations, SendsTheActivityAsGivenLeavingOutEmptyTexts) {
    Peer peer(Peer::unique_endpoint());
    Presence presence(connect_to(peer));
    Sent sent(peer);

    struct Case {
        const char* name;
        std::function<void()> call;
        json activity;  // null: sent without an activity
    };
    const std::string long_text(200, 'x'), long_umlauts = [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "ä";
        return s;
    }();
    const std::vector<Case> cases{
        {"ETS2 with defaults",
         [&] { presence.rpc_update_safe("Rang: 3", "ETS2", "Hamburg → Berlin"); },
         {{"state", "Rang: 3"},
          {"details", "Hamburg → Berlin"},
          {"assets",
           {{"large_image", "logo-hell"}, {"large_text", "Trelvik Spedition"}, {"small_image", "ets2"}}}}},
        {"ATS overrides the small image",
         [&] {
             presence.rpc_update_safe("Rang: 3", "ATS", "", "logo-dunkel", "Firma", "eigenes", "Am Steuer");
         },
         {{"state", "Rang: 3"},
          {"assets",
           {{"large_image", "logo-dunkel"},
            {"large_text", "Firma"},
            {"small_image", "ats"},
            {"small_text", "Am Steuer"}}}}},
        {"game names match exactly",
         [&] { presence.rpc_update_safe("Rang: 3", "ets2"); },
         {{"state", "Rang: 3"},
          {"assets", {{"large_image", "logo-hell"}, {"large_text", "Trelvik Spedition"}}}}},
        {"other game keeps the given small image",
         [&] { presence.rpc_update_safe("Im Menü", "--", "", "logo-hell", "", "pause"); },
         {{"state", "Im Menü"}, {"assets", {{"large_image", "logo-hell"}, {"small_image", "pause"}}}}},
        {"only the image",
         [&] { presence.rpc_update_safe("", "--", "", "logo-hell", ""); },
         {{"assets", {{"large_image", "logo-hell"}}}}},
        {"nothing to show", [&] { presence.rpc_update_safe("", "--", "", "", ""); }, nullptr},
        {"texts cut to what Discord takes",
         [&] { presence.rpc_update_safe(long_text, "--", long_umlauts, "logo-hell", ""); },
         {{"state", std::string(128, 'x')},
          {"details", long_umlauts.substr(0, 256)},
          {"assets", {{"large_image", "logo-hell"}}}}},
    };
    std::set<std::string> nonces;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        auto frame = sent.next();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->opcode, 1u);
        auto command = json::parse(frame->payload);
        EXPECT_EQ(command["cmd"], "SET_ACTIVITY");
        EXPECT_EQ(command["args"]["pid"], ::getpid());
        EXPECT_EQ(command["args"].value("activity", json(nullptr)), c.activity);
        ASSERT_TRUE(command["nonce"].is_string());
        EXPECT_TRUE(nonces.insert(command["nonce"].get<std::string>()).second) << "nonce used twice";
    }
}

TEST(PresenceOperations, WithoutAClientUpdatesAreIgnored) {
    Presence presence;
    EXPECT_NO_THROW(presence.rpc_update_safe("Rang: 3", "ETS2"));
    EXPECT_NO_THROW(presence.close_presence());
}

// --- The program's operations ---------------------------------------------------------------------

using DiscordInit = test::TestHome;

TEST_F(DiscordInit, WithoutDiscordLogsOneWarningAndLeavesNoClient) {
    Presence presence({(home / "discord-ipc-0").string()});
    presence.discord_init();
    EXPECT_EQ(
        test::log_messages(),
        std::vector<std::string>{"[WARNUNG] Discord RPC nicht verfügbar: Kein Discord-Client gefunden"});
    EXPECT_EQ(presence.client(), nullptr);
    EXPECT_NO_THROW(presence.rpc_update_safe("Rang: 3", "ETS2"));
}

TEST_F(DiscordInit, ConnectsWithTheApplicationIdPublishesAndClosesOnQuit) {
    Peer peer(Peer::unique_endpoint());
    Presence presence({peer.endpoint()});
    presence.discord_init();
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Discord Client verbunden ✅"});
    ASSERT_NE(presence.client(), nullptr);
    Sent sent(peer);
    const auto frames = peer.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].body["client_id"], DISCORD_BOT_ID);

    presence.close_presence();
    EXPECT_EQ(presence.client(), nullptr);
    auto goodbye = sent.next();
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->opcode, 2u);
    EXPECT_EQ(goodbye->payload, "{}");
}

TEST_F(DiscordInit, RefusedActivityIsLoggedAndTheConnectionStays) {
    Peer peer(Peer::unique_endpoint());
    auto client = connect_to(peer);
    Sent sent(peer);
    show(*client, "R");
    EXPECT_EQ(states(sent.until_pong([&] { show(*client, "R"); })), std::vector<std::string>{"R"});
    ASSERT_TRUE(peer.send(
        1,
        R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4000,"message":"state too short"},"nonce":"1"})"));
    show(*client, "R");
    show(*client, "Rang: 3");
    EXPECT_EQ(states(sent.until_pong([&] { show(*client, "Rang: 3"); })),
              std::vector<std::string>{"Rang: 3"});
    EXPECT_EQ(test::log_messages(),
              std::vector<std::string>{"[WARNUNG] Discord lehnt die Aktivität ab: state too short"});
}

TEST_F(DiscordInit, StartReturnsAtOnceAndConnectsInTheBackground) {
    // Discord holds its READY back until the test lets it go: a start that waited for it would
    // come back only after giving up.
    Peer peer(Peer::unique_endpoint(), {{}, [](Peer& p) {
                                            p.wait_for_release();
                                            Peer::ready(p);
                                        }});
    Presence presence({peer.endpoint()});
    presence.start_discord_rpc();
    ASSERT_TRUE(test::eventually([&] { return !peer.frames().empty(); }, 5s)) << "no handshake";
    EXPECT_TRUE(test::log_messages().empty());
    EXPECT_EQ(presence.client(), nullptr);

    peer.release();
    ASSERT_TRUE(test::eventually([&] { return !test::log_messages().empty(); }, 5s));
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Discord Client verbunden ✅"});
    EXPECT_NE(presence.client(), nullptr);
}

}  // namespace
}  // namespace trelvik

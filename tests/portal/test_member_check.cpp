#include "portal/member_check.h"

#include <gtest/gtest.h>

#include <chrono>

#include "devportal/portal_server.h"
#include "support/hanging_server.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

const std::string kNotMemberBox =
    "error Trelvik Telemetrie: Deine SteamID konnte keinem Mitglied zugeordnet werden.";
const std::string kAuth02Box =
    "error Trelvik Telemetrie: Authentifizierung fehlgeschlagen\nBitte versuche es erneut.\nFehlercode: "
    "Auth02";
const std::string kAuth03Box =
    "error Trelvik Telemetrie: Authentifizierung nicht möglich\nBitte versuche es erneut.\nFehlercode: "
    "Auth03";
const std::vector<std::string> kAuth03Lines = {"[INFO] API_KEY ungültig #3",
                                               "[FEHLER] Authentifizierung nicht möglich"};

class MemberCheckTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        save_config(Json{{"steam_id", "76561198000000042"}, {"rank", "Alt"}, {"uID", 3}});
        set_api_key("alter-schluessel");
        std::filesystem::remove(LOG_FILE);
    }
};

TEST_F(MemberCheckTest, EachAnswerEndsOnItsPath) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> log;  // after "SteamID: …"; Auth03 cases list only their first two lines
        std::string box;
        Json rank, uid;
        std::string key;
        std::string error = {};  // the Auth03 cases' "{error}"
    };
    const std::vector<std::string> not_member = {
        "[WARNUNG] API_KEY ungültig #01", "[WARNUNG] SteamID konnte keinem Mitglied zugeordnet werden",
        "[WARNUNG] Speicherung der Telemetrie Daten nicht möglich", "[INFO] Config gespeichert"};
    const Case cases[] = {
        {"member",
         200,
         R"({"status":"ok","api_key":"neuer-schluessel","rank":"Disponent","uID":17,"x":[1]})",
         {"[INFO] API_KEY erfolgreich überprüft.", "[INFO] Config gespeichert"},
         "",
         "Disponent",
         17,
         "neuer-schluessel"},
        {"member without rank and uID",
         200,
         R"({"status":"ok","api_key":"k2"})",
         {"[INFO] API_KEY erfolgreich überprüft.", "[INFO] Config gespeichert"},
         "",
         nullptr,
         nullptr,
         "k2"},
        {"status in upper case", 200, R"({"status":"OK","api_key":"x"})", not_member, kNotMemberBox, "Alt", 0,
         "alter-schluessel"},
        {"no status", 200, R"({"api_key":"x"})", not_member, kNotMemberBox, "Alt", 0, "alter-schluessel"},
        {"server error",
         500,
         R"({"status":"ok"})",
         {"[INFO] API_KEY ungültig #02", "[FEHLER] Authentifizierung fehlgeschlagen",
          "[FEHLER] Fehlermeldung: 500", "[INFO] Config gespeichert"},
         kAuth02Box,
         "Alt",
         0,
         "alter-schluessel"},
        {"not JSON", 200, "<html>Wartung</html>", kAuth03Lines, kAuth03Box, "Alt", 0, "alter-schluessel",
         "Antwort ist kein gültiges JSON: Syntaxfehler in Zeile 1, Spalte 1"},
        {"syntax error on the second line", 200, "{\n  \"status\": ok\n}", kAuth03Lines, kAuth03Box, "Alt", 0,
         "alter-schluessel", "Antwort ist kein gültiges JSON: Syntaxfehler in Zeile 2, Spalte 13"},
        {"cut short", 200, R"({"status":"ok",)", kAuth03Lines, kAuth03Box, "Alt", 0, "alter-schluessel",
         "Antwort ist kein gültiges JSON: vorzeitiges Ende in Zeile 1, Spalte 16"},
        {"empty", 200, "", kAuth03Lines, kAuth03Box, "Alt", 0, "alter-schluessel",
         "Antwort ist kein gültiges JSON: kein Inhalt"},
        {"list instead of object", 200, "[1,2]", kAuth03Lines, kAuth03Box, "Alt", 0, "alter-schluessel",
         "Antwort ist kein JSON-Objekt"},
        {"invalid UTF-8", 200, "{\"status\":\"ok\",\"api_key\":\"\xff\"}", kAuth03Lines, kAuth03Box, "Alt", 0,
         "alter-schluessel", "Antwort ist kein gültiges JSON: ungültiges UTF-8 in Zeile 1, Spalte 27"},
        {"number out of range", 200, R"({"status":"ok","api_key":"k","uID":1e999})", kAuth03Lines, kAuth03Box,
         "Alt", 0, "alter-schluessel", "Antwort ist kein gültiges JSON: Zahl außerhalb des Wertebereichs"},
        {"key of the wrong type", 200, R"({"status":"ok","api_key":12345})", kAuth03Lines, kAuth03Box, "Alt",
         0, "alter-schluessel", "Die Antwort enthält keinen API_KEY"},
        {"key missing", 200, R"({"status":"ok","rank":"R"})", kAuth03Lines, kAuth03Box, "Alt", 0,
         "alter-schluessel", "Die Antwort enthält keinen API_KEY"},
        {"rank is an object", 200, R"({"status":"ok","api_key":"k","rank":{"a":1}})", kAuth03Lines,
         kAuth03Box, "Alt", 0, "alter-schluessel", "Unerwarteter Wert für \"rank\" in der Antwort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LOG_FILE);
        save_config(Json{{"steam_id", "76561198000000042"}, {"rank", "Alt"}, {"uID", 3}});
        set_api_key("alter-schluessel");
        std::filesystem::remove(LOG_FILE);
        prompts.shown.clear();

        ScriptedServer server(ScriptedServer::answer(c.status, c.body));
        use_portal(server.url());
        check_user(prompts);

        auto log = log_after_load();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "SteamID: 76561198000000042");
        std::vector<std::string> rest(log.begin() + 1, log.end());
        if (c.box == kAuth03Box) {
            ASSERT_EQ(rest.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + 2), c.log);
            EXPECT_EQ(rest[2], "[FEHLER] Fehlermeldung: " + c.error);
            EXPECT_EQ(rest[3], "[INFO] Config gespeichert");
        } else {
            EXPECT_EQ(rest, c.log);
        }
        EXPECT_EQ(prompts.shown,
                  c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});

        Json config = get_config();
        EXPECT_EQ(config["rank"], c.rank);
        EXPECT_EQ(config["uID"], c.uid);
        EXPECT_EQ(get_api_key(), c.key);
        EXPECT_EQ(test::read_file(CONFIG_FILE).find(c.key), std::string::npos);
        EXPECT_EQ(test::read_file(LOG_FILE).find(c.key), std::string::npos);

        auto received = server.received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].path, "/Telemetry/auth.php");
        EXPECT_EQ(received[0].body, R"({"steam_id":"76561198000000042"})");
    }
}

TEST_F(MemberCheckTest, SteamIdIsSentAsStored) {
    ScriptedServer server(ScriptedServer::answer(200, R"({"status":"nein"})"));
    use_portal(server.url());

    save_config(Json{{"steam_id", 0}});
    check_user(prompts);
    save_config(Json{{"uID", 5}});
    std::filesystem::remove(LOG_FILE);
    check_user(prompts);

    auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].body, R"({"steam_id":0})");
    EXPECT_EQ(received[1].body, R"({"steam_id":""})");
    EXPECT_EQ(log_after_load().at(0), "SteamID: ");
}

TEST_F(MemberCheckTest, UnreachablePortalShowsAuth03) {
    use_portal(test::unreachable_url());
    check_user(prompts);
    EXPECT_EQ(prompts.shown, std::vector<std::string>{kAuth03Box});
    EXPECT_EQ(get_config()["uID"], 0);
    EXPECT_EQ(get_config()["rank"], "Alt");
}

// The program waits the portal's time-out; tests hand shorter ones to see the rule itself.
static_assert(PORTAL_TIMEOUT == std::chrono::seconds(5));

TEST_F(MemberCheckTest, SilentPortalFailsAfterTheTimeOutItWasGiven) {
    using namespace std::chrono_literals;
    test::HangingServer silent;
    use_portal(silent.url());
    for (auto timeout : {300ms, 1200ms}) {
        SCOPED_TRACE(timeout.count());
        prompts.shown.clear();
        std::filesystem::remove(LOG_FILE);
        const auto started = std::chrono::steady_clock::now();
        check_user(prompts, timeout);
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(prompts.shown, std::vector<std::string>{kAuth03Box});
        auto log = log_after_load();
        ASSERT_EQ(log.size(), 5u);
        EXPECT_EQ(log[3], "[FEHLER] Fehlermeldung: Zeitüberschreitung: keine vollständige Antwort nach " +
                              std::to_string(timeout.count()) + " ms");
        EXPECT_EQ(get_config()["uID"], 0);
        EXPECT_GE(waited, timeout * 9 / 10);  // Qt's coarse timers may fire a little early
        // Far below the program's own five seconds: the time-out given is the one waited.
        EXPECT_LT(waited, timeout + 3s);
    }
    EXPECT_EQ(silent.accepted(), 2);
}

TEST_F(MemberCheckTest, ReferencePortalConfirmsItsDemoMember) {
    devportal::PortalServer portal({(home / "portal.sqlite").string(), 0});
    portal.start();
    use_portal(portal.base_url());
    auto member = portal.members().at(0);
    save_config(Json{{"steam_id", member.steam_id}});

    check_user(prompts);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(get_config()["rank"], member.rank);
    EXPECT_EQ(get_config()["uID"], member.uid);
    EXPECT_EQ(get_api_key(), member.api_key);
    EXPECT_EQ(test::read_file(LOG_FILE).find(member.api_key), std::string::npos);
}

}  // namespace
}  // namespace trelvik

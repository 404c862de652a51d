#include "portal/telemetry_upload.h"

#include <gtest/gtest.h>

#include "core/startup.h"
#include "devportal/portal_server.h"
#include "platform/error.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

class UploadTest : public test::PortalTest {
protected:
    void upload(const Json& time = "2 h 5 min") {
        save_telemetry(context(), "ETS2", 87, "Hamburg", "Frankfurt am Main", "Maschinen", 123.45, time,
                       -1234.5, 42.0);
    }
};

TEST_F(UploadTest, RequestBodyKeepsOrderAndTypes) {
    ScriptedServer server(ScriptedServer::answer(200, R"({"status":"egal"})"));
    use_portal(server.url());

    upload();
    set_api_key("schluessel-1");
    use_steam_id(0);
    upload(0);

    auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].path, "/Telemetry/telemetry.php");
    EXPECT_EQ(
        received[0].body,
        R"({"api_key":"","steam_id":"0","task":{"game":"ETS2","city":"Hamburg","destCity":"Frankfurt am Main",)"
        R"("cargo":"Maschinen","distance":123.45,"time":"2 h 5 min","kmh":87,"coordX":-1234.5,"coordY":42.0}})");
    EXPECT_EQ(received[1].body,
              R"({"api_key":"schluessel-1","steam_id":0,"task":{"game":"ETS2","city":"Hamburg",)"
              R"("destCity":"Frankfurt am Main","cargo":"Maschinen","distance":123.45,"time":0,"kmh":87,)"
              R"("coordX":-1234.5,"coordY":42.0}})");
    EXPECT_EQ(test::read_file(LOG_FILE).find("schluessel-1"), std::string::npos);
}

TEST_F(UploadTest, AnswersAreLoggedByTheirStatus) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"stored",
         200,
         R"({"status":"OK","taskID":4711})",
         {"[POST] [INFO] Gespeichert. Trucky AuftragsID: #4711"}},
        {"refused",
         200,
         R"({"status":"Failed","uID":17,"msg":"Ungültiges Spiel"})",
         {"[POST] [FEHLER] Telemetrie Daten nicht gespeichert.", "[POST] [FEHLER] UserID: 17",
          "[POST] [FEHLER] Ungültiges Spiel"}},
        {"refused without reason",
         200,
         R"({"status":"Failed","uID":null})",
         {"[POST] [FEHLER] Telemetrie Daten nicht gespeichert.",
          "[POST] [FEHLER] UserID: ", "[POST] [FEHLER] "}},
        {"not authenticated",
         200,
         R"({"status":"NOAUTH","steamID":"76561198000000042"})",
         {"[POST] [FEHLER] Telemetrie Daten nicht gespeichert.",
          "[POST] [FEHLER] AUTHENTIFIZIERUNG FEHLGESCHLAGEN", "[POST] [FEHLER] SteamID: 76561198000000042"}},
        {"status in lower case", 200, R"({"status":"ok","taskID":1})", {}},
        {"no status", 200, R"({"taskID":1})", {}},
        {"status not a text", 200, R"({"status":1})", {}},
        {"not found", 404, R"({"status":"OK"})", {"[POST] [FEHLER] Fehler beim übermitteln: 404"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LOG_FILE);
        ScriptedServer server(ScriptedServer::answer(c.status, c.body));
        use_portal(server.url());
        upload();
        std::vector<std::string> expected = {"[DEBUG] SteamID : 0"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(test::log_messages(), expected);
    }
}

TEST_F(UploadTest, FailuresReachTheCallerAfterTheDebugLine) {
    ScriptedServer not_json(ScriptedServer::answer(200, "<html>"));
    for (const std::string& url : {not_json.url(), test::unreachable_url()}) {
        std::filesystem::remove(LOG_FILE);
        use_portal(url);
        EXPECT_THROW(upload(), Error) << url;
        EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[DEBUG] SteamID : 0"}) << url;
    }
}

TEST_F(UploadTest, ReferencePortalStoresTheRecordOrRefusesAStranger) {
    devportal::PortalServer portal({(home / "portal.sqlite").string(), 0});
    portal.start();
    use_portal(portal.base_url());
    auto member = portal.members().at(0);

    set_api_key(member.api_key);
    use_steam_id(member.steam_id);
    upload(0);
    ASSERT_EQ(portal.job_count(), 1);
    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("[POST] [INFO] Gespeichert. Trucky AuftragsID: #", 0), 0u) << log[1];
    long long task_id = std::stoll(log[1].substr(log[1].find('#') + 1));
    auto job = portal.job(task_id);
    ASSERT_TRUE(job);
    EXPECT_EQ((*job)["destCity"], "Frankfurt am Main");
    EXPECT_EQ((*job)["time"], Json(0));
    EXPECT_EQ((*job)["kmh"], Json(87));
    EXPECT_EQ((*job)["distance"], Json(123.45));

    std::filesystem::remove(LOG_FILE);
    set_api_key("falscher-schluessel");
    upload();
    EXPECT_EQ(portal.job_count(), 1);
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[DEBUG] SteamID : " + member.steam_id,
                                        "[POST] [FEHLER] Telemetrie Daten nicht gespeichert.",
                                        "[POST] [FEHLER] AUTHENTIFIZIERUNG FEHLGESCHLAGEN",
                                        "[POST] [FEHLER] SteamID: " + member.steam_id}));
}

}  // namespace
}  // namespace trelvik

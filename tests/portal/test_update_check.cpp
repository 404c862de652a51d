#include "portal/update_check.h"

#include <gtest/gtest.h>

#include "core/constants.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

class UpdateCheckTest : public test::PortalTest {};

const std::string kNewest = "Die Trelvik Telemetrie hat die neuste Version";
const std::string kUpdateBox =
    "error Trelvik Telemetrie: Ein Update ist verfügbar!\nLade die aktuelle Version aus dem VuduzeDizado "
    "herunter";

TEST_F(UpdateCheckTest, AnswersAndWhatTheUserIsTold) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool announced;
        std::vector<std::string> log;  // "[FEHLER] - …" is checked by its prefix
    };
    const std::vector<std::string> failed = {"[FEHLER] Update Check fehlgeschlagen", "[FEHLER] - ", kNewest};
    const Case cases[] = {
        {"same version", 200, std::string(R"({"latest_version":")") + SCRIPT_VERSION + "\"}", false, {kNewest}},
        {"same version with white space", 200, "{\"latest_version\":\" " + std::string(SCRIPT_VERSION) + " \\n\"}", false, {kNewest}},
        {"older version",
         200,
         R"({"latest_version":"1.0.2.9"})",
         true,
         {"[UPDATE INFO] Ein Update für die Trelvik Telemetrie ist verfügbar!"}},
        {"status is not examined",
         404,
         R"({"latest_version":"2.0"})",
         true,
         {"[UPDATE INFO] Ein Update für die Trelvik Telemetrie ist verfügbar!"}},
        {"empty", 200, R"({"latest_version":""})", false, {kNewest}},
        {"only white space", 200, R"({"latest_version":"  \t"})", false, {kNewest}},
        {"member missing", 200, R"({"version":"2.0"})", false, failed},
        {"not a text", 200, R"({"latest_version":1.1})", false, failed},
        {"not JSON",
         200,
         "Wartungsarbeiten",
         false,
         {"[FEHLER] Update Check fehlgeschlagen",
          "[FEHLER] - Antwort ist kein gültiges JSON: Syntaxfehler in Zeile 1, Spalte 1", kNewest}},
        {"cut short",
         200,
         "{\"latest_version\":\n\"1.0",
         false,
         {"[FEHLER] Update Check fehlgeschlagen",
          "[FEHLER] - Antwort ist kein gültiges JSON: vorzeitiges Ende in Zeile 2, Spalte 5", kNewest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LOG_FILE);
        prompts.shown.clear();
        ScriptedServer server(ScriptedServer::answer(c.status, c.body));
        use_portal(server.url());

        EXPECT_EQ(auto_update(prompts), c.announced);
        EXPECT_EQ(prompts.shown,
                  c.announced ? std::vector<std::string>{kUpdateBox} : std::vector<std::string>{});
        auto log = test::log_messages();
        ASSERT_EQ(log.size(), c.log.size());
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_EQ(log[i].rfind(c.log[i], 0), 0u) << log[i];
        ASSERT_EQ(server.received().size(), 1u);
        EXPECT_EQ(server.received()[0].method, "GET");
        EXPECT_EQ(server.received()[0].path, "/Telemetry/download/version.json");
    }
}

TEST_F(UpdateCheckTest, UnreachablePortalCountsAsNoUpdate) {
    use_portal(test::unreachable_url());
    EXPECT_EQ(check_for_update(), std::nullopt);
    EXPECT_FALSE(auto_update(prompts));
    EXPECT_TRUE(prompts.shown.empty());
    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4], kNewest);
}

TEST_F(UpdateCheckTest, CheckNamesTheOtherVersionWithoutBlanks) {
    ScriptedServer server(ScriptedServer::answer(200, R"({"latest_version":" 1.1.0.0\n"})"));
    use_portal(server.url());
    EXPECT_EQ(check_for_update(), "1.1.0.0");
}

}  // namespace
}  // namespace trelvik

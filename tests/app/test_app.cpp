// The start after the member check, wired as the program wires it, under the test display.
#include "app/app.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/startup.h"
#include "presence/presence.h"
#include "support/main_window_parts.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/user_keys.h"
#include "ui/main_window.h"

namespace trelvik {
namespace {

using test::part;
using test::ScriptedServer;

class AppTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        use_portal(portal.url());
        test::write_file(
            home / "Steam" / "config" / "loginusers.vdf",
            "\"users\" { \"76561198000000042\" { \"PersonaName\" \"Straße\" \"MostRecent\" \"1\" } }");
        config = test::member_start_config(home);
        save_config(config);
        std::filesystem::remove(LOG_FILE);
    }

    std::unique_ptr<App> start(bool start_workers) {
        return std::make_unique<App>(
            context(), config, prompts, presence,
            App::Seams{[this](int code) { exit_codes.push_back(code); }, start_workers});
    }

    ScriptedServer portal{
        ScriptedServer::answer(200, std::string(R"({"latest_version":")") + SCRIPT_VERSION + "\"}")};
    Json config;
    Presence presence;
    std::vector<int> exit_codes;
};

TEST_F(AppTest, StartsInTheOrderOfAStartAndTheHotkeySwitchesAntiAfk) {
    auto app = start(true);
    TelemetryUI& window = app->window();
    window.show();
    EXPECT_EQ(part<QLabel>(window, "steam_label").text(), "Angemeldet als: Jörg");
    EXPECT_EQ(window.findChild<QLabel*>("update_banner"), nullptr);
    // The plugin goes to ETS2 only; the shipped file is missing in the build tree.
    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("[WARNUNG] Plugin: '", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "Die Trelvik Telemetrie hat die neuste Version");
    EXPECT_EQ(log[2], "[INFO] TelemetryManager gestartet");

    // The listener comes up in the background: the user presses until it has seen one press.
    test::UserKeys user;
    const auto seen = [] {
        const auto lines = test::log_messages();
        return std::count(lines.begin(), lines.end(), "Hotkey erkannt: f8");
    };
    for (int attempt = 0; attempt < 10 && seen() == 0; ++attempt) {
        user.type({"F8"});
        if (QTest::qWaitFor([&] { return seen() > 0; }, 2000)) break;
    }
    ASSERT_EQ(seen(), 1);
    auto& toggle = part<QPushButton>(window, "afk_toggle");
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggle.text() == "Anti-AFK deaktivieren"; }, 3000))
        << toggle.text().toStdString();
    EXPECT_EQ(test::log_messages().back(), "[INFO] Anti-AFK aktiviert");
}

TEST_F(AppTest, SteamCheckRunsWhenTheIdOrNameIsEmpty) {
    // The uploads of the run take a found account only when the configuration gave no ID.
    struct Case {
        const char* name;
        Json steam_id, steam_name, upload_id_at_start, upload_id_after;
    } cases[] = {
        {"ID 0", 0, "Jörg", 0, "76561198000000042"},
        {"ID missing from the file", nullptr, "Jörg", "0", "76561198000000042"},
        {"name empty, ID stored", "76561190000000001", "", "76561190000000001", "76561190000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LOG_FILE);
        config["steam_id"] = c.steam_id;
        config["steam_name"] = c.steam_name;
        config["uID"] = 7;
        use_steam_id(c.upload_id_at_start);
        auto app = start(false);
        EXPECT_EQ(test::log_messages().at(0), "Kein Steam");
        EXPECT_EQ(part<QLabel>(app->window(), "steam_label").text(), "Angemeldet als: Straße");
        EXPECT_EQ(get_config()["steam_id"], "76561198000000042");
        EXPECT_EQ(get_config()["uID"], 0);
        EXPECT_EQ(get_config()["steam_name"], "Straße");
        EXPECT_EQ(STEAM_ID(), c.upload_id_after);
    }
}

TEST_F(AppTest, NewerVersionIsToldAndShownBelowTheSteamName) {
    ScriptedServer newer(ScriptedServer::answer(200, R"({"latest_version":"1.1.0.0"})"));
    use_portal(newer.url());
    auto app = start(false);
    auto& banner = part<QLabel>(app->window(), "update_banner");
    EXPECT_EQ(banner.text(), "   UPDATE VERFÜGBAR  ");
    QLayout* panel = part<QFrame>(app->window(), "status_frame").layout();
    // The last widget above the panel's closing stretch.
    EXPECT_EQ(panel->itemAt(panel->count() - 2)->widget(), &banner);
    EXPECT_EQ(prompts.shown.size(), 1u);
}

}  // namespace
}  // namespace trelvik

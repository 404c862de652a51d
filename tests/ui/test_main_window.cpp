// The main window under the test display.
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/startup.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/telemetry_snapshot.h"
#include "telemetry/telemetry_manager.h"
#include "ui/menu_bar.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

class MainWindowTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        use_portal(portal.url());
        test::write_file(
            home / "Steam" / "config" / "loginusers.vdf",
            "\"users\" { \"76561198000000042\" { \"PersonaName\" \"Straße\" \"MostRecent\" \"1\" } }");
        config = Json{{"steam_path", (home / "Steam").string()},
                      {"steam_id", "76561198000000042"},
                      {"steam_name", "Jörg"},
                      {"ets2_path", (home / "ETS2").string()},
                      {"ats_path", "notset"},
                      {"afk_text", "/p"},
                      {"afk_interval", 5},
                      {"afk_hotkey", "f8"}};
        save_config(config);
        std::filesystem::remove(LOG_FILE);
    }

    std::unique_ptr<TelemetryUI> make_window() {
        TelemetryUI::Seams seams;
        seams.prompts = &prompts;
        seams.start_background_threads = false;
        seams.exit_process = [this](int code) { exit_codes.push_back(code); };
        auto window = std::make_unique<TelemetryUI>(config, seams);
        window->show();
        return window;
    }

    // The status panel's visible widgets from top to bottom.
    static std::vector<QWidget*> panel(TelemetryUI& window) {
        std::vector<QWidget*> shown;
        for (int i = 0; i < window.status_layout->count(); ++i) {
            QWidget* widget = window.status_layout->itemAt(i)->widget();
            if (widget && !widget->isHidden()) shown.push_back(widget);
        }
        return shown;
    }

    // Every line of the label's text is inside its rectangle, wrapped as the label wraps it.
    static bool reads_whole(QLabel& label) {
        QApplication::processEvents();
        const QRect room = label.contentsRect();
        const int flags = label.wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed =
            label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label.text());
        return needed.width() <= room.width() && needed.height() <= room.height();
    }

    static void drive(TelemetryManager& manager, bool running, const std::string& destination) {
        TelemetrySnapshot state = test::job_snapshot(destination);
        state.running = running;
        manager.publish(std::move(state));
    }

    ScriptedServer portal{ScriptedServer::answer(200, std::string(R"({"latest_version":")") + SCRIPT_VERSION + "\"}")};
    Json config;
    std::vector<int> exit_codes;
};

TEST_F(MainWindowTest, BuildsTheWindowAsDescribed) {
    auto window = make_window();
    EXPECT_EQ(window->windowTitle(), "Trelvik Telemetrie");
    EXPECT_EQ(window->size(), QSize(450, 245));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->running_label->text(), "Status: Getrennt ❌");
    EXPECT_EQ(window->steam_label->text(), "Angemeldet als: Jörg");
    EXPECT_EQ(window->afk_hotkey_label->text(), "Hotkey zum starten: \nf8");
    EXPECT_EQ(window->versions_label->text(), QString("Version ") + SCRIPT_VERSION);
    EXPECT_EQ(window->log_button->text(), "Log anzeigen");
    EXPECT_EQ(window->afk_button->text(), "Anti-AFK Einstellungen");
    EXPECT_EQ(window->afk_toggle->text(), "Anti-AFK aktivieren");
    EXPECT_EQ(window->running_label->font().pixelSize(), 15);
    EXPECT_EQ(window->steam_label->font().pixelSize(), 13);
    EXPECT_EQ(window->afk_text, "/p");
    EXPECT_EQ(window->afk_interval, 5);
    EXPECT_EQ(window->afk_hotkey, "f8");
    EXPECT_EQ(panel(*window),
              (std::vector<QWidget*>{window->running_label, window->userseparator, window->steam_label}));
    EXPECT_TRUE(window->eta_label->isHidden());
    EXPECT_EQ(window->update_banner, nullptr);
    // The plugin goes to ETS2 only; the shipped file is missing in the build tree.
    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("[WARNUNG] Plugin: '", 0), 0u);
    EXPECT_EQ(log[1], "Die Trelvik Telemetrie hat die neuste Version");

    // The first tick comes 100 ms after construction.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->running_label->text() == "Status: ❌ getrennt"; }, 2000))
        << window->running_label->text().toStdString();
}

// The dark "dark-blue" theme as the window draws it: window, frame, frame inside the frame, button,
// entry-free spots of each.
TEST_F(MainWindowTest, DrawsTheDarkBlueTheme) {
    auto window = make_window();
    const QImage whole = window->grab().toImage();
    const QPoint below_frame = window->versions_label->mapTo(window.get(), QPoint(1, 1));
    const QImage status = window->status_frame->grab().toImage();
    const QImage button = window->afk_toggle->grab().toImage();
    const QImage frame = window->main_frame->grab().toImage();
    struct Spot {
        const char* name;
        QColor actual;
        const char* expected;
    } spots[] = {
        {"window", whole.pixelColor(below_frame), "#1a1a1a"},
        {"frame", frame.pixelColor(2, frame.height() / 2), "#212121"},
        {"frame inside a frame", status.pixelColor(3, status.height() / 2), "#292929"},
        {"button", button.pixelColor(4, button.height() / 2), "#1f538d"},
    };
    for (const Spot& spot : spots)
        EXPECT_EQ(spot.actual.name().toStdString(), spot.expected) << spot.name;
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
    EXPECT_EQ(window->steam_label->palette().color(QPalette::WindowText).name().toStdString(), "#d6d6d6");
}

TEST_F(MainWindowTest, SteamCheckRunsWhenTheIdOrNameIsEmpty) {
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
        auto window = make_window();
        EXPECT_EQ(test::log_messages().at(0), "Kein Steam");
        EXPECT_EQ(window->steam_name, "Straße");
        EXPECT_EQ(window->steam_id, "76561198000000042");
        EXPECT_EQ(get_config()["uID"], 0);
        EXPECT_EQ(get_config()["steam_name"], "Straße");
        EXPECT_EQ(STEAM_ID(), c.upload_id_after);
    }
}

TEST_F(MainWindowTest, UpdateBannerJoinsThePanelBelowTheSteamName) {
    ScriptedServer newer(ScriptedServer::answer(200, R"({"latest_version":"1.1.0.0"})"));
    use_portal(newer.url());
    auto window = make_window();
    ASSERT_NE(window->update_banner, nullptr);
    EXPECT_EQ(window->update_banner->text(), "   UPDATE VERFÜGBAR  ");
    EXPECT_EQ(panel(*window).back(), window->update_banner);
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(MainWindowTest, StatusPanelKeepsTheOrderOfShowing) {
    auto window = make_window();
    TelemetryManager manager(false);
    window->set_telemetry_manager(&manager);
    auto* w = window.get();
    const std::vector<QWidget*> head = {w->running_label, w->userseparator, w->steam_label};
    auto with = [&](std::vector<QWidget*> tail) {
        auto all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };

    // First job after start.
    drive(manager, true, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({w->progress_bar, w->eta_label, w->speed_label}));
    EXPECT_EQ(w->running_label->text(), "Status: ✅ verbunden mit ETS2");
    EXPECT_EQ(w->eta_label->text(), "Ankunft ca in 1 Minuten\nnoch zu fahren:  246 km");
    EXPECT_EQ(w->speed_label->text(), "Geschwindigkeit: 85 km/h");
    EXPECT_NE(w->speed_label->styleSheet().indexOf("#608D19"), -1);
    EXPECT_EQ(w->progress_bar->value(), 499);

    // Disconnection: the lines empty but stay, the bar goes.
    drive(manager, false, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({w->eta_label, w->speed_label}));
    EXPECT_EQ(w->eta_label->text(), "");
    EXPECT_EQ(w->speed_label->text(), "");

    // A game whose plugin we cannot read: the same line, font and colours say so.
    const QFont font = w->running_label->font();
    const QString style = w->running_label->styleSheet();
    TelemetrySnapshot other_plugin;
    other_plugin.unsupported_revision = 9;
    manager.publish(other_plugin);
    w->update_ui_loop();
    EXPECT_EQ(w->running_label->text(), "Status: ❌ Plugin nicht unterstützt");
    EXPECT_EQ(w->running_label->font(), font);
    EXPECT_EQ(w->running_label->styleSheet(), style);
    EXPECT_EQ(panel(*w), with({w->eta_label, w->speed_label}));

    // A job after the disconnection.
    drive(manager, true, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({w->eta_label, w->speed_label, w->progress_bar}));

    // Free driving shows only the notice, then a job again.
    drive(manager, true, "");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({w->eta_label}));
    EXPECT_EQ(w->eta_label->text(), "     Freie Fahrt ohne Auftrag     ");
    EXPECT_TRUE(reads_whole(*w->eta_label));
    EXPECT_FALSE(w->eta_label->wordWrap());
    drive(manager, true, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({w->eta_label, w->progress_bar, w->speed_label}));
    EXPECT_TRUE(reads_whole(*w->eta_label));

    // The longest arrival text is wider than the panel: it wraps and still reads whole.
    TelemetrySnapshot long_trip = test::job_snapshot("Berlin");
    long_trip.route_time = 60.0 * (123 * 60 + 59) * long_trip.scale;
    manager.publish(long_trip);
    w->update_ui_loop();
    EXPECT_NE(w->eta_label->text().indexOf("Stunde"), -1);
    EXPECT_TRUE(reads_whole(*w->eta_label));
}

TEST_F(MainWindowTest, MenuBarOpensOneDropDownAtATime) {
    auto window = make_window();
    auto buttons = window->menubar->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), "Telemetrie");
    EXPECT_EQ(buttons[1]->text(), "Fuhrpark");
    EXPECT_EQ(buttons[2]->text(), "Hilfe");
    auto entries = [&] {
        QStringList texts;
        for (auto* item : window->menubar->dropdown()->findChildren<QPushButton*>())
            texts << item->text();
        return texts;
    };

    QTest::mouseClick(buttons[2], Qt::LeftButton);
    ASSERT_NE(window->menubar->dropdown(), nullptr);
    EXPECT_EQ(entries(), (QStringList{"Telemetrie testen", "Pfade anpassen", "Versionshinweis", "Über"}));
    QPoint corner = window->menubar->dropdown()->pos();
    EXPECT_EQ(corner, buttons[2]->mapTo(window.get(), QPoint(0, buttons[2]->height())));

    QTest::mouseClick(buttons[1], Qt::LeftButton);  // only closes the open one
    EXPECT_EQ(window->menubar->dropdown(), nullptr);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    ASSERT_NE(window->menubar->dropdown(), nullptr);
    EXPECT_EQ(entries(), QStringList{"Deine LKW"});
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(window->menubar->dropdown(), nullptr);

    // An entry runs its action, then the drop-down closes; the next press opens again.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(window->menubar->dropdown()->findChildren<QPushButton*>().at(0), Qt::LeftButton);
    EXPECT_EQ(window->menubar->dropdown(), nullptr);
    EXPECT_TRUE(window->dummy_enabled);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_NE(window->menubar->dropdown(), nullptr);
}

TEST_F(MainWindowTest, DummySwitchLogsOnceWithoutAndTwiceWithAManager) {
    auto window = make_window();
    std::filesystem::remove(LOG_FILE);
    window->toggle_dummy();
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Dummy-Daten aktiviert"});

    std::filesystem::remove(LOG_FILE);
    TelemetryManager manager(false);
    window->set_telemetry_manager(&manager);
    window->toggle_dummy();
    EXPECT_FALSE(manager.use_dummy);
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[INFO] Dummy-Daten deaktiviert", "[INFO] Dummy-Daten deaktiviert"}));
}

TEST_F(MainWindowTest, QuitEndsWithCodeZeroAndItsLastLine) {
    auto window = make_window();
    window->quit_app();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->after_id->isActive());
    EXPECT_EQ(test::log_messages().back(), "App wird komplett beendet");
}

TEST_F(MainWindowTest, QuitDoesNotWaitForAnUploadInProgress) {
    std::atomic<bool> answered{false};
    ScriptedServer slow([&answered](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        response.set_content(R"({"status":"OK","taskID":1})", "application/json");
        answered = true;
    });
    auto window = make_window();
    use_portal(slow.url());
    TelemetryManager manager(true);
    window->set_telemetry_manager(&manager);
    manager.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.received().empty(); }, 5000));

    window->quit_app();
    EXPECT_FALSE(answered) << "the quit waited for the upload's answer";
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(test::log_messages().back(), "App wird komplett beendet");
}

}  // namespace
}  // namespace trelvik

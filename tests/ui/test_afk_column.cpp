// The main window's Anti-AFK column: the switch's button, the tick's turn, the settings dialog's
// opener and the hotkey label, under the test display.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <optional>

#include "antiafk/afk_dialog.h"
#include "core/app_paths.h"
#include "support/main_window_parts.h"
#include "support/portal_fixture.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {
namespace {

using test::part;

class AfkColumnTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        config = Json{{"steam_path", (home / "Steam").string()},
                      {"steam_id", "7656"},
                      {"steam_name", "Jörg"},
                      {"ets2_path", (home / "ETS2").string()},
                      {"ats_path", "notset"},
                      {"afk_text", "/p hallo"},
                      {"afk_interval", 2},
                      {"afk_hotkey", "<"},
                      {"unbekannt", {{"a", 1}}}};
        save_config(config);
        window = make_window(config);
        std::filesystem::remove(LOG_FILE);
    }

    std::unique_ptr<TelemetryUI> make_window(const Json& startup_config) {
        window.reset();
        parts.emplace(prompts, startup_config);
        auto made = parts->make_window("Jörg");
        part<QTimer>(*made, "after_id").stop();  // the tests run the ticks themselves
        return made;
    }

    std::vector<std::string> sent_lines() {
        std::vector<std::string> lines;
        for (const std::string& line : test::log_messages()) {
            if (line.rfind("[INFO] Anti-AFK Text gesendet", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    Json config;
    std::optional<test::MainWindowParts> parts;
    std::unique_ptr<TelemetryUI> window;
};

TEST_F(AfkColumnTest, SwitchFlipsTheButtonAndLogs) {
    auto& toggle = part<QPushButton>(*window, "afk_toggle");
    window->toggle_afk();
    EXPECT_TRUE(parts->anti_afk.afk_active());
    EXPECT_EQ(toggle.text(), "Anti-AFK deaktivieren");
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(parts->anti_afk.afk_active());
    EXPECT_EQ(toggle.text(), "Anti-AFK aktivieren");
    // The hotkey switches Anti-AFK itself; the button follows.
    parts->anti_afk.toggle_afk();
    EXPECT_EQ(toggle.text(), "Anti-AFK deaktivieren");
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[INFO] Anti-AFK aktiviert", "[INFO] Anti-AFK deaktiviert",
                                        "[INFO] Anti-AFK aktiviert"}));
}

TEST_F(AfkColumnTest, TickSendsOnlyWhileTheGameRuns) {
    window->toggle_afk();
    window->update_ui_loop();  // no telemetry yet
    TelemetryManager manager(context(), false);
    window->set_telemetry_manager(&manager);
    window->update_ui_loop();  // no game
    EXPECT_TRUE(sent_lines().empty());
    TelemetrySnapshot state;
    state.running = true;
    manager.publish(std::move(state));
    window->update_ui_loop();
    // The send goes on from the event loop; its line comes at its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts->anti_afk.sending(); }, 5000));
    EXPECT_EQ(sent_lines(), std::vector<std::string>{"[INFO] Anti-AFK Text gesendet: /p hallo"});
    window->set_telemetry_manager(nullptr);
}

// Read at the start and at every opening of the dialog; a hand-edited file may hold anything.
TEST_F(AfkColumnTest, IntervalFromTheConfigurationIsMinutesAsARealNumber) {
    struct Case {
        const char* name;
        std::optional<Json> stored;
        double minutes;
        const char* shown;
    };
    const Case cases[] = {
        {"whole", Json(3), 3, "3"},
        {"half a minute", Json(0.5), 0.5, "0.5"},
        {"negative", Json(-2), -2, "-2"},
        {"beyond any whole number type", Json(1e300), 1e300, "1e+300"},
        {"text", Json("abc"), 5, "5"},
        {"not a number", Json(std::nan("")), 5, "5"},
        {"infinite", Json(std::numeric_limits<double>::infinity()), 5, "5"},
        {"null", Json(nullptr), 5, "5"},
        {"a truth value", Json(true), 5, "5"},
        {"missing", std::nullopt, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = config;
        if (c.stored) {
            stored["afk_interval"] = *c.stored;
        } else {
            stored.erase("afk_interval");
        }
        save_config(stored);
        window = make_window(stored);
        EXPECT_EQ(parts->anti_afk.afk_interval(), c.minutes);

        window->open_afk_dialog();
        auto* dialog = window->findChild<AFKDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->interval_entry->text().toStdString(), c.shown);
        EXPECT_EQ(parts->anti_afk.afk_interval(), c.minutes);
        dialog->close();
    }
}

TEST_F(AfkColumnTest, SaveWritesTheSettingsAndCancelWritesNothing) {
    window->open_afk_dialog();
    auto* dialog = window->findChild<AFKDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Anti-AFK Einstellungen");
    EXPECT_EQ(dialog->size(), QSize(760, 120));
    EXPECT_EQ(dialog->text_entry->text(), "/p hallo");
    EXPECT_EQ(dialog->interval_entry->text(), "2");
    EXPECT_EQ(dialog->hotkey_button->text(), "<");
    EXPECT_EQ(part<QLabel>(*window, "afk_hotkey_label").text(), "Hotkey zum AFK senden:\n<");

    dialog->start_listening();
    dialog->on_key_press("F8", 0);
    dialog->text_entry->setText(" /p  ");
    dialog->interval_entry->setText("1.5");
    std::filesystem::remove(LOG_FILE);
    QTest::mouseClick(dialog->save_button, Qt::LeftButton);
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{
                  "[INFO] #### Neue Anti-AFK Einstellungen:", "[INFO] - Intervall in Minuten: 5",
                  "[INFO] - Anti-AFK Hotkey: f8", "[INFO] - Anti-AFK Text:  /p  ",
                  "[INFO] Config gespeichert", "[INFO] ########################"}));
    Json saved = get_config();
    EXPECT_EQ(saved["afk_hotkey"], "f8");
    EXPECT_EQ(saved["afk_text"], " /p  ");
    EXPECT_EQ(saved["afk_interval"], 5);
    EXPECT_EQ(saved["unbekannt"], config["unbekannt"]);
    // The window keeps what it took over at the opening.
    EXPECT_EQ(parts->anti_afk.afk_interval(), 2);

    std::string before = test::read_file(CONFIG_FILE);
    window->open_afk_dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChildren<AFKDialog*>().size() == 1; }));
    dialog = window->findChild<AFKDialog*>();
    EXPECT_EQ(parts->anti_afk.afk_hotkey(), "f8");
    dialog->text_entry->setText("verworfen");
    QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    EXPECT_EQ(test::read_file(CONFIG_FILE), before);
}

}  // namespace
}  // namespace trelvik

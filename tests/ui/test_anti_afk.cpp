// The Anti-AFK switch, sender and settings dialog under the test display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

#include "antiafk/afk_dialog.h"
#include "core/app_paths.h"
#include "core/constants.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "telemetry/telemetry_manager.h"
#include "ui/main_window.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

void show_running(TelemetryManager& manager, bool running) {
    TelemetrySnapshot state;
    state.running = running;
    manager.publish(std::move(state));
}

class AntiAfkTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        use_portal(portal.url());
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
        TelemetryUI::Seams seams;
        seams.prompts = &prompts;
        seams.start_background_threads = false;
        seams.exit_process = [](int) {};
        seams.wall_clock = [this] { return now; };
        auto made = std::make_unique<TelemetryUI>(startup_config, seams);
        made->after_id->stop();  // the tests run the sender themselves
        return made;
    }

    std::vector<std::string> sent_lines() {
        std::vector<std::string> lines;
        for (const std::string& line : test::log_messages()) {
            if (line.rfind("[INFO] Anti-AFK Text gesendet", 0) == 0 || line.rfind("[WARNUNG]", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    ScriptedServer portal{ScriptedServer::answer(200, std::string(R"({"latest_version":")") + SCRIPT_VERSION + "\"}")};
    Json config;
    double now = 1'000'000;
    std::unique_ptr<TelemetryUI> window;
};

TEST_F(AntiAfkTest, SwitchFlipsTheButtonAndLogs) {
    window->toggle_afk();
    EXPECT_TRUE(window->afk_active);
    EXPECT_EQ(window->afk_toggle->text(), "Anti-AFK deaktivieren");
    QTest::mouseClick(window->afk_toggle, Qt::LeftButton);
    EXPECT_FALSE(window->afk_active);
    EXPECT_EQ(window->afk_toggle->text(), "Anti-AFK aktivieren");
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[INFO] Anti-AFK aktiviert", "[INFO] Anti-AFK deaktiviert"}));
}

TEST_F(AntiAfkTest, SenderTypesIntoTheFocusedWindow) {
    QLineEdit game;
    QSignalSpy enter(&game, &QLineEdit::returnPressed);
    game.show();
    game.activateWindow();
    game.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return game.hasFocus(); }, 3000));

    window->toggle_afk();
    window->send_afk_if_needed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return enter.count() == 1; }, 3000)) << enter.count();
    EXPECT_EQ(game.text(), "y/p hallo");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/p hallo");
    EXPECT_EQ(sent_lines(), std::vector<std::string>{"[INFO] Anti-AFK Text gesendet: /p hallo"});
}

TEST_F(AntiAfkTest, IntervalRules) {
    TelemetryManager manager(false);
    show_running(manager, true);
    window->set_telemetry_manager(&manager);
    window->toggle_afk();
    auto tick = [&](double at) {
        now = at;
        window->update_ui_loop();
        window->after_id->stop();
    };
    tick(1'000'000);  // first eligible tick sends at once
    tick(1'000'119);  // interval of 2 minutes not over
    tick(1'000'120);  // over
    window->toggle_afk();
    window->toggle_afk();
    tick(1'000'121);  // switching off and on sends again at once
    show_running(manager, false);
    tick(1'000'500);  // no game: nothing
    show_running(manager, true);
    tick(1'000'501);  // back: the interval has long passed
    EXPECT_EQ(sent_lines().size(), 4u);

    window->afk_interval = 0;
    tick(1'000'501);
    tick(1'000'501);
    EXPECT_EQ(sent_lines().size(), 6u);
}

TEST_F(AntiAfkTest, HalfAMinuteFromTheConfigurationIsThirtySeconds) {
    config["afk_interval"] = 0.5;
    window = make_window(config);
    std::filesystem::remove(LOG_FILE);
    TelemetryManager manager(false);
    show_running(manager, true);
    window->set_telemetry_manager(&manager);
    window->toggle_afk();
    for (double at : {1'000'000.0, 1'000'029.9, 1'000'030.0}) {
        now = at;
        window->update_ui_loop();
        window->after_id->stop();
    }
    EXPECT_EQ(sent_lines().size(), 2u);
}

// Read at the start and at every opening of the dialog; a hand-edited file may hold anything.
TEST_F(AntiAfkTest, IntervalFromTheConfigurationIsMinutesAsARealNumber) {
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
        EXPECT_EQ(window->afk_interval, c.minutes);

        window->open_afk_dialog();
        auto* dialog = window->findChild<AFKDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->interval_entry->text().toStdString(), c.shown);
        EXPECT_EQ(window->afk_interval, c.minutes);
        dialog->close();
    }
}

TEST_F(AntiAfkTest, DialogCapturesTheHotkey) {
    struct Case {
        const char* keysym;
        unsigned state;
        const char* stored;
        const char* button;
        const char* debug;
    };
    const Case cases[] = {
        {"y", 4, "ctrl+y", "Hotkey: Ctrl+y", "[DEBUG] event.state=0b100, keysym=y, combo=ctrl+y"},
        {"A", 1, "shift+a", "Hotkey: Shift+a", "[DEBUG] event.state=0b1, keysym=A, combo=shift+a"},
        {"F8", 0, "f8", "Hotkey: f8", "[DEBUG] event.state=0b0, keysym=F8, combo=f8"},
        {"less", 0, "<", "Hotkey: <", "[DEBUG] event.state=0b0, keysym=less, combo=<"},
        {"y", 12, "ctrl+y", "Hotkey: Ctrl+y", "[DEBUG] event.state=0b1100, keysym=y, combo=ctrl+y"},
        {"plus", 0, "+", "Hotkey: +", "[DEBUG] event.state=0b0, keysym=plus, combo=+"},
        {"ssharp", 0, "ß", "Hotkey: ß", "[DEBUG] event.state=0b0, keysym=ssharp, combo=ß"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(LOG_FILE);
        auto* dialog = new AFKDialog(window.get(), "/p", 5);
        dialog->start_listening();
        EXPECT_EQ(dialog->hotkey_button->text(), "Drücke eine Taste ...");
        dialog->on_key_press("Shift_L", 1);  // a lone modifier changes nothing
        EXPECT_TRUE(dialog->listening);
        dialog->on_key_press(c.keysym, c.state);
        EXPECT_FALSE(dialog->listening) << c.keysym;
        EXPECT_EQ(dialog->afk_hotkey, c.stored);
        EXPECT_EQ(dialog->hotkey_button->text().toStdString(), c.button);
        EXPECT_EQ(test::log_messages(), std::vector<std::string>{c.debug});
        dialog->close();
    }
}

TEST_F(AntiAfkTest, KeyPressesInTheDialogReachTheCapture) {
    auto* dialog = new AFKDialog(window.get(), "/p", 5);
    dialog->show();
    dialog->start_listening();
    QTest::keyClick(dialog->text_entry, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(dialog->afk_hotkey, "ctrl+y");
    dialog->start_listening();
    QTest::keyClick(dialog->interval_entry, Qt::Key_F8);
    EXPECT_EQ(dialog->afk_hotkey, "f8");
    // Not listening: typing goes only into the entry.
    QTest::keyClick(dialog->text_entry, Qt::Key_X);
    EXPECT_EQ(dialog->afk_hotkey, "f8");
    EXPECT_EQ(dialog->text_entry->text(), "/px");
    dialog->close();
}

// A dialog the user works in: shown, and its window holding the keyboard focus.
bool activated(QWidget* dialog) {
    dialog->show();
    dialog->activateWindow();
    return QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); }, 3000);
}

// Keys go to the capture and the entries; only clicks press the buttons or close the dialog.
TEST_F(AntiAfkTest, KeysNeverPressAButtonOrCloseTheDialog) {
    struct Key {
        const char* name;
        Qt::Key key;
        const char* stored;
    };
    const Key keys[] = {{"Escape", Qt::Key_Escape, "esc"},
                        {"Return", Qt::Key_Return, "enter"},
                        {"Space", Qt::Key_Space, "space"}};
    struct Focus {
        const char* name;
        bool capture;
        QLineEdit* AFKDialog::*entry;  // none: wherever the click on the hotkey button left it
    };
    const Focus focuses[] = {
        {"capture, focus after the click", true, nullptr},
        {"capture, text entry", true, &AFKDialog::text_entry},
        {"capture, interval entry", true, &AFKDialog::interval_entry},
        {"no capture, text entry", false, &AFKDialog::text_entry},
        {"no capture, interval entry", false, &AFKDialog::interval_entry},
    };
    for (const Key& k : keys) {
        for (const Focus& f : focuses) {
            SCOPED_TRACE(std::string(k.name) + ", " + f.name);
            QPointer<AFKDialog> dialog = new AFKDialog(window.get(), "/p", 5);
            ASSERT_TRUE(activated(dialog));
            if (f.entry) (dialog->*f.entry)->setFocus();
            if (f.capture) {
                QTest::mouseClick(dialog->hotkey_button, Qt::LeftButton);
                ASSERT_TRUE(dialog->listening);
            }
            QWidget* target = QApplication::focusWidget();
            ASSERT_TRUE(target && dialog->isAncestorOf(target));
            QTest::keyClick(target, k.key);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            if (dialog.isNull()) {
                ADD_FAILURE() << "the key closed the dialog";
                continue;
            }
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(dialog->listening);
            const std::string hotkey = f.capture ? k.stored : "<";
            EXPECT_EQ(dialog->afk_hotkey, hotkey);
            EXPECT_EQ(dialog->hotkey_button->text().toStdString(), f.capture ? "Hotkey: " + hotkey : hotkey);
            dialog->close();
        }
    }
}

TEST_F(AntiAfkTest, SaveWritesTheSettingsAndCancelWritesNothing) {
    window->open_afk_dialog();
    auto* dialog = window->findChild<AFKDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Anti-AFK Einstellungen");
    EXPECT_EQ(dialog->size(), QSize(760, 120));
    EXPECT_EQ(dialog->text_entry->text(), "/p hallo");
    EXPECT_EQ(dialog->interval_entry->text(), "2");
    EXPECT_EQ(dialog->hotkey_button->text(), "<");
    EXPECT_EQ(window->afk_hotkey_label->text(), "Hotkey zum AFK senden:\n<");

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
    EXPECT_EQ(window->afk_interval, 2);

    std::string before = test::read_file(CONFIG_FILE);
    window->open_afk_dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChildren<AFKDialog*>().size() == 1; }));
    dialog = window->findChild<AFKDialog*>();
    EXPECT_EQ(window->afk_hotkey, "f8");
    dialog->text_entry->setText("verworfen");
    QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    EXPECT_EQ(test::read_file(CONFIG_FILE), before);
}

TEST(AntiAfkInterval, WholeNumbersOrFive) {
    const std::pair<const char*, long long> cases[] = {
        {"7", 7},   {" 12 ", 12}, {"-3", -3}, {"+4", 4}, {"0", 0},   {"", 5},    {"abc", 5},
        {"1.5", 5}, {"-", 5},     {"9x", 5},  {"  ", 5}, {"+-3", 5}, {"-+3", 5}, {"++3", 5}};
    for (auto [text, minutes] : cases)
        EXPECT_EQ(parse_interval(text), minutes) << text;
}

}  // namespace
}  // namespace trelvik

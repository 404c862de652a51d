// The Anti-AFK switch and sender on a clock of the test's, and the settings dialog, under the test
// display.
#include "antiafk/anti_afk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "antiafk/afk_dialog.h"
#include "core/app_paths.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

class AntiAfkTest : public test::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        save_config(config);
        std::filesystem::remove(LOG_FILE);
    }

    AntiAfk make(const Json& settings) {
        return AntiAfk::from_config(settings, {[this] { return now; }, nullptr});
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

    Json config =
        Json{{"afk_text", "/p hallo"}, {"afk_interval", 2}, {"afk_hotkey", "<"}, {"unbekannt", {{"a", 1}}}};
    double now = 1'000'000;
    AntiAfk afk = make(config);
    QWidget window;  // the dialogs' parent
};

TEST_F(AntiAfkTest, SwitchLogsAndTellsTheWatchers) {
    std::vector<bool> told;
    afk.on_switch([&told](bool active) { told.push_back(active); });
    afk.toggle_afk();
    EXPECT_TRUE(afk.afk_active());
    afk.toggle_afk();
    EXPECT_FALSE(afk.afk_active());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[INFO] Anti-AFK aktiviert", "[INFO] Anti-AFK deaktiviert"}));
}

TEST_F(AntiAfkTest, SettingsFromTheConfigurationWithTheirDefaults) {
    AntiAfk read = make(Json{{"afk_text", "/p"}, {"afk_interval", 5}, {"afk_hotkey", "f8"}});
    EXPECT_EQ(read.afk_text(), "/p");
    EXPECT_EQ(read.afk_interval(), 5);
    EXPECT_EQ(read.afk_hotkey(), "f8");
    EXPECT_FALSE(read.afk_active());
    AntiAfk defaults = make(Json::object());
    EXPECT_EQ(defaults.afk_text(), "Hallo!");
    EXPECT_EQ(defaults.afk_interval(), 1);
    EXPECT_EQ(defaults.afk_hotkey(), "<");
}

TEST_F(AntiAfkTest, SenderTypesIntoTheFocusedWindow) {
    QLineEdit game;
    QSignalSpy enter(&game, &QLineEdit::returnPressed);
    game.show();
    game.activateWindow();
    game.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return game.hasFocus(); }, 3000));

    afk.toggle_afk();
    afk.send_afk_if_needed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return enter.count() == 1; }, 3000)) << enter.count();
    EXPECT_EQ(game.text(), "y/p hallo");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/p hallo");
    EXPECT_EQ(sent_lines(), std::vector<std::string>{"[INFO] Anti-AFK Text gesendet: /p hallo"});
}

TEST_F(AntiAfkTest, IntervalRules) {
    afk.toggle_afk();
    auto tick = [&](double at, bool game_running = true) {
        now = at;
        afk.tick(game_running);
    };
    tick(1'000'000);  // first eligible tick sends at once
    tick(1'000'119);  // interval of 2 minutes not over
    tick(1'000'120);  // over
    afk.toggle_afk();
    afk.toggle_afk();
    tick(1'000'121);         // switching off and on sends again at once
    tick(1'000'500, false);  // no game: nothing
    tick(1'000'501);         // back: the interval has long passed
    EXPECT_EQ(sent_lines().size(), 4u);

    afk.take_settings(afk.afk_text(), 0, afk.afk_hotkey());
    tick(1'000'501);
    tick(1'000'501);
    EXPECT_EQ(sent_lines().size(), 6u);

    afk.toggle_afk();
    tick(1'001'000);  // switched off: nothing
    EXPECT_EQ(sent_lines().size(), 6u);
}

TEST_F(AntiAfkTest, HalfAMinuteFromTheConfigurationIsThirtySeconds) {
    config["afk_interval"] = 0.5;
    afk = make(config);
    afk.toggle_afk();
    for (double at : {1'000'000.0, 1'000'029.9, 1'000'030.0}) {
        now = at;
        afk.tick(true);
    }
    EXPECT_EQ(sent_lines().size(), 2u);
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
        auto* dialog = new AFKDialog(&window, "/p", 5);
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
    auto* dialog = new AFKDialog(&window, "/p", 5);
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
            QPointer<AFKDialog> dialog = new AFKDialog(&window, "/p", 5);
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

TEST(AntiAfkInterval, WholeNumbersOrFive) {
    const std::pair<const char*, long long> cases[] = {
        {"7", 7},   {" 12 ", 12}, {"-3", -3}, {"+4", 4}, {"0", 0},   {"", 5},    {"abc", 5},
        {"1.5", 5}, {"-", 5},     {"9x", 5},  {"  ", 5}, {"+-3", 5}, {"-+3", 5}, {"++3", 5}};
    for (auto [text, minutes] : cases)
        EXPECT_EQ(parse_interval(text), minutes) << text;
}

}  // namespace
}  // namespace trelvik

// The longest texts of the main window at its fixed 450 x 245 and of the Anti-AFK dialog's hotkey
// button, under the test display and under Wine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "antiafk/afk_dialog.h"
#include "antiafk/hotkey.h"
#include "support/main_window_parts.h"
#include "support/portal_fixture.h"
#include "support/seen_whole.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/status_view.h"
#include "ui/theme.h"

namespace trelvik {
namespace {

using test::part;

class LongTextsTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        config = test::member_start_config(home);
        parts.emplace(prompts, config);
    }

    Json config;
    std::optional<test::MainWindowParts> parts;
};

// What a connected game shows, with the arrival that many minutes ahead.
ManagerSnapshot connected(const std::string& destination, double minutes_left) {
    ManagerSnapshot s;
    s.exists = true;
    s.running = true;
    s.game = "ETS2";
    s.destCity = destination;
    s.onJob = "True";
    s.total_distance = 490;
    s.route_distance = 245.5;
    s.scale = 19;
    s.route_time = 60 * minutes_left * s.scale;
    s.speed = 85;
    return s;
}

StatusView with_status(StatusView view, const char* running_text) {
    view.running_text = running_text;
    return view;
}

QString words_of(const QString& text) {
    return text.simplified();
}

// The longest texts of the window at its fixed 450 x 245, each case on a window of its own with a
// Steam name of 32 characters: every label reads whole after every step.
TEST_F(LongTextsTest, ReadWholeInTheFixedWindow) {
    const QString name = "Der Kaiser der Landstraße Jürgen";
    ASSERT_EQ(name.size(), 32);
    ManagerSnapshot other_plugin;
    other_plugin.exists = true;
    other_plugin.unsupported_revision = 9;
    const StatusView unsupported = compute_status_view(other_plugin);
    const StatusView gone = compute_status_view(ManagerSnapshot{});
    const StatusView in_123_hours = compute_status_view(connected("Berlin", 123 * 60 + 59));
    const StatusView in_11_hours = compute_status_view(connected("Berlin", 11 * 60 + 6));
    const StatusView free_driving = compute_status_view(connected("", 0));
    ASSERT_EQ(unsupported.running_text, "Status: ❌ Plugin nicht unterstützt");
    ASSERT_EQ(in_123_hours.eta_text, "Ankunft ca in 123 Stunde und 59 Minuten\nnoch zu fahren:  246 km");
    ASSERT_EQ(in_11_hours.eta_text, "Ankunft ca in 11 Stunde und 6 Minuten\nnoch zu fahren:  246 km");

    struct Case {
        const char* name;
        std::vector<StatusView> steps;
        bool update_banner = false;
        std::string hotkey = "f8";
        const char* picture = nullptr;  // left in $TRELVIK_TEST_PICTURES where that is set
    };
    const Case cases[] = {
        {"plugin not supported", {unsupported}},
        {"plugin not supported after a job", {in_123_hours, unsupported}, true},
        {"plugin missing", {with_status(gone, "Status: ❌ Plugin fehlt")}},
        {"game without telemetry after a job",
         {in_11_hours, with_status(gone, "Status: ❌ Spiel läuft ohne Telemetrie")},
         true},
        {"arrival in 11 hours", {in_11_hours}},
        {"arrival in 123 hours below the update banner", {in_123_hours}, true},
        {"free driving", {free_driving}, false, "f8", "main-window-free-driving.png"},
        {"free driving after a job, below the update banner", {in_123_hours, free_driving}, true},
        {"the longest hotkey", {in_123_hours}, true, "ctrl+shift+xf86kbdinputassistprevgroup"},
        {"the longest of each at once",
         {with_status(in_123_hours, "Status: ❌ Plugin nicht unterstützt")},
         false,
         "f8",
         "main-window-long-texts.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config["afk_hotkey"] = c.hotkey;
        save_config(config);
        auto window = parts->make_window(name.toStdString());
        part<QTimer>(*window, "after_id").stop();  // the steps are the only ticks
        window->show();
        if (c.update_banner) window->add_update_banner();
        auto& running_label = part<QLabel>(*window, "running_label");
        auto& eta_label = part<QLabel>(*window, "eta_label");
        auto& steam_label = part<QLabel>(*window, "steam_label");
        auto& hotkey_label = part<QLabel>(*window, "afk_hotkey_label");
        for (const StatusView& step : c.steps) {
            window->show_view(step);
            QApplication::processEvents();
            for (QLabel* label : window->findChildren<QLabel*>()) {
                if (label->isVisible()) {
                    EXPECT_EQ(test::cut_off(*label), "") << label->objectName().toStdString();
                }
            }
            EXPECT_EQ(running_label.text().toStdString(), step.running_text);
            if (step.mode == StatusView::Mode::FreeDriving) {
                // The yellow box is higher than the font's line: some fonts draw descenders past it.
                EXPECT_GT(eta_label.contentsRect().height(), eta_label.fontMetrics().height());
            }

            // A long arrival breaks into lines of similar width: none holds a word alone.
            EXPECT_EQ(words_of(eta_label.text()), words_of(q(step.eta_text)));
            const QStringList given = q(step.eta_text).split('\n');
            for (const QString& line : test::drawn_lines(eta_label)) {
                if (!given.contains(line)) {
                    EXPECT_GE(line.split(' ', Qt::SkipEmptyParts).size(), 2) << line.toStdString();
                }
            }
        }
        const char* pictures = std::getenv("TRELVIK_TEST_PICTURES");
        if (c.picture && pictures) {
            EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(pictures) + "/" + c.picture));
        }
        // The name, shortened in its middle, shows whole as the label's tooltip.
        const QString steam_text = steam_label.text();
        EXPECT_TRUE(steam_text.startsWith("Angemeldet als: Der")) << steam_text.toStdString();
        EXPECT_TRUE(steam_text.endsWith("rgen")) << steam_text.toStdString();
        EXPECT_NE(steam_text.indexOf("…"), -1) << steam_text.toStdString();
        EXPECT_EQ(steam_label.toolTip(), name);
        // The hotkey, where even the smallest size leaves it too wide for the column, likewise.
        const QString hotkey_text = "Hotkey zum starten: \n" + q(c.hotkey);
        if (hotkey_label.text() != hotkey_text) {
            EXPECT_NE(hotkey_label.text().indexOf("…"), -1) << hotkey_label.text().toStdString();
            EXPECT_EQ(hotkey_label.toolTip(), hotkey_text);
        }
    }
}

// The hotkey button in each state it can be in reads whole, and nothing in the dialog moves when its
// text changes: not the entries, not the buttons, not the hotkey button itself.
TEST_F(LongTextsTest, HotkeyButtonReadsWholeInEveryStateAndNothingMoves) {
    auto geometries = [](AFKDialog& dialog) {
        std::vector<std::string> where;
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            const QRect r = widget->geometry();
            where.push_back(std::string(widget->metaObject()->className()) + " " + std::to_string(r.x()) +
                            "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                            std::to_string(r.height()));
        }
        return where;
    };
    QWidget window;  // the dialogs' parent
    auto open = [&](const std::string& stored) {
        config["afk_hotkey"] = stored;
        save_config(config);
        auto* dialog = new AFKDialog(&window, "/p", 5);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    };
    // The longest keysym names X11 has, with both modifiers the capture can record beside each other.
    const char* const longest[] = {"XF86KbdInputAssistPrevgroup", "ISO_Discontinuous_Underline",
                                   "Greek_upsilonaccentdieresis", "Hangul_J_KkogjiDalrinIeung"};

    apply_dark_theme(*qApp);  // the program's fonts, paddings and margins
    AFKDialog* dialog = open("<");
    const auto laid_out = geometries(*dialog);
    struct State {
        std::string name;
        std::function<void()> enter;
        std::string text;
    };
    std::vector<State> states = {
        {"stored", [] {}, "<"},
        {"waiting for a key", [dialog] { dialog->start_listening(); }, "Drücke eine Taste ..."},
        {"Ctrl+y", [dialog] { dialog->on_key_press("y", 4); }, "Hotkey: Ctrl+y"},
    };
    for (const char* name : longest) {
        for (unsigned modifiers : {4u | 1u, 8u | 1u}) {
            const std::string text = capture_hotkey(name, modifiers).button_text;
            states.push_back({text,
                              [dialog, name, modifiers] {
                                  dialog->start_listening();
                                  dialog->on_key_press(name, modifiers);
                              },
                              text});
        }
    }
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.enter();
        QApplication::processEvents();
        EXPECT_EQ(dialog->hotkey_button->text().toStdString(), state.text);
        EXPECT_EQ(test::cut_off(*dialog->hotkey_button), "");
        EXPECT_EQ(geometries(*dialog), laid_out);
    }
    dialog->close();

    // A long hotkey from the file shows whole too, in the same layout.
    const std::string stored = capture_hotkey(longest[0], 5).stored;
    dialog = open(stored);
    EXPECT_EQ(dialog->hotkey_button->text().toStdString(), stored);
    EXPECT_EQ(test::cut_off(*dialog->hotkey_button), "");
    EXPECT_EQ(geometries(*dialog), laid_out);
    dialog->close();
}

}  // namespace
}  // namespace trelvik

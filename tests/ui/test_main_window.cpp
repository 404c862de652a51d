// The main window under the test display.
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <optional>

#include "core/app_paths.h"
#include "core/constants.h"
#include "support/main_window_parts.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/seen_whole.h"
#include "support/telemetry_snapshot.h"
#include "telemetry/telemetry_manager.h"
#include "ui/menu_bar.h"

namespace trelvik {
namespace {

using test::part;
using test::ScriptedServer;

class MainWindowTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        config = test::member_start_config(home);
        save_config(config);
        parts.emplace(prompts, config);
        std::filesystem::remove(LOG_FILE);
    }

    std::unique_ptr<TelemetryUI> make_window() {
        auto window = parts->make_window("Jörg");
        window->show();
        return window;
    }

    // The status panel's visible widgets from top to bottom.
    static std::vector<QWidget*> panel(TelemetryUI& window) {
        QLayout* layout = test::part<QFrame>(window, "status_frame").layout();
        std::vector<QWidget*> shown;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* widget = layout->itemAt(i)->widget();
            if (widget && !widget->isHidden()) shown.push_back(widget);
        }
        return shown;
    }

    static void drive(TelemetryManager& manager, bool running, const std::string& destination) {
        TelemetrySnapshot state = test::job_snapshot(destination);
        state.running = running;
        manager.publish(std::move(state));
    }

    Json config;
    std::optional<test::MainWindowParts> parts;
};

TEST_F(MainWindowTest, BuildsTheWindowAsDescribed) {
    auto window = make_window();
    EXPECT_EQ(window->windowTitle(), "Trelvik Telemetrie");
    EXPECT_EQ(window->size(), QSize(450, 245));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    auto& running_label = part<QLabel>(*window, "running_label");
    auto& steam_label = part<QLabel>(*window, "steam_label");
    EXPECT_EQ(running_label.text(), "Status: Getrennt ❌");
    EXPECT_EQ(steam_label.text(), "Angemeldet als: Jörg");
    EXPECT_EQ(part<QLabel>(*window, "afk_hotkey_label").text(), "Hotkey zum starten: \nf8");
    EXPECT_EQ(part<QLabel>(*window, "versions_label").text(), QString("Version ") + SCRIPT_VERSION);
    EXPECT_EQ(part<QPushButton>(*window, "log_button").text(), "Log anzeigen");
    EXPECT_EQ(part<QPushButton>(*window, "afk_button").text(), "Anti-AFK Einstellungen");
    EXPECT_EQ(part<QPushButton>(*window, "afk_toggle").text(), "Anti-AFK aktivieren");
    EXPECT_EQ(running_label.font().pixelSize(), 15);
    EXPECT_EQ(steam_label.font().pixelSize(), 13);
    EXPECT_EQ(panel(*window),
              (std::vector<QWidget*>{&running_label, &part<QFrame>(*window, "userseparator"), &steam_label}));
    EXPECT_TRUE(part<QLabel>(*window, "eta_label").isHidden());
    EXPECT_EQ(window->findChild<QLabel*>("update_banner"), nullptr);
    EXPECT_TRUE(test::log_messages().empty());

    // The first tick comes 100 ms after construction.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running_label.text() == "Status: ❌ getrennt"; }, 2000))
        << running_label.text().toStdString();
}

// The dark "dark-blue" theme as the window draws it: window, frame, frame inside the frame, button,
// entry-free spots of each.
TEST_F(MainWindowTest, DrawsTheDarkBlueTheme) {
    auto window = make_window();
    const QImage whole = window->grab().toImage();
    const QPoint below_frame = part<QLabel>(*window, "versions_label").mapTo(window.get(), QPoint(1, 1));
    const QImage status = part<QFrame>(*window, "status_frame").grab().toImage();
    const QImage button = part<QPushButton>(*window, "afk_toggle").grab().toImage();
    const QImage frame = part<QFrame>(*window, "main_frame").grab().toImage();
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
    EXPECT_EQ(part<QLabel>(*window, "steam_label").palette().color(QPalette::WindowText).name().toStdString(),
              "#d6d6d6");
}

TEST_F(MainWindowTest, UpdateBannerJoinsThePanelBelowTheSteamName) {
    auto window = make_window();
    window->add_update_banner();
    auto& banner = part<QLabel>(*window, "update_banner");
    EXPECT_EQ(banner.text(), "   UPDATE VERFÜGBAR  ");
    EXPECT_EQ(panel(*window).back(), &banner);
}

TEST_F(MainWindowTest, StatusPanelKeepsTheOrderOfShowing) {
    auto window = make_window();
    TelemetryManager manager(context(), false);
    window->set_telemetry_manager(&manager);
    auto* w = window.get();
    auto* running_label = &part<QLabel>(*w, "running_label");
    auto* eta_label = &part<QLabel>(*w, "eta_label");
    auto* speed_label = &part<QLabel>(*w, "speed_label");
    auto* progress_bar = &part<QProgressBar>(*w, "progress_bar");
    const std::vector<QWidget*> head = {running_label, &part<QFrame>(*w, "userseparator"),
                                        &part<QLabel>(*w, "steam_label")};
    auto with = [&](std::vector<QWidget*> tail) {
        auto all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };

    // First job after start.
    drive(manager, true, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({progress_bar, eta_label, speed_label}));
    EXPECT_EQ(running_label->text(), "Status: ✅ verbunden mit ETS2");
    EXPECT_EQ(eta_label->text(), "Ankunft ca in 1 Minuten\nnoch zu fahren:  246 km");
    EXPECT_EQ(speed_label->text(), "Geschwindigkeit: 85 km/h");
    EXPECT_NE(speed_label->styleSheet().indexOf("#608D19"), -1);
    EXPECT_EQ(progress_bar->value(), 499);

    // Disconnection: the lines empty but stay, the bar goes.
    drive(manager, false, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({eta_label, speed_label}));
    EXPECT_EQ(eta_label->text(), "");
    EXPECT_EQ(speed_label->text(), "");

    // A game whose plugin we cannot read: the same line, font and colours say so (the font drawn
    // smaller where the text is wider than the panel).
    const QFont font = running_label->font();
    const QString style = running_label->styleSheet();
    TelemetrySnapshot other_plugin;
    other_plugin.unsupported_revision = 9;
    manager.publish(other_plugin);
    w->update_ui_loop();
    EXPECT_EQ(running_label->text(), "Status: ❌ Plugin nicht unterstützt");
    EXPECT_EQ(running_label->font().family(), font.family());
    EXPECT_EQ(running_label->font().bold(), font.bold());
    EXPECT_LE(running_label->font().pixelSize(), font.pixelSize());
    EXPECT_EQ(running_label->styleSheet(), style);
    EXPECT_EQ(panel(*w), with({eta_label, speed_label}));

    // A job after the disconnection.
    drive(manager, true, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({eta_label, speed_label, progress_bar}));

    // Free driving shows only the notice, then a job again.
    drive(manager, true, "");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({eta_label}));
    EXPECT_EQ(eta_label->text(), "     Freie Fahrt ohne Auftrag     ");
    EXPECT_EQ(test::cut_off(*eta_label), "");
    EXPECT_FALSE(eta_label->wordWrap());
    drive(manager, true, "Berlin");
    w->update_ui_loop();
    EXPECT_EQ(panel(*w), with({eta_label, progress_bar, speed_label}));
    EXPECT_EQ(test::cut_off(*eta_label), "");

    // The longest arrival text is wider than the panel: it wraps and still reads whole.
    TelemetrySnapshot long_trip = test::job_snapshot("Berlin");
    long_trip.route_time = 60.0 * (123 * 60 + 59) * long_trip.scale;
    manager.publish(long_trip);
    w->update_ui_loop();
    EXPECT_NE(eta_label->text().indexOf("Stunde"), -1);
    EXPECT_EQ(test::cut_off(*eta_label), "");
}

TEST_F(MainWindowTest, MenuBarOpensOneDropDownAtATime) {
    auto window = make_window();
    auto& menubar = part<CustomMenuBar>(*window, "menubar");
    auto buttons = menubar.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), "Telemetrie");
    EXPECT_EQ(buttons[1]->text(), "Fuhrpark");
    EXPECT_EQ(buttons[2]->text(), "Hilfe");
    auto entries = [&] {
        QStringList texts;
        for (auto* item : menubar.dropdown()->findChildren<QPushButton*>())
            texts << item->text();
        return texts;
    };

    QTest::mouseClick(buttons[2], Qt::LeftButton);
    ASSERT_NE(menubar.dropdown(), nullptr);
    EXPECT_EQ(entries(), (QStringList{"Telemetrie testen", "Pfade anpassen", "Versionshinweis", "Über"}));
    QPoint corner = menubar.dropdown()->pos();
    EXPECT_EQ(corner, buttons[2]->mapTo(window.get(), QPoint(0, buttons[2]->height())));

    QTest::mouseClick(buttons[1], Qt::LeftButton);  // only closes the open one
    EXPECT_EQ(menubar.dropdown(), nullptr);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    ASSERT_NE(menubar.dropdown(), nullptr);
    EXPECT_EQ(entries(), QStringList{"Deine LKW"});
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(menubar.dropdown(), nullptr);

    // An entry runs its action, then the drop-down closes; the next press opens again.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(menubar.dropdown()->findChildren<QPushButton*>().at(0), Qt::LeftButton);
    EXPECT_EQ(menubar.dropdown(), nullptr);
    EXPECT_TRUE(window->dummy_enabled());
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_NE(menubar.dropdown(), nullptr);
}

TEST_F(MainWindowTest, DummySwitchLogsOnceWithoutAndTwiceWithAManager) {
    auto window = make_window();
    std::filesystem::remove(LOG_FILE);
    window->toggle_dummy();
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Dummy-Daten aktiviert"});

    std::filesystem::remove(LOG_FILE);
    TelemetryManager manager(context(), false);
    window->set_telemetry_manager(&manager);
    window->toggle_dummy();
    EXPECT_FALSE(manager.use_dummy);
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[INFO] Dummy-Daten deaktiviert", "[INFO] Dummy-Daten deaktiviert"}));
}

TEST_F(MainWindowTest, QuitEndsWithCodeZeroAndItsLastLine) {
    auto window = make_window();
    window->quit_app();
    EXPECT_EQ(parts->exit_codes, std::vector<int>{0});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(part<QTimer>(*window, "after_id").isActive());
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
    TelemetryManager manager(context(), true);
    window->set_telemetry_manager(&manager);
    manager.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.received().empty(); }, 5000));

    window->quit_app();
    EXPECT_FALSE(answered) << "the quit waited for the upload's answer";
    EXPECT_EQ(parts->exit_codes, std::vector<int>{0});
    EXPECT_EQ(test::log_messages().back(), "App wird komplett beendet");
}

}  // namespace
}  // namespace trelvik

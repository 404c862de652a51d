// Background mode against a real tray host (trayer) and a notification service written here.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <mutex>
#include <thread>

#include "core/app_paths.h"
#include "core/constants.h"
#include "support/child_process.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "ui/main_window.h"

namespace trelvik {
namespace {

using test::ScriptedServer;

// Owns org.freedesktop.Notifications on the session bus and records every Notify call.
class NotificationPeer {
public:
    NotificationPeer() {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_cv_.wait(lock, [this] { return ready_; });
    }
    ~NotificationPeer() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void run() {
        g_main_context_push_thread_default(context_);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
            "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                const gchar *app, *icon, *summary, *body;
                guint32 replaces;
                gint32 timeout;
                g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                              nullptr, nullptr, &timeout);
                auto* peer = static_cast<NotificationPeer*>(self);
                {
                    std::lock_guard lock(peer->mutex_);
                    peer->calls_.push_back(std::string(app) + " | " + summary + " | " + body);
                }
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
            },
            nullptr,
            nullptr,
            {}};
        guint object = g_dbus_connection_register_object(
            bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this, nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (owned) g_variant_unref(owned);
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        ready_cv_.notify_all();
        g_main_loop_run(loop_);
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_main_context_pop_thread_default(context_);
    }

    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    std::vector<std::string> calls_;
};

const std::string kToast =
    "Trelvik Telemetrie | Trelvik Telemetrie | Die Trelvik Telemetrie läuft im Hintergrund weiter";

class BackgroundModeTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        use_portal(portal.url());
        TelemetryUI::Seams seams;
        seams.prompts = &prompts;
        seams.start_background_threads = false;
        seams.exit_process = [this](int code) { exit_codes.push_back(code); };
        window = std::make_unique<TelemetryUI>(Json{{"steam_name", "Jörg"}, {"steam_id", "7656"}}, seams);
        window->show();
        std::filesystem::remove(LOG_FILE);
    }

    int live_icons() {
        int count = 0;
        for (auto* icon : window->findChildren<QSystemTrayIcon*>())
            count += icon->isVisible() ? 1 : 0;
        return count;
    }

    QAction* tray_action(const QString& text) {
        for (QAction* action : window->tray_icon->contextMenu()->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    ScriptedServer portal{ScriptedServer::answer(200, std::string(R"({"latest_version":")") + SCRIPT_VERSION + "\"}")};
    std::unique_ptr<TelemetryUI> window;
    std::vector<int> exit_codes;
};

TEST_F(BackgroundModeTest, CloseThenRestoreFromTheTray) {
    NotificationPeer notifications;
    test::ChildProcess tray({"trayer"});  // a system tray on the test display
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tray_icon != nullptr; }, 5000));
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(notifications.calls(), std::vector<std::string>{kToast});
    EXPECT_EQ(live_icons(), 1);
    QStringList entries;
    for (QAction* action : window->tray_icon->contextMenu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Wiederherstellen", "Beenden"}));

    tray_action("Wiederherstellen")->trigger();
    EXPECT_EQ(window->tray_icon, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return live_icons() == 0; })) << live_icons();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{"[INFO] Hauptfenster geschlossen, Telemetrie läuft weiter",
                                        "[INFO] App aus dem Tray wiederhergestellt"}));
}

TEST_F(BackgroundModeTest, ClosingTwiceLeavesOneIconAndQuitEndsWithZero) {
    NotificationPeer notifications;
    test::ChildProcess tray({"trayer"});  // a system tray on the test display
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tray_icon != nullptr; }, 5000));
    QPointer<QSystemTrayIcon> first = window->tray_icon;
    window->showNormal();  // restored through the taskbar: the icon stays
    EXPECT_EQ(window->tray_icon, first.data());
    window->close();
    // The first icon lives until the second replaces it, so the addresses cannot coincide.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->tray_icon && window->tray_icon != first.data(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(notifications.calls().size(), 2u);
    EXPECT_EQ(window->findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(live_icons(), 1);

    tray_action("Beenden")->trigger();
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(window->tray_icon, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return live_icons() == 0; })) << live_icons();
    EXPECT_EQ(test::log_messages().back(), "App wird komplett beendet");

    // The icon of a close whose toast was still under way at the quit does not come back.
    window->show_tray_icon();
    EXPECT_EQ(window->tray_icon, nullptr);
}

TEST_F(BackgroundModeTest, WithoutTrayOrNotificationServiceTheWindowStaysMinimised) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return test::log_messages().size() == 3; }, 5000))
        << test::log_messages().size();
    auto log = test::log_messages();
    EXPECT_EQ(log[0], "[INFO] Hauptfenster geschlossen, Telemetrie läuft weiter");
    EXPECT_EQ(log[1].rfind("[WARNUNG] Hinweis konnte nicht angezeigt werden: ", 0), 0u) << log[1];
    EXPECT_EQ(log[2],
              "[FEHLER] Tray-Icon konnte nicht gestartet werden: kein Infobereich (System-Tray) verfügbar");
    EXPECT_EQ(window->tray_icon, nullptr);
    EXPECT_TRUE(window->isMinimized());
}

}  // namespace
}  // namespace trelvik

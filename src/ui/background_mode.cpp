// The main window's background mode: minimised with a toast and a tray icon.
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <utility>

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/logger.h"
#include "core/ui_dispatch.h"
#include "platform/error.h"
#include "platform/notifications.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace trelvik {
namespace {

// A short toast, as the desktop service's is.
constexpr int kToastMs = 7000;

std::string background_message() {
    return std::string("Die ") + SCRIPT_NAME + " läuft im Hintergrund weiter";
}

}  // namespace

void TelemetryUI::on_close() {
    showMinimized();
    create_logger("[INFO] Hauptfenster geschlossen, Telemetrie läuft weiter");
    // The toast talks to the desktop and may take its time, so it goes out in the background; the
    // tray icon is a widget and is built back on the UI thread afterwards. A toast that fails is
    // logged and the icon comes all the same.
    QPointer<TelemetryUI> self(this);
    run_in_background([self] {
        bool balloon = false;
        try {
            balloon = !platform::show_desktop_notification(SCRIPT_NAME, SCRIPT_NAME, background_message(),
                                                           path_to_utf8(resource_path("logo.ico")));
        } catch (const std::exception& e) {
            create_logger(std::string("[WARNUNG] Hinweis konnte nicht angezeigt werden: ") + e.what());
        }
        post_to_ui([self, balloon] {
            if (self) self->show_tray_icon(balloon);
        });
    });
}

void TelemetryUI::show_tray_icon(bool with_toast) {
    if (quitting) return;
    try {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            throw Error("kein Infobereich (System-Tray) verfügbar");
        const QIcon image = logo_icon();
        if (image.availableSizes().isEmpty()) throw Error("logo.ico nicht lesbar");

        auto* menu = new QMenu;
        menu->addAction("Wiederherstellen", this, [this] { restore_from_tray(); });
        menu->addAction("Beenden", this, [this] { quit_app(); });
        auto* icon = new QSystemTrayIcon(image, this);
        icon->setObjectName("Trelvik");
        icon->setContextMenu(menu);
        connect(icon, &QObject::destroyed, menu, &QObject::deleteLater);

        // An icon left from an earlier close (the window restored through the taskbar) goes now.
        stop_tray_icon(std::exchange(tray_icon, icon));
        icon->show();
        if (with_toast) icon->showMessage(q(SCRIPT_NAME), q(background_message()), image, kToastMs);
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Tray-Icon konnte nicht gestartet werden: ") + e.what());
    }
}

void TelemetryUI::restore_from_tray() {
    try {
        stop_tray_icon(std::exchange(tray_icon, nullptr));
        showNormal();
        raise();
        activateWindow();
        create_logger("[INFO] App aus dem Tray wiederhergestellt");
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Wiederherstellen aus Tray fehlgeschlagen: ") + e.what());
    }
}

void TelemetryUI::show_for_second_start() {
    if (quitting) return;
    create_logger("[INFO] Zweiter Start: Hauptfenster wird angezeigt");
    if (tray_icon) {
        restore_from_tray();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void TelemetryUI::stop_tray_icon(QSystemTrayIcon* icon) {
    if (!icon) return;
    icon->hide();
    // Deleted later: this may run from the icon's own menu.
    icon->deleteLater();
}

}  // namespace trelvik

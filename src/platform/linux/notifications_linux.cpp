#include "platform/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/error.h"

namespace trelvik::platform {

// The desktop's notification service (org.freedesktop.Notifications) on the session bus.
bool show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& message, const std::string& icon_path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw Error("Benachrichtigungsdienst nicht erreichbar: keine Sitzungsverbindung (D-Bus)");

    QDBusMessage request =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // A notification service that is not running is not started for this.
    request.setAutoStartService(false);
    // A short toast: the service's time-out in milliseconds.
    constexpr qint32 kShortDisplay = 7000;
    constexpr uint kReplacesNone = 0;
    request << QString::fromStdString(app_name) << kReplacesNone << QString::fromStdString(icon_path)
            << QString::fromStdString(title) << QString::fromStdString(message) << QStringList()
            << QVariantMap() << kShortDisplay;
    const QDBusMessage reply = bus.call(request, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        // D-Bus's message is English; the error's name says which it was.
        throw Error("Benachrichtigung fehlgeschlagen (" + reply.errorName().toStdString() + ")");
    return true;
}

}  // namespace trelvik::platform

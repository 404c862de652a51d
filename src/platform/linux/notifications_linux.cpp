#include "platform/notifications.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/error.h"
#include "platform/linux/dbus_session.h"

namespace trelvik::platform {

void show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& message, const std::string& icon_path) {
    std::unique_ptr<dbus::Session> bus;
    try {
        bus = std::make_unique<dbus::Session>();
    } catch (const dbus::CallError& e) {
        throw Error("Benachrichtigungsdienst nicht erreichbar: " + e.text);
    }
    try {
        dbus::Message request = dbus::method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "Notify");
        // A notification service that is not running is not started for this.
        dbus_message_set_auto_start(request.get(), FALSE);
        // A short toast: the service's time-out in milliseconds.
        constexpr std::int32_t kShortDisplay = 7000;
        dbus::Writer(request.get())
            .string(app_name)
            .uint32(0)
            .string(icon_path)
            .string(title)
            .string(message)
            .string_array({})
            .container(DBUS_TYPE_ARRAY, "{sv}", [](dbus::Writer&) {})
            .int32(kShortDisplay);
        dbus::Message reply = bus->call(request, std::chrono::milliseconds(2000));
        dbus::Reader(reply.get()).uint32();
    } catch (const dbus::CallError& e) {
        throw Error("Benachrichtigung fehlgeschlagen: " + e.text);
    }
}

}  // namespace trelvik::platform

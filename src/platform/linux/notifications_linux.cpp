#include "platform/notifications.h"

#include <gio/gio.h>

#include "platform/error.h"

namespace trelvik::platform {

void show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& message, const std::string& icon_path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string text = error ? error->message : "keine Sitzung";
        if (error) g_error_free(error);
        throw Error("Benachrichtigungsdienst nicht erreichbar: " + text);
    }
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // A short toast: the service's time-out in milliseconds.
    constexpr gint32 kShortDisplay = 7000;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, icon_path.c_str(), title.c_str(),
                      message.c_str(), &actions, &hints, kShortDisplay),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        std::string text = error ? error->message : "unbekannter Fehler";
        if (error) g_error_free(error);
        throw Error("Benachrichtigung fehlgeschlagen: " + text);
    }
    g_variant_unref(reply);
}

}  // namespace trelvik::platform

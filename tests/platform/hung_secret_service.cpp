// Takes the Secret Service's bus name and never answers a call: the way a hung keyring daemon
// looks to its clients. Given a file, it appends a line there for every call it swallows.
#include <gio/gio.h>

#include <cstdio>

static FILE* call_log = nullptr;

static GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.DBus.Peer") != 0) {
        if (call_log) {
            std::fprintf(call_log, "%s\n", g_dbus_message_get_member(message));
            std::fflush(call_log);
        }
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

int main(int argc, char** argv) {
    if (argc > 1) call_log = std::fopen(argv[1], "a");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_printerr("no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(bus, swallow_calls, nullptr, nullptr);
    g_bus_own_name_on_connection(bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}

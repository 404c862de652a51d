#include "platform/linux/dbus_session.h"

#include <algorithm>

namespace trelvik::platform::dbus {

namespace {

struct ErrorGuard {
    DBusError error;
    ErrorGuard() { dbus_error_init(&error); }
    ~ErrorGuard() { dbus_error_free(&error); }
    [[noreturn]] void raise() const {
        throw CallError{error.name ? error.name : "", error.message ? error.message : "unbekannter Fehler"};
    }
};

[[noreturn]] void no_memory() {
    throw CallError{DBUS_ERROR_NO_MEMORY, "kein Speicher"};
}

}  // namespace

bool CallError::timed_out() const {
    return name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT || name == DBUS_ERROR_TIMED_OUT;
}

Session::Session() {
    dbus_threads_init_default();
    ErrorGuard guard;
    connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &guard.error);
    if (!connection_) guard.raise();
    // libdbus would otherwise end the whole program when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
}

Session::~Session() {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

Message Session::call(const Message& request, std::chrono::milliseconds timeout) {
    ErrorGuard guard;
    const int ms = static_cast<int>(std::clamp<long long>(timeout.count(), 1, 60'000));
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, request.get(), ms, &guard.error);
    if (!reply) guard.raise();
    return Message(reply);
}

Message method_call(const char* destination, const char* path, const char* interface, const char* method) {
    DBusMessage* message = dbus_message_new_method_call(destination, path, interface, method);
    if (!message) no_memory();
    return Message(message);
}

void Writer::basic(int type, const void* value) {
    if (!dbus_message_iter_append_basic(&iter_, type, value)) no_memory();
}

void Writer::open(int type, const char* signature, DBusMessageIter& inner) {
    if (!dbus_message_iter_open_container(&iter_, type, signature, &inner)) no_memory();
}

void Writer::close(DBusMessageIter& inner) {
    if (!dbus_message_iter_close_container(&iter_, &inner)) no_memory();
}

Writer& Writer::string(const std::string& text) {
    // D-Bus strings must be valid UTF-8 without NUL; libdbus checks and refuses the call otherwise.
    if (!dbus_validate_utf8(text.c_str(), nullptr) || text.find('\0') != std::string::npos)
        throw CallError{DBUS_ERROR_INVALID_ARGS, "Text ist kein gültiges UTF-8"};
    const char* value = text.c_str();
    basic(DBUS_TYPE_STRING, &value);
    return *this;
}

Writer& Writer::object_path(const std::string& path) {
    const char* value = path.c_str();
    basic(DBUS_TYPE_OBJECT_PATH, &value);
    return *this;
}

Writer& Writer::boolean(bool value) {
    const dbus_bool_t flag = value ? TRUE : FALSE;
    basic(DBUS_TYPE_BOOLEAN, &flag);
    return *this;
}

Writer& Writer::uint32(std::uint32_t value) {
    const dbus_uint32_t number = value;
    basic(DBUS_TYPE_UINT32, &number);
    return *this;
}

Writer& Writer::int32(std::int32_t value) {
    const dbus_int32_t number = value;
    basic(DBUS_TYPE_INT32, &number);
    return *this;
}

Writer& Writer::bytes(const std::string& data) {
    return container(DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, [&](Writer& array) {
        const char* start = data.data();
        if (!dbus_message_iter_append_fixed_array(&array.iter_, DBUS_TYPE_BYTE, &start,
                                                  static_cast<int>(data.size())))
            no_memory();
    });
}

Writer& Writer::variant_string(const std::string& text) {
    return container(DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, [&](Writer& v) { v.string(text); });
}

Writer& Writer::string_array(const std::vector<std::string>& items) {
    return container(DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, [&](Writer& array) {
        for (const std::string& item : items) array.string(item);
    });
}

Writer& Writer::object_path_array(const std::vector<std::string>& items) {
    return container(DBUS_TYPE_ARRAY, DBUS_TYPE_OBJECT_PATH_AS_STRING, [&](Writer& array) {
        for (const std::string& item : items) array.object_path(item);
    });
}

Writer& Writer::string_dict(const std::vector<std::pair<std::string, std::string>>& entries) {
    return container(DBUS_TYPE_ARRAY, "{ss}", [&](Writer& array) {
        for (const auto& pair : entries) {
            array.container(DBUS_TYPE_DICT_ENTRY, nullptr,
                            [&](Writer& entry) { entry.string(pair.first).string(pair.second); });
        }
    });
}

Reader::Reader(DBusMessage* message) : empty_(!dbus_message_iter_init(message, &iter_)) {}

void Reader::expect(int wanted) const {
    if (type() != wanted)
        throw CallError{DBUS_ERROR_INVALID_SIGNATURE, "unerwartete Antwort des Dienstes"};
}

std::string Reader::string() {
    if (type() != DBUS_TYPE_OBJECT_PATH) expect(DBUS_TYPE_STRING);
    const char* value = nullptr;
    dbus_message_iter_get_basic(&iter_, &value);
    next();
    return value ? value : "";
}

std::uint32_t Reader::uint32() {
    expect(DBUS_TYPE_UINT32);
    dbus_uint32_t value = 0;
    dbus_message_iter_get_basic(&iter_, &value);
    next();
    return value;
}

std::string Reader::bytes() {
    expect(DBUS_TYPE_ARRAY);
    DBusMessageIter array;
    dbus_message_iter_recurse(&iter_, &array);
    std::string data;
    if (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_BYTE) {
        const char* start = nullptr;
        int size = 0;
        dbus_message_iter_get_fixed_array(&array, &start, &size);
        if (start && size > 0) data.assign(start, static_cast<std::size_t>(size));
    } else if (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_INVALID) {
        expect(DBUS_TYPE_BYTE);
    }
    next();
    return data;
}

std::vector<std::string> Reader::object_path_array() {
    Reader array = enter(DBUS_TYPE_ARRAY);
    std::vector<std::string> paths;
    while (!array.at_end()) paths.push_back(array.string());
    return paths;
}

Reader Reader::enter(int wanted) {
    expect(wanted);
    DBusMessageIter inner;
    dbus_message_iter_recurse(&iter_, &inner);
    next();
    return Reader(inner);
}

}  // namespace trelvik::platform::dbus

#pragma once

// A private connection to the session bus through libdbus, which the desktop's Qt already has in
// the process: the program talks to the Secret Service and the notification service without a
// second D-Bus stack.

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelvik::platform::dbus {

struct MessageDeleter {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

// What a failed call reports: the bus's error name and text.
struct CallError {
    std::string name;
    std::string text;
    bool timed_out() const;
};

class Session {
public:
    // Throws CallError when there is no session bus.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the call and waits for its reply at most `timeout`; throws CallError for an error
    // reply, a time-out or a lost bus.
    Message call(const Message& request, std::chrono::milliseconds timeout);

private:
    DBusConnection* connection_;
};

Message method_call(const char* destination, const char* path, const char* interface, const char* method);

// Appending arguments and reading replies; both throw CallError on a type mismatch.
class Writer {
public:
    explicit Writer(DBusMessage* message) { dbus_message_iter_init_append(message, &iter_); }
    explicit Writer(DBusMessageIter iter) : iter_(iter) {}

    Writer& string(const std::string& text);
    Writer& object_path(const std::string& path);
    Writer& boolean(bool value);
    Writer& uint32(std::uint32_t value);
    Writer& int32(std::int32_t value);
    Writer& bytes(const std::string& data);
    Writer& variant_string(const std::string& text);
    Writer& string_array(const std::vector<std::string>& items);
    Writer& object_path_array(const std::vector<std::string>& items);
    Writer& string_dict(const std::vector<std::pair<std::string, std::string>>& entries);

    // Containers: `fill` appends the contents through the Writer it is given.
    template <class Fill>
    Writer& container(int type, const char* signature, Fill fill) {
        DBusMessageIter inner;
        open(type, signature, inner);
        Writer writer(inner);
        fill(writer);
        close(writer.iter_);
        return *this;
    }

private:
    void basic(int type, const void* value);
    void open(int type, const char* signature, DBusMessageIter& inner);
    void close(DBusMessageIter& inner);

    DBusMessageIter iter_;
};

class Reader {
public:
    explicit Reader(DBusMessage* message);
    explicit Reader(DBusMessageIter iter) : iter_(iter) {}

    int type() const {
        return empty_ ? DBUS_TYPE_INVALID : dbus_message_iter_get_arg_type(const_cast<DBusMessageIter*>(&iter_));
    }
    bool at_end() const { return type() == DBUS_TYPE_INVALID; }
    std::string string();       // s or o
    std::uint32_t uint32();
    std::string bytes();        // ay
    std::vector<std::string> object_path_array();
    Reader enter(int type);     // array, struct, dict entry or variant; moves past it
    void next() { dbus_message_iter_next(&iter_); }

private:
    void expect(int type) const;

    DBusMessageIter iter_{};
    bool empty_ = false;  // a message without arguments
};

}  // namespace trelvik::platform::dbus

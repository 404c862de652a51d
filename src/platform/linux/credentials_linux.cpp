// The API key in the desktop's Secret Service (GNOME Keyring, KWallet), spoken to directly over
// D-Bus. The secret travels in the "plain" session: the bus is the user's own local socket, and any
// program of the same user may ask the service for the secret anyway, so an encrypted session
// would guard nothing here while its crypto library costs most of a megabyte.
//
// Items carry the attributes that libsecret gave them, so a key stored by an earlier version of
// the program is found, and the key stored here is found by libsecret's tools (secret-tool).

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/credentials.h"
#include "platform/error.h"
#include "platform/linux/dbus_session.h"

namespace trelvik::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kApplication = "Trelvik Telemetrie";
constexpr const char* kSchema = "de.trelvik.Telemetrie.ApiKey";
// One bound for a whole read, write or removal: a hung service costs the caller this, once.
constexpr auto kTimeout = 2s;

const std::vector<std::pair<std::string, std::string>>& attributes() {
    static const std::vector<std::pair<std::string, std::string>> list = {{"application", kApplication},
                                                                           {"xdg:schema", kSchema}};
    return list;
}

bool is_none(const std::string& path) {
    return path.empty() || path == "/";
}

class SecretService {
public:
    SecretService() : deadline_(Clock::now() + kTimeout) {
        dbus::Message request = dbus::method_call(kService, kServicePath, kServiceInterface, "OpenSession");
        dbus::Writer(request.get()).string("plain").variant_string("");
        dbus::Message reply = call(request);
        dbus::Reader reader(reply.get());
        reader.next();  // the algorithm's output, empty for "plain"
        session_ = reader.string();
    }

    struct Found {
        std::vector<std::string> unlocked, locked;
    };

    Found search() {
        dbus::Message request = dbus::method_call(kService, kServicePath, kServiceInterface, "SearchItems");
        dbus::Writer(request.get()).string_dict(attributes());
        dbus::Message reply = call(request);
        dbus::Reader reader(reply.get());
        Found found;
        found.unlocked = reader.object_path_array();
        found.locked = reader.object_path_array();
        return found;
    }

    // Unlocks what can be unlocked without asking the user; a keyring that needs its password is
    // reported as locked.
    std::vector<std::string> unlock(const std::vector<std::string>& items) {
        dbus::Message request = dbus::method_call(kService, kServicePath, kServiceInterface, "Unlock");
        dbus::Writer(request.get()).object_path_array(items);
        dbus::Message reply = call(request);
        dbus::Reader reader(reply.get());
        std::vector<std::string> unlocked = reader.object_path_array();
        if (unlocked.empty() && !is_none(reader.string())) throw Error("Der Schlüsselbund ist gesperrt");
        return unlocked;
    }

    std::optional<std::string> secret_of(const std::string& item) {
        dbus::Message request = dbus::method_call(kService, kServicePath, kServiceInterface, "GetSecrets");
        dbus::Writer(request.get()).object_path_array({item}).object_path(session_);
        dbus::Message reply = call(request);
        // a{o(oayays)}: item -> (session, parameters, value, content type)
        dbus::Reader secrets = dbus::Reader(reply.get()).enter(DBUS_TYPE_ARRAY);
        while (!secrets.at_end()) {
            dbus::Reader entry = secrets.enter(DBUS_TYPE_DICT_ENTRY);
            if (entry.string() != item) continue;
            dbus::Reader secret = entry.enter(DBUS_TYPE_STRUCT);
            secret.next();  // session
            secret.next();  // parameters, empty for "plain"
            return secret.bytes();
        }
        return std::nullopt;
    }

    void store(const std::string& value) {
        dbus::Message request = dbus::method_call(kService, kDefaultCollection, kCollectionInterface, "CreateItem");
        dbus::Writer writer(request.get());
        writer.container(DBUS_TYPE_ARRAY, "{sv}", [](dbus::Writer& properties) {
            properties.container(DBUS_TYPE_DICT_ENTRY, nullptr, [](dbus::Writer& entry) {
                entry.string("org.freedesktop.Secret.Item.Label").variant_string(kApplication);
            });
            properties.container(DBUS_TYPE_DICT_ENTRY, nullptr, [](dbus::Writer& entry) {
                entry.string("org.freedesktop.Secret.Item.Attributes")
                    .container(DBUS_TYPE_VARIANT, "a{ss}", [](dbus::Writer& v) { v.string_dict(attributes()); });
            });
        });
        writer.container(DBUS_TYPE_STRUCT, nullptr, [&](dbus::Writer& secret) {
            secret.object_path(session_).bytes("").bytes(value).string("text/plain");
        });
        writer.boolean(true);  // replaces the item with the same attributes
        dbus::Message reply = call(request);
        dbus::Reader reader(reply.get());
        const std::string item = reader.string();
        if (is_none(item) && !is_none(reader.string())) throw Error("Der Schlüsselbund ist gesperrt");
    }

    void remove(const std::string& item) {
        dbus::Message request = dbus::method_call(kService, item.c_str(), kItemInterface, "Delete");
        dbus::Message reply = call(request);
        if (!is_none(dbus::Reader(reply.get()).string())) throw Error("Der Schlüsselbund ist gesperrt");
    }

private:
    dbus::Message call(const dbus::Message& request) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left <= 0ms) throw dbus::CallError{DBUS_ERROR_TIMEOUT, ""};
        return bus_.call(request, left);
    }

    Clock::time_point deadline_;
    dbus::Session bus_;
    std::string session_;  // closed by the service when the connection ends
};

template <class Work>
auto with_service(Work work) {
    try {
        SecretService service;
        return work(service);
    } catch (const dbus::CallError& e) {
        if (e.timed_out()) throw Error("Der Schlüsselbund (Secret Service) antwortet nicht");
        throw Error("Schlüsselbund nicht erreichbar: " + e.text);
    }
}

class SecretServiceStore final : public CredentialStore {
public:
    std::optional<std::string> read() override {
        return with_service([](SecretService& service) -> std::optional<std::string> {
            SecretService::Found found = service.search();
            if (found.unlocked.empty() && !found.locked.empty()) found.unlocked = service.unlock(found.locked);
            if (found.unlocked.empty()) return std::nullopt;
            return service.secret_of(found.unlocked.front());
        });
    }

    void write(const std::string& secret) override {
        with_service([&](SecretService& service) { service.store(secret); });
    }

    void remove() override {
        with_service([](SecretService& service) {
            SecretService::Found found = service.search();
            if (!found.locked.empty()) {
                for (std::string& item : service.unlock(found.locked)) found.unlocked.push_back(std::move(item));
            }
            for (const std::string& item : found.unlocked) service.remove(item);
        });
    }
};

}  // namespace

CredentialStore& credential_store() {
    static SecretServiceStore store;
    return store;
}

}  // namespace trelvik::platform

#include "platform/credentials.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/error.h"

namespace trelvik::platform {
namespace {

constexpr const char* kApplication = "Trelvik Telemetrie";
constexpr auto kTimeout = std::chrono::seconds(2);

const SecretSchema* schema() {
    static const SecretSchema s = {
        "de.trelvik.Telemetrie.ApiKey",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

struct CallResult {
    std::optional<std::string> value;
    std::string error;
};

// libsecret's synchronous calls wait as long as D-Bus lets them (25 s or more when the
// Secret Service hangs). The call runs on a thread of its own so that the caller can give
// up after kTimeout; the thread finishes on its own once the cancellation reaches it.
CallResult run_bounded(std::function<CallResult(GCancellable*)> call) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        CallResult result;
        GCancellable* cancellable = g_cancellable_new();
        ~Shared() { g_object_unref(cancellable); }
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        CallResult r = call(shared->cancellable);
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(r);
        shared->done = true;
        shared->done_cv.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    if (!shared->done_cv.wait_for(lock, kTimeout, [&] { return shared->done; })) {
        g_cancellable_cancel(shared->cancellable);
        throw Error("Der Schlüsselbund (Secret Service) antwortet nicht");
    }
    if (!shared->result.error.empty()) {
        throw Error("Schlüsselbund nicht erreichbar: " + shared->result.error);
    }
    return std::move(shared->result);
}

std::string take_error(GError* error) {
    std::string text = error->message ? error->message : "unbekannter Fehler";
    g_error_free(error);
    return text;
}

class SecretServiceStore final : public CredentialStore {
public:
    std::optional<std::string> read() override {
        return run_bounded([](GCancellable* cancellable) {
                   CallResult r;
                   GError* error = nullptr;
                   gchar* secret = secret_password_lookup_sync(schema(), cancellable, &error, "application",
                                                               kApplication, nullptr);
                   if (error) {
                       r.error = take_error(error);
                   } else if (secret) {
                       r.value = std::string(secret);
                       secret_password_free(secret);
                   }
                   return r;
               })
            .value;
    }

    void write(const std::string& secret) override {
        run_bounded([secret](GCancellable* cancellable) {
            CallResult r;
            GError* error = nullptr;
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, kApplication, secret.c_str(),
                                       cancellable, &error, "application", kApplication, nullptr);
            if (error) r.error = take_error(error);
            return r;
        });
    }

    void remove() override {
        run_bounded([](GCancellable* cancellable) {
            CallResult r;
            GError* error = nullptr;
            secret_password_clear_sync(schema(), cancellable, &error, "application", kApplication, nullptr);
            if (error) r.error = take_error(error);
            return r;
        });
    }
};

}  // namespace

CredentialStore& credential_store() {
    static SecretServiceStore store;
    return store;
}

}  // namespace trelvik::platform

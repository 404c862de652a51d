#include "platform/linux/legacy_secret_item.h"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace trelvik::platform::legacy_secret_item {
namespace {

using keychain::Answer;
using keychain::Handover;

constexpr const char* kApplication = "Trelvik Telemetrie";

const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema schema{};
        schema.name = "de.trelvik.Telemetrie.ApiKey";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &value;
}

Answer failure(GError* error) {
    const bool locked = error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED;
    Answer answer{locked ? Answer::Status::denied : Answer::Status::failed, {}, error->message};
    g_error_free(error);
    return answer;
}

// What libsecret's callback gets: the handover, owned until the callback, which comes once for every
// call, cancelled or not.
struct Pending {
    std::shared_ptr<Handover> handover;
};

void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    if (error) {
        pending->handover->give(failure(error));
    } else if (!secret) {
        pending->handover->give(Answer{Answer::Status::not_found, {}, {}});
    } else {
        pending->handover->give(Answer{Answer::Status::done, secret, {}});
        secret_password_free(secret);
    }
}

void on_clear(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    secret_password_clear_finish(result, &error);
    pending->handover->give(error ? failure(error) : Answer{Answer::Status::done, {}, {}});
}

// A late call is cancelled, which ends it at once; libsecret still calls back, with the cancellation.
template <class Begin>
keychain::Call cancellable_call(Begin begin) {
    std::shared_ptr<GCancellable> cancellable(g_cancellable_new(), g_object_unref);
    return {[cancellable, begin](const std::shared_ptr<Handover>& handover) {
                begin(cancellable.get(), new Pending{handover});
            },
            [cancellable] { g_cancellable_cancel(cancellable.get()); }};
}

}  // namespace

keychain::Call lookup() {
    return cancellable_call([](GCancellable* cancellable, Pending* pending) {
        secret_password_lookup(schema(), cancellable, on_lookup, pending, "application", kApplication,
                               nullptr);
    });
}

keychain::Call clear() {
    return cancellable_call([](GCancellable* cancellable, Pending* pending) {
        secret_password_clear(schema(), cancellable, on_clear, pending, "application", kApplication, nullptr);
    });
}

}  // namespace trelvik::platform::legacy_secret_item

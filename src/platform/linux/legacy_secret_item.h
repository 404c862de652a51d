#pragma once

// The Secret Service item in which earlier builds kept the API key: label "Trelvik Telemetrie",
// attributes application = "Trelvik Telemetrie" and xdg:schema = "de.trelvik.Telemetrie.ApiKey".
// QtKeychain keeps its entries under attributes of its own and cannot search by these, so libsecret is
// asked directly; the calls run on the keychain thread like QtKeychain's jobs.

#include "platform/linux/keychain_thread.h"

namespace trelvik::platform::legacy_secret_item {

// Answers done with the secret, or not_found.
keychain::Call lookup();
// Deletes every such item; answers done also when there was none.
keychain::Call clear();

}  // namespace trelvik::platform::legacy_secret_item

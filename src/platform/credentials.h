#pragma once

#include <optional>
#include <string>

namespace trelvik::platform {

// The user's credential store, holding one secret under the application's name.
// Every call throws trelvik::Error when the store cannot be reached; a store that hangs
// gives up after about two seconds instead of blocking its caller.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> read() = 0;
    virtual void write(const std::string& secret) = 0;
    virtual void remove() = 0;
};

CredentialStore& credential_store();

}  // namespace trelvik::platform

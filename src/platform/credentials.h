#pragma once

#include <cstdint>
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
    // How many changes to the store this process has seen, its own writes and other programs'
    // alike: while the count stays, a read gives what the last one gave. Nothing where the store
    // announces no changes and only a read can tell.
    virtual std::optional<std::uint64_t> changes() const { return std::nullopt; }
};

CredentialStore& credential_store();

}  // namespace trelvik::platform

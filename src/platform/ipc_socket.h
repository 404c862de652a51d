#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace trelvik::platform {

// A byte stream to the local Discord client. Only one thread uses it at a time.
class IpcConnection {
public:
    virtual ~IpcConnection() = default;

    // Writes as much of `bytes` as goes out within `wait` and returns how much that was; less than
    // the whole only when time ran out. Throws trelvik::Error when the peer is gone.
    virtual std::size_t write_some(std::span<const unsigned char> bytes, std::chrono::milliseconds wait) = 0;

    // Never waits: 0 means nothing has arrived yet. Throws trelvik::Error at the end of the stream
    // and on failures.
    virtual std::size_t read_some(std::span<unsigned char> buffer) = 0;

    // True as soon as read_some has something to report (bytes, the end or a failure), false when
    // `wait` passed without.
    virtual bool wait_readable(std::chrono::milliseconds wait) = 0;
};

// Where the Discord client may listen, in the order to try: socket paths on Linux, pipe names on
// Windows.
std::vector<std::string> discord_ipc_candidates();

// The first endpoint that accepts a connection. Throws trelvik::Error when none does.
std::unique_ptr<IpcConnection> connect_discord_ipc(const std::vector<std::string>& endpoints);

inline std::unique_ptr<IpcConnection> connect_discord_ipc() {
    return connect_discord_ipc(discord_ipc_candidates());
}

// This program's process id, as Discord wants it with every activity.
std::int64_t process_id();

}  // namespace trelvik::platform

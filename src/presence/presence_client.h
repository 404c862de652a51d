#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelvik {

namespace platform {
class IpcConnection;
}

enum class IpcOpcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

// Discord's own messages are a few KiB; anything longer is a broken or hostile peer.
inline constexpr std::size_t MAX_IPC_PAYLOAD = 64 * 1024;

struct IpcFrame {
    std::uint32_t opcode = 0;  // raw: the peer may send any value
    std::string payload;
    bool operator==(const IpcFrame&) const = default;
};

// Opcode and payload length as u32 little-endian, then the payload. Throws Error above MAX_IPC_PAYLOAD.
std::vector<unsigned char> encode_frame(IpcOpcode opcode, std::string_view payload);

// Cuts a byte stream into frames however the reads split it.
class FrameDecoder {
public:
    // The frames that these bytes complete, in order. Throws Error for a length over
    // MAX_IPC_PAYLOAD; the stream is out of step then, so every later call throws too.
    std::vector<IpcFrame> feed(std::span<const unsigned char> bytes);

private:
    std::vector<unsigned char> buffer_;
    bool failed_ = false;
};

struct PresenceTiming {
    std::chrono::milliseconds ready_timeout{5000};  // connect() as a whole
    std::chrono::milliseconds send_interval{4000};  // Discord drops updates beyond about 5 per 20 s
};

// One connection to the local Discord client. Not thread-safe: one thread at a time, handing over
// with a synchronising publication.
class PresenceClient {
public:
    struct Seams {
        // Paces the activity updates; default: steady_clock::now. Waits on the connection always
        // run on the steady clock, since they wait for the real peer.
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    explicit PresenceClient(std::string application_id);
    // Tries only `endpoints` (socket paths or pipe names) instead of the system's candidates.
    PresenceClient(std::string application_id, std::vector<std::string> endpoints, PresenceTiming timing = {},
                   Seams seams = {});
    ~PresenceClient();
    PresenceClient(const PresenceClient&) = delete;
    PresenceClient& operator=(const PresenceClient&) = delete;

    // Finds the client, introduces the application and waits for READY, within ready_timeout.
    // Throws Error with a readable reason.
    void connect();

    // Cheap enough for every UI tick: answers PINGs, sends the activity when it changed, at most
    // once per send_interval (the newest change waits for the next call after that), and waits
    // for nothing longer than a few milliseconds. Empty texts are left out. Throws Error once
    // the connection is lost, and on every call after that.
    void update(const std::string& state, const std::string& details, const std::string& large_image,
                const std::optional<std::string>& small_image, const std::string& large_text,
                const std::optional<std::string>& small_text);

    // Says goodbye and closes; waits a few milliseconds at most. Throws Error when the goodbye
    // could not be sent; the connection is closed either way.
    void close();

private:
    struct Activity {
        std::string state, details, large_image, large_text;
        std::optional<std::string> small_image, small_text;
        bool operator==(const Activity&) const = default;
    };

    void write_frame(IpcOpcode opcode, const std::string& payload,
                     std::chrono::steady_clock::time_point deadline);
    void drain(std::chrono::steady_clock::time_point write_deadline);
    void handle(const IpcFrame& frame, std::chrono::steady_clock::time_point write_deadline);
    void send_activity(const Activity& activity, std::chrono::steady_clock::time_point write_deadline);
    [[noreturn]] void break_connection(const std::string& reason);

    std::string application_id_;
    std::optional<std::vector<std::string>> endpoints_;
    PresenceTiming timing_;
    Seams seams_;

    std::unique_ptr<platform::IpcConnection> connection_;
    FrameDecoder decoder_;
    bool ready_ = false;
    std::optional<std::string> broken_;
    std::optional<Activity> sent_, pending_;
    std::chrono::steady_clock::time_point sent_at_{};
    std::uint64_t nonce_ = 0;
};

}  // namespace trelvik

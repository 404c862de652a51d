#pragma once

// The Discord client's end of the local IPC, for tests and benchmarks: listens on a Unix socket
// (Linux) or a named pipe (Windows, e.g. \\.\pipe\discord-ipc-0), takes one client after the other,
// answers the handshake with READY (or as the test scripts it), each SET_ACTIVITY with an empty
// result and PING with PONG, and keeps every frame the client sent. A test may also speak for it
// from its own thread: send frames or bytes, hang up, stop reading.

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trelvik::test {

class DiscordPeer {
public:
    // An endpoint of its own for each call: a socket path in the temporary folder, or a pipe name.
    static std::string unique_endpoint();

    struct Frame {
        std::uint32_t opcode;
        std::string payload;
        nlohmann::json body;  // discarded when the payload is no JSON
    };

    struct Options {
        // Runs on the peer's thread for every frame as it arrives.
        std::function<void(const Frame&)> seen;
        // Runs on the peer's thread for each handshake instead of answering READY.
        std::function<void(DiscordPeer&)> greet;
    };

    explicit DiscordPeer(std::string endpoint, std::function<void(const Frame&)> seen = {});
    DiscordPeer(std::string endpoint, Options options);
    ~DiscordPeer();
    DiscordPeer(const DiscordPeer&) = delete;
    DiscordPeer& operator=(const DiscordPeer&) = delete;

    bool listening() const { return listening_; }
    const std::string& endpoint() const { return endpoint_; }
    std::vector<Frame> frames() const;

    // What Discord answers a handshake with.
    static void ready(DiscordPeer& peer);

    // To the client connected now; false when there is none or it is gone.
    bool send(std::uint32_t opcode, const std::string& payload);
    bool send_raw(const std::string& bytes);

    // For a greeting that must wait for the test: returns once release() was called or the peer stops.
    void wait_for_release();
    void release();

    // Leaves whatever clients send unread from now on, so that their writes fill the pipe or socket.
    void stop_reading();
    // Ends the connection now: the client reads the end of the stream.
    void hang_up();
    // Makes the client's writes fail while its reads still see no end (Unix sockets only).
    void stop_receiving();

private:
    // The system's side: a Unix socket or named pipes (discord_peer_linux.cpp, discord_peer_windows.cpp).
    struct Transport;
    struct DeleteTransport {
        void operator()(Transport* transport) const;
    };
    bool listen();
    void close_listener();
    void wake();
    void serve();
    // Under send_mutex_, which keeps the connection from closing meanwhile.
    bool write_all(const std::string& bytes);
    bool reading_stopped();

    // Reads what a client sends and answers it; returns when it hangs up, closes or the peer stops.
    // `receive` gives false at the end and may give an empty chunk.
    void talk(const std::function<bool(std::string&)>& receive);

    std::string endpoint_;
    Options options_;
    std::unique_ptr<Transport, DeleteTransport> transport_;
    std::atomic<bool> listening_{false};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    // send_mutex_ before io_mutex_ where both are taken.
    std::mutex send_mutex_, io_mutex_;
    bool reading_stopped_ = false;
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace trelvik::test

#pragma once

// The Discord client's end of the local IPC, for tests: listens on a Unix socket (Linux) or a named
// pipe (Windows, e.g. \\.\pipe\discord-ipc-0), takes one client after the other, answers the
// handshake with READY, each SET_ACTIVITY with an empty result and PING with PONG, and keeps every
// frame the client sent.

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace trelvik::test {

class DiscordPeer {
public:
    // An endpoint of its own for each call: a socket path in the temporary folder, or a pipe name.
    static std::string unique_endpoint() {
        static std::atomic<int> counter{0};
#ifdef _WIN32
        const std::string id = std::to_string(GetCurrentProcessId());
        return "\\\\.\\pipe\\trelvik-test-" + id + "-" + std::to_string(counter++);
#else
        const std::string id = std::to_string(::getpid());
        return "/tmp/trelvik-peer-" + id + "-" + std::to_string(counter++);
#endif
    }

    struct Frame {
        std::uint32_t opcode;
        nlohmann::json body;
    };

    // `seen` runs on the peer's thread for every frame as it arrives.
    explicit DiscordPeer(std::string endpoint, std::function<void(const Frame&)> seen = {})
        : endpoint_(std::move(endpoint)), seen_(std::move(seen)) {
        listening_ = listen();
        thread_ = std::thread([this] { serve(); });
    }
    ~DiscordPeer() {
        stop_ = true;
        thread_.join();
        close_listener();
    }
    DiscordPeer(const DiscordPeer&) = delete;
    DiscordPeer& operator=(const DiscordPeer&) = delete;

    bool listening() const { return listening_; }
    std::vector<Frame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    // Reads what a client sends and answers it; returns when it hangs up, closes or the peer stops.
    template <class Receive, class Send>
    void talk(Receive receive, Send send) {
        std::string pending;
        while (!stop_) {
            std::string chunk;
            if (!receive(chunk)) return;
            pending += chunk;
            while (pending.size() >= 8) {
                const std::uint32_t opcode = u32(pending, 0), length = u32(pending, 4);
                if (pending.size() < 8 + std::size_t{length}) break;
                Frame frame{opcode, nlohmann::json::parse(pending.substr(8, length), nullptr, false)};
                pending.erase(0, 8 + std::size_t{length});
                {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(frame);
                }
                if (seen_) seen_(frame);
                if (opcode == 2) return;
                if (opcode == 0) {
                    send(frame_bytes(1, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}}));
                } else if (opcode == 3) {
                    send(frame_bytes(4, frame.body));
                } else if (frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY") {
                    send(frame_bytes(1, {{"cmd", "SET_ACTIVITY"},
                                         {"nonce", frame.body["nonce"]},
                                         {"evt", nullptr},
                                         {"data", nlohmann::json::object()}}));
                }
            }
        }
    }

    static std::uint32_t u32(const std::string& bytes, std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    }

    static std::string frame_bytes(std::uint32_t opcode, const nlohmann::json& body) {
        const std::string payload = body.dump();
        std::string frame;
        for (std::uint32_t value : {opcode, static_cast<std::uint32_t>(payload.size())}) {
            for (int shift = 0; shift < 32; shift += 8)
                frame.push_back(static_cast<char>(value >> shift));
        }
        return frame + payload;
    }

#ifdef _WIN32
    HANDLE new_instance() const {
        const std::wstring name(endpoint_.begin(), endpoint_.end());
        return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                64 * 1024, 64 * 1024, 0, nullptr);
    }
    // The first instance exists before the constructor returns, so a client may connect at once.
    bool listen() {
        first_ = new_instance();
        return first_ != INVALID_HANDLE_VALUE;
    }
    void close_listener() {}

    // One pipe instance per client; each wait for a client gives up now and then to look at stop_.
    void serve() {
        while (!stop_ && listening_) {
            HANDLE pipe =
                first_ != INVALID_HANDLE_VALUE ? std::exchange(first_, INVALID_HANDLE_VALUE) : new_instance();
            if (pipe == INVALID_HANDLE_VALUE) return;
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            OVERLAPPED overlapped{};
            overlapped.hEvent = event;
            bool connected = ConnectNamedPipe(pipe, &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (!connected && GetLastError() == ERROR_IO_PENDING) {
                while (!stop_ && WaitForSingleObject(event, 100) == WAIT_TIMEOUT) {
                }
                DWORD ignored = 0;
                connected = !stop_ && GetOverlappedResult(pipe, &overlapped, &ignored, FALSE);
                if (!connected) {
                    CancelIoEx(pipe, &overlapped);
                    GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
                }
            }
            if (connected) {
                talk([&](std::string& chunk) { return receive(pipe, event, chunk); },
                     [&](const std::string& bytes) { send(pipe, event, bytes); });
            }
            DisconnectNamedPipe(pipe);
            CloseHandle(event);
            CloseHandle(pipe);
        }
    }

    bool receive(HANDLE pipe, HANDLE event, std::string& chunk) {
        for (;;) {
            if (stop_) return false;
            DWORD available = 0;
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
            if (available > 0) break;
            Sleep(10);
        }
        char buffer[4096];
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ResetEvent(event);
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA)
            return false;
        if (!GetOverlappedResult(pipe, &overlapped, &got, TRUE) && GetLastError() != ERROR_MORE_DATA)
            return false;
        chunk.assign(buffer, got);
        return got > 0;
    }

    HANDLE first_ = INVALID_HANDLE_VALUE;

    static void send(HANDLE pipe, HANDLE event, const std::string& bytes) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ResetEvent(event);
        DWORD written = 0;
        if (WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) ||
            GetLastError() == ERROR_IO_PENDING)
            GetOverlappedResult(pipe, &overlapped, &written, TRUE);
    }
#else
    bool listen() {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, endpoint_.c_str(), sizeof(address.sun_path) - 1);
        ::unlink(endpoint_.c_str());
        return listener_ >= 0 &&
               ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
               ::listen(listener_, 4) == 0;
    }
    void close_listener() {
        if (listener_ >= 0) ::close(listener_);
        ::unlink(endpoint_.c_str());
    }

    void serve() {
        while (!stop_ && listening_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            talk(
                [&](std::string& chunk) {
                    for (;;) {
                        if (stop_) return false;
                        pollfd ready{client, POLLIN, 0};
                        if (::poll(&ready, 1, 100) > 0) break;
                    }
                    char buffer[4096];
                    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                    if (got <= 0) return false;
                    chunk.assign(buffer, static_cast<std::size_t>(got));
                    return true;
                },
                [&](const std::string& bytes) { ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
            ::close(client);
        }
    }

    int listener_ = -1;
#endif

    std::string endpoint_;
    std::function<void(const Frame&)> seen_;
    std::atomic<bool> listening_{false};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::thread thread_;
};

}  // namespace trelvik::test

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
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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
        std::string payload;
        nlohmann::json body;  // discarded when the payload is no JSON
    };

    struct Options {
        // Runs on the peer's thread for every frame as it arrives.
        std::function<void(const Frame&)> seen;
        // Runs on the peer's thread for each handshake instead of answering READY.
        std::function<void(DiscordPeer&)> greet;
    };

    explicit DiscordPeer(std::string endpoint, std::function<void(const Frame&)> seen = {})
        : DiscordPeer(std::move(endpoint), Options{std::move(seen), {}}) {}
    DiscordPeer(std::string endpoint, Options options)
        : endpoint_(std::move(endpoint)), options_(std::move(options)) {
        listening_ = listen();
        thread_ = std::thread([this] { serve(); });
    }
    ~DiscordPeer() {
        {
            std::lock_guard lock(gate_mutex_);
            stop_ = true;
        }
        gate_.notify_all();
        wake();
        thread_.join();
        close_listener();
    }
    DiscordPeer(const DiscordPeer&) = delete;
    DiscordPeer& operator=(const DiscordPeer&) = delete;

    bool listening() const {
        return listening_;
    }
    const std::string& endpoint() const {
        return endpoint_;
    }
    std::vector<Frame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

    // What Discord answers a handshake with.
    static void ready(DiscordPeer& peer) {
        peer.send(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
    }

    // To the client connected now; false when there is none or it is gone.
    bool send(std::uint32_t opcode, const std::string& payload) {
        return send_raw(frame_bytes(opcode, payload));
    }
    bool send_raw(const std::string& bytes) {
        std::lock_guard lock(send_mutex_);
        return write_all(bytes);
    }

    // For a greeting that must wait for the test: returns once release() was called or the peer stops.
    void wait_for_release() {
        std::unique_lock lock(gate_mutex_);
        gate_.wait(lock, [this] { return released_ || stop_; });
    }
    void release() {
        {
            std::lock_guard lock(gate_mutex_);
            released_ = true;
        }
        gate_.notify_all();
    }

    // Leaves whatever clients send unread from now on, so that their writes fill the pipe or socket.
    void stop_reading() {
        {
            std::lock_guard lock(io_mutex_);
            reading_stopped_ = true;
        }
        wake();
    }

private:
    // Reads what a client sends and answers it; returns when it hangs up, closes or the peer stops.
    // `receive` gives false at the end and may give an empty chunk.
    template <class Receive>
    void talk(Receive receive) {
        std::string pending;
        while (!stop_) {
            std::string chunk;
            if (!receive(chunk)) return;
            pending += chunk;
            while (pending.size() >= 8) {
                const std::uint32_t opcode = u32(pending, 0), length = u32(pending, 4);
                if (pending.size() < 8 + std::size_t{length}) break;
                std::string payload = pending.substr(8, length);
                pending.erase(0, 8 + std::size_t{length});
                Frame frame{opcode, payload, nlohmann::json::parse(payload, nullptr, false)};
                {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(frame);
                }
                if (options_.seen) options_.seen(frame);
                if (opcode == 2) return;
                if (opcode == 0) {
                    options_.greet ? options_.greet(*this) : ready(*this);
                } else if (opcode == 3) {
                    send(4, payload);
                } else if (frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY") {
                    send(1, nlohmann::json{{"cmd", "SET_ACTIVITY"},
                                           {"nonce", frame.body.value("nonce", nlohmann::json())},
                                           {"evt", nullptr},
                                           {"data", nlohmann::json::object()}}
                                .dump());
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

    static std::string frame_bytes(std::uint32_t opcode, const std::string& payload) {
        std::string frame;
        for (std::uint32_t value : {opcode, static_cast<std::uint32_t>(payload.size())}) {
            for (int shift = 0; shift < 32; shift += 8)
                frame.push_back(static_cast<char>(value >> shift));
        }
        return frame + payload;
    }

#ifdef _WIN32
public:
    // Ends the connection now.
    void hang_up() {
        hang_up_ = true;
    }

private:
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
    void wake() {}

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
                {
                    std::lock_guard lock(send_mutex_);
                    pipe_ = pipe;
                    hang_up_ = false;
                }
                talk([&](std::string& chunk) { return receive(pipe, event, chunk); });
                std::lock_guard lock(send_mutex_);
                pipe_ = INVALID_HANDLE_VALUE;
            }
            DisconnectNamedPipe(pipe);
            CloseHandle(event);
            CloseHandle(pipe);
        }
    }

    bool receive(HANDLE pipe, HANDLE event, std::string& chunk) {
        for (;;) {
            if (stop_ || hang_up_) return false;
            DWORD available = 0;
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
            bool stopped;
            {
                std::lock_guard lock(io_mutex_);
                stopped = reading_stopped_;
            }
            if (available > 0 && !stopped) break;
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

    // Under send_mutex_, which keeps the pipe from closing meanwhile.
    bool write_all(const std::string& bytes) {
        if (pipe_ == INVALID_HANDLE_VALUE || hang_up_) return false;
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD written = 0;
        const bool done =
            (WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) ||
             GetLastError() == ERROR_IO_PENDING) &&
            GetOverlappedResult(pipe_, &overlapped, &written, TRUE) && written == bytes.size();
        CloseHandle(event);
        return done;
    }

    HANDLE first_ = INVALID_HANDLE_VALUE;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::atomic<bool> hang_up_{false};
#else
public:
    // Ends the connection now: the client reads the end of the stream.
    void hang_up() {
        std::lock_guard lock(io_mutex_);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    // Makes the client's writes fail while its reads still see no end.
    void stop_receiving() {
        stop_reading();
        std::lock_guard lock(io_mutex_);
        if (client_ >= 0) ::shutdown(client_, SHUT_RD);
    }

private:
    bool listen() {
        sockaddr_un address{};
        if (endpoint_.size() >= sizeof(address.sun_path)) return false;
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, endpoint_.c_str(), endpoint_.size() + 1);
        ::unlink(endpoint_.c_str());
        return listener_ >= 0 &&
               ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
               ::listen(listener_, 4) == 0;
    }
    void close_listener() {
        if (listener_ >= 0) ::close(listener_);
        for (int fd : wake_) {
            if (fd >= 0) ::close(fd);
        }
        ::unlink(endpoint_.c_str());
    }
    void wake() {
        const char signal = 0;
        if (wake_[1] >= 0) (void)!::write(wake_[1], &signal, 1);
    }

    enum class Ready { yes, ended, stopped };
    // Waits until `fd` has `events`, the connection ended, or the peer stops.
    Ready wait_for(int fd, short events) {
        for (;;) {
            if (stop_) return Ready::stopped;
            pollfd entries[2] = {{wake_[0], POLLIN, 0}, {fd, events, 0}};
            if (::poll(entries, 2, -1) < 0 && errno != EINTR) return Ready::ended;
            if (entries[0].revents & POLLIN) {
                char drained[64];
                while (::read(wake_[0], drained, sizeof drained) > 0) {
                }
                continue;
            }
            if (entries[1].revents & events) return Ready::yes;
            if (entries[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return Ready::ended;
        }
    }

    void serve() {
        while (!stop_ && listening_) {
            if (wait_for(listener_, POLLIN) != Ready::yes) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) continue;
            {
                std::scoped_lock lock(send_mutex_, io_mutex_);
                client_ = client;
            }
            talk([&](std::string& chunk) {
                bool reading;
                {
                    std::lock_guard lock(io_mutex_);
                    reading = !reading_stopped_;
                }
                // Not reading, the peer still notices when the client goes away.
                if (wait_for(client, reading ? POLLIN : 0) != Ready::yes) return false;
                std::lock_guard lock(io_mutex_);
                if (reading_stopped_) return true;
                char buffer[4096];
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
                if (got <= 0) return false;
                chunk.assign(buffer, static_cast<std::size_t>(got));
                return true;
            });
            std::scoped_lock lock(send_mutex_, io_mutex_);
            client_ = -1;
            ::close(client);
        }
    }

    // Under send_mutex_, which keeps the socket from closing meanwhile.
    bool write_all(const std::string& bytes) {
        const int fd = client_;
        if (fd < 0) return false;
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                // Any thread may be sending, so this wait leaves the wake-up pipe to the peer's own.
                pollfd entry{fd, POLLOUT, 0};
                if (stop_ || ::poll(&entry, 1, 100) < 0 || (entry.revents & (POLLHUP | POLLERR)))
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    int listener_ = -1;
    int client_ = -1;
    int wake_[2] = {-1, -1};
#endif

    std::string endpoint_;
    Options options_;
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

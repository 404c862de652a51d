#include "platform/ipc_socket.h"

#include "platform/error.h"
#include "platform/error_reason.h"
#include "platform/linux/unique_fd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace trelvik::platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what, int code) {
    throw Error(std::string("Discord-Verbindung: ") + what + " (" + errno_reason(code) + ")");
}


class UnixIpcConnection final : public IpcConnection {
public:
    explicit UnixIpcConnection(int fd) : socket_(fd) {}

    std::size_t write_some(std::span<const unsigned char> bytes, std::chrono::milliseconds wait) override {
        const auto deadline = Clock::now() + wait;
        std::size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL: a peer that went away must give EPIPE here, not kill the program.
            ssize_t sent = ::send(socket_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fail("Senden fehlgeschlagen", errno);
            int timeout = poll_timeout(deadline - Clock::now());
            if (timeout == 0) break;
            pollfd entry{socket_.get(), POLLOUT, 0};
            if (::poll(&entry, 1, timeout) < 0 && errno != EINTR) fail("Warten fehlgeschlagen", errno);
        }
        return done;
    }

    std::size_t read_some(std::span<unsigned char> buffer) override {
        if (buffer.empty()) return 0;
        for (;;) {
            ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) return static_cast<std::size_t>(got);
            if (got == 0) throw Error("Discord hat die Verbindung beendet");
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            fail("Lesen fehlgeschlagen", errno);
        }
    }

    bool wait_readable(std::chrono::milliseconds wait) override {
        const auto deadline = Clock::now() + wait;
        for (;;) {
            pollfd entry{socket_.get(), POLLIN, 0};
            int ready = ::poll(&entry, 1, poll_timeout(deadline - Clock::now()));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR) return true;  // read_some reports it
        }
    }

private:
    UniqueFd socket_;
};

// Nothing here may wait: a full listen backlog or a hung peer must cost one candidate, not the
// caller's time budget.
int try_connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.data(), path.size());

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) fail("Socket lässt sich nicht anlegen", errno);
    int result;
    do {
        result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) return -1;
    return socket.release();
}

}  // namespace

std::vector<std::string> discord_ipc_candidates() {
    std::vector<std::string> folders;
    auto add = [&folders](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        if (const char* value = std::getenv(name); value && *value) add(value);
    }
    add("/tmp");

    // Flatpak and Snap builds of Discord put their socket into a subfolder of their own.
    static constexpr std::array<const char*, 3> subfolders{"", "app/com.discordapp.Discord/",
                                                           "snap.discord/"};
    std::vector<std::string> candidates;
    for (const auto& folder : folders) {
        std::string base = folder == "/" ? folder : folder + "/";
        for (const char* subfolder : subfolders) {
            for (int n = 0; n < 10; ++n)
                candidates.push_back(base + subfolder + "discord-ipc-" + std::to_string(n));
        }
    }
    return candidates;
}

std::unique_ptr<IpcConnection> connect_discord_ipc(const std::vector<std::string>& endpoints) {
    for (const auto& path : endpoints) {
        if (int fd = try_connect(path); fd >= 0) return std::make_unique<UnixIpcConnection>(fd);
    }
    throw Error("Kein Discord-Client gefunden");
}

std::int64_t process_id() {
    return static_cast<std::int64_t>(::getpid());
}

}  // namespace trelvik::platform

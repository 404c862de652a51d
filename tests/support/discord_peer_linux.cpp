#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/discord_peer.h"

namespace trelvik::test {

struct DiscordPeer::Transport {
    int listener = -1;
    int client = -1;
    int wake[2] = {-1, -1};

    enum class Ready { yes, ended, stopped };
    // Waits until `fd` has `events`, the connection ended, or the peer stops.
    Ready wait_for(const std::atomic<bool>& stop, int fd, short events) const {
        for (;;) {
            if (stop) return Ready::stopped;
            pollfd entries[2] = {{wake[0], POLLIN, 0}, {fd, events, 0}};
            if (::poll(entries, 2, -1) < 0 && errno != EINTR) return Ready::ended;
            if (entries[0].revents & POLLIN) {
                char drained[64];
                while (::read(wake[0], drained, sizeof drained) > 0) {
                }
                continue;
            }
            if (entries[1].revents & events) return Ready::yes;
            if (entries[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return Ready::ended;
        }
    }
};

void DiscordPeer::DeleteTransport::operator()(Transport* transport) const {
    delete transport;
}

std::string DiscordPeer::unique_endpoint() {
    static std::atomic<int> counter{0};
    return "/tmp/trelvik-peer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

void DiscordPeer::hang_up() {
    std::lock_guard lock(io_mutex_);
    if (transport_->client >= 0) ::shutdown(transport_->client, SHUT_RDWR);
}

void DiscordPeer::stop_receiving() {
    stop_reading();
    std::lock_guard lock(io_mutex_);
    if (transport_->client >= 0) ::shutdown(transport_->client, SHUT_RD);
}

bool DiscordPeer::listen() {
    transport_.reset(new Transport);
    Transport& t = *transport_;
    sockaddr_un address{};
    if (endpoint_.size() >= sizeof(address.sun_path)) return false;
    if (::pipe2(t.wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    t.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, endpoint_.c_str(), endpoint_.size() + 1);
    ::unlink(endpoint_.c_str());
    return t.listener >= 0 &&
           ::bind(t.listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
           ::listen(t.listener, 4) == 0;
}

void DiscordPeer::close_listener() {
    if (transport_->listener >= 0) ::close(transport_->listener);
    for (int fd : transport_->wake) {
        if (fd >= 0) ::close(fd);
    }
    ::unlink(endpoint_.c_str());
}

void DiscordPeer::wake() {
    const char signal = 0;
    if (transport_->wake[1] >= 0) (void)!::write(transport_->wake[1], &signal, 1);
}

void DiscordPeer::serve() {
    using Ready = Transport::Ready;
    Transport& t = *transport_;
    while (!stop_ && listening_) {
        if (t.wait_for(stop_, t.listener, POLLIN) != Ready::yes) continue;
        const int client = ::accept4(t.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;
        {
            std::scoped_lock lock(send_mutex_, io_mutex_);
            t.client = client;
        }
        talk([&](std::string& chunk) {
            const bool reading = !reading_stopped();
            // Not reading, the peer still notices when the client goes away.
            if (t.wait_for(stop_, client, reading ? POLLIN : 0) != Ready::yes) return false;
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
        t.client = -1;
        ::close(client);
    }
}

bool DiscordPeer::write_all(const std::string& bytes) {
    const int fd = transport_->client;
    if (fd < 0) return false;
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Any thread may be sending, so this wait leaves the wake-up pipe to the peer's own.
            pollfd entry{fd, POLLOUT, 0};
            if (stop_ || ::poll(&entry, 1, 100) < 0 || (entry.revents & (POLLHUP | POLLERR))) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace trelvik::test

// bench_discord_peer SOCKET_PATH: a stand-in for the local Discord client. Accepts connections on a
// Unix socket and answers the program's frames as Discord does: READY for the handshake, an empty
// result for each SET_ACTIVITY, PONG for PING. On SIGINT or SIGTERM it removes the socket and prints
// how many frames of each kind it received.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void request_stop(int) {
    g_stop = 1;
}

// The program's frames are small; anything bigger means the stream is out of step.
constexpr std::uint32_t kMaxPayload = 64 * 1024;

struct Peer {
    int fd = -1;
    std::string buffer;
};

struct Counts {
    long handshakes = 0, activities = 0, pings = 0, closes = 0, other = 0;
};

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool send_frame(int fd, std::uint32_t opcode, const std::string& payload) {
    std::string frame;
    put_u32(frame, opcode);
    put_u32(frame, static_cast<std::uint32_t>(payload.size()));
    frame += payload;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// False when the connection is to be dropped.
bool handle_frame(int fd, std::uint32_t opcode, const std::string& payload, Counts& counts) {
    switch (opcode) {
        case 0:
            ++counts.handshakes;
            return send_frame(fd, 1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
        case 1: {
            auto body = nlohmann::json::parse(payload, nullptr, false);
            if (body.is_discarded() || !body.is_object()) return false;
            if (body.value("cmd", "") != "SET_ACTIVITY") {
                ++counts.other;
                return true;
            }
            ++counts.activities;
            nlohmann::json answer = {{"cmd", "SET_ACTIVITY"},
                                     {"nonce", body.contains("nonce") ? body["nonce"] : nlohmann::json()},
                                     {"evt", nullptr},
                                     {"data", nlohmann::json::object()}};
            return send_frame(fd, 1, answer.dump());
        }
        case 2:
            ++counts.closes;
            return false;
        case 3:
            ++counts.pings;
            return send_frame(fd, 4, payload);
        default:
            ++counts.other;
            return true;
    }
}

// False when the connection is to be dropped.
bool read_from(Peer& peer, Counts& counts) {
    char chunk[16384];
    ssize_t n = ::recv(peer.fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    peer.buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t offset = 0;
    while (peer.buffer.size() - offset >= 8) {
        std::uint32_t opcode = get_u32(peer.buffer, offset);
        std::uint32_t length = get_u32(peer.buffer, offset + 4);
        if (length > kMaxPayload) return false;
        if (peer.buffer.size() - offset - 8 < length) break;
        std::string payload = peer.buffer.substr(offset + 8, length);
        offset += 8 + length;
        if (!handle_frame(peer.fd, opcode, payload, counts)) return false;
    }
    peer.buffer.erase(0, offset);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_discord_peer SOCKET_PATH\n");
        return 2;
    }
    const std::string path = argv[1];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "bench_discord_peer: socket path too long: %s\n", path.c_str());
        return 2;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        std::fprintf(stderr, "bench_discord_peer: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::printf("listening on %s\n", path.c_str());
    std::fflush(stdout);

    Counts counts;
    std::vector<Peer> peers;
    while (!g_stop) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const Peer& peer : peers)
            fds.push_back({peer.fd, POLLIN, 0});
        int ready = ::poll(fds.data(), fds.size(), 500);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("bench_discord_peer: poll");
            break;
        }
        for (std::size_t i = fds.size(); i-- > 1;) {
            if (!fds[i].revents) continue;
            Peer& peer = peers[i - 1];
            if (!read_from(peer, counts)) {
                ::close(peer.fd);
                peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i - 1));
            }
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) peers.push_back({fd, {}});
        }
    }
    for (const Peer& peer : peers)
        ::close(peer.fd);
    ::close(listener);
    ::unlink(path.c_str());
    std::printf("frames: handshakes %ld, SET_ACTIVITY %ld, PING %ld, CLOSE %ld, other %ld\n",
                counts.handshakes, counts.activities, counts.pings, counts.closes, counts.other);
    return 0;
}

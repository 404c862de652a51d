// Preloaded into the real program by the end-to-end test: notes every IPv4 or IPv6 address the
// program connects or sends to, as one "address port" line per connection or datagram in the file
// TRELVIK_CONNECT_LOG names.
// Opened per line with O_APPEND, so that threads and child processes never mix their lines.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void note(const sockaddr* address, socklen_t length) {
    if (!address || length < sizeof(sa_family_t)) return;
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
        port = ntohs(in->sin6_port);
    } else {
        return;
    }
    const char* path = std::getenv("TRELVIK_CONNECT_LOG");
    if (!path) return;
    char line[INET6_ADDRSTRLEN + 16];
    const int written = std::snprintf(line, sizeof line, "%s %d\n", host, port);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, line, static_cast<size_t>(written)) < 0) {
        // Nothing to do: a lost line shows as a count that does not match.
    }
    ::close(fd);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int connect(int fd, const sockaddr* address, socklen_t length) {
    // Qt asks a non-blocking socket whether its connection is made by calling connect() again: on a
    // socket that has its peer already, that is no new connection.
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) note(address, length);
    static const auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return real(fd, address, length);
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address, socklen_t length) {
    note(address, length);
    static const auto real =
        next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    return real(fd, data, size, flags, address, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    if (message) note(static_cast<const sockaddr*>(message->msg_name), message->msg_namelen);
    static const auto real = next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    return real(fd, message, flags);
}

}  // extern "C"

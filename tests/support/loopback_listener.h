#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace trelvik::test {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// A listening socket on 127.0.0.1 with a port the system picks; throws when there is none.
inline LoopbackListener listen_on_loopback(int backlog) {
    LoopbackListener listener;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, backlog) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener.fd >= 0) ::close(listener.fd);
        throw std::runtime_error("no loopback listener");
    }
    listener.port = ntohs(address.sin_port);
    return listener;
}

}  // namespace trelvik::test

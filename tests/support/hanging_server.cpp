#include "support/hanging_server.h"

namespace trelvik::test {

HangingServer::HangingServer() {
    const LoopbackListener listener = listen_on_loopback(64);
    listener_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
}

HangingServer::~HangingServer() {
    stop_ = true;
    acceptor_.join();
    release();
    ::close(listener_);
}

void HangingServer::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    for (int fd : held_)
        ::close(fd);
    held_.clear();
}

void HangingServer::accept_loop() {
    while (!stop_) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        ++accepted_;
        if (released_)
            ::close(fd);
        else
            held_.push_back(fd);
    }
}

}  // namespace trelvik::test

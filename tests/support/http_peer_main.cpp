// http_peer: the servers of the HTTP client's shared tests as a program of its own, for the Windows
// tests under Wine, which cannot hold them (cpp-httplib and OpenSSL are the Linux system's). Prints
// one line of "name=url" pairs once all listen, then serves until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "support/http_peer.h"

int main() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked before the servers' threads start, so that they inherit it and sigwait gets them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const auto dir =
        std::filesystem::temp_directory_path() / ("trelvik-http-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int result = 0;
    try {
        trelvik::test::HttpPeer peer(dir);
        std::printf("%s\n", peer.addresses().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stop_signals, &received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http_peer: %s\n", e.what());
        result = 1;
    }
    std::filesystem::remove_all(dir);
    return result;
}

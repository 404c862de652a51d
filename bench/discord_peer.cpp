// bench_discord_peer SOCKET_PATH: the tests' Discord peer as a stand-in for the local Discord
// client. It answers as Discord does: READY for the handshake, an empty result for each
// SET_ACTIVITY, PONG for PING. On SIGINT or SIGTERM it removes the socket and prints how many frames
// of each kind it received.
#include "support/discord_peer.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

struct Counts {
    std::atomic<long> handshakes = 0, activities = 0, pings = 0, closes = 0, other = 0;
};

void count(Counts& counts, const trelvik::test::DiscordPeer::Frame& frame) {
    switch (frame.opcode) {
        case 0:
            ++counts.handshakes;
            return;
        case 1:
            if (frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY") {
                ++counts.activities;
            } else {
                ++counts.other;
            }
            return;
        case 2:
            ++counts.closes;
            return;
        case 3:
            ++counts.pings;
            return;
        default:
            ++counts.other;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_discord_peer SOCKET_PATH\n");
        return 2;
    }
    // Blocked before the peer's thread starts, so that only sigwait below takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Counts counts;
    {
        trelvik::test::DiscordPeer peer(argv[1], [&counts](const auto& frame) { count(counts, frame); });
        if (!peer.listening()) {
            std::fprintf(stderr, "bench_discord_peer: cannot listen on %s\n", argv[1]);
            return 1;
        }
        std::printf("listening on %s\n", argv[1]);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop_signals, &signal);
    }
    std::printf("frames: handshakes %ld, SET_ACTIVITY %ld, PING %ld, CLOSE %ld, other %ld\n",
                counts.handshakes.load(), counts.activities.load(), counts.pings.load(), counts.closes.load(),
                counts.other.load());
    return 0;
}

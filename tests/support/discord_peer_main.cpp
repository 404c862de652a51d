// discord_peer ENDPOINT: the tests' Discord peer as a program of its own, for a program under test
// that runs in another process (the Windows program under Wine). Prints "bereit" once it listens,
// then each frame it receives as one JSON line {"opcode": N, "body": ...}; runs until it is ended.
#include "support/discord_peer.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Aufruf: discord_peer ENDPUNKT\n", stderr);
        return 2;
    }
    static std::mutex output;
    trelvik::test::DiscordPeer peer(argv[1], [](const trelvik::test::DiscordPeer::Frame& frame) {
        const std::string line = nlohmann::json{{"opcode", frame.opcode}, {"body", frame.body}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::lock_guard lock(output);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!peer.listening()) {
        std::fprintf(stderr, "discord_peer: %s nicht verfügbar\n", argv[1]);
        return 1;
    }
    {
        std::lock_guard lock(output);
        std::puts("bereit");
        std::fflush(stdout);
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

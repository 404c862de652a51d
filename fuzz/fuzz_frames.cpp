// The byte stream from the local Discord client, which any program can pretend to be. The reads
// split it anywhere, so the input is fed in chunks whose sizes come from the input itself, and the
// frames must be the same however it was cut.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "presence/presence_client.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::uint32_t u32_at(std::span<const unsigned char> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

struct Expected {
    std::vector<trelvik::IpcFrame> frames;
    bool fails = false;
};

// The frames read straight off the whole stream.
Expected reference(std::span<const unsigned char> stream) {
    Expected expected;
    std::size_t offset = 0;
    while (stream.size() - offset >= 8) {
        const std::uint32_t opcode = u32_at(stream, offset);
        const std::uint32_t length = u32_at(stream, offset + 4);
        if (length > trelvik::MAX_IPC_PAYLOAD) {
            expected.fails = true;
            break;
        }
        if (stream.size() - offset - 8 < length) break;
        expected.frames.push_back(
            {opcode, std::string(reinterpret_cast<const char*>(stream.data() + offset + 8), length)});
        offset += 8 + length;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Two bytes seed the chunk sizes; the rest is the stream.
    std::uint32_t state = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) * 2654435761u | 1u;
    const std::span<const unsigned char> stream(data + 2, size - 2);
    const Expected expected = reference(stream);

    trelvik::FrameDecoder decoder;
    std::vector<trelvik::IpcFrame> frames;
    bool failed = false;
    std::size_t offset = 0;
    do {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Mostly short reads, empty ones too, now and then a long one as a 4 KiB read gives.
        const std::size_t want = state % 8 == 0 ? state % 4097 : state % 24;
        const std::size_t take = std::min(want, stream.size() - offset);
        // Its own allocation, so that a read past the chunk is seen.
        std::vector<unsigned char> chunk(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                                         stream.begin() + static_cast<std::ptrdiff_t>(offset + take));
        offset += take;
        try {
            for (auto& frame : decoder.feed(chunk)) frames.push_back(std::move(frame));
        } catch (const trelvik::Error&) {
            failed = true;
            break;
        }
    } while (offset < stream.size());
    check(failed == expected.fails);
    if (failed) {
        // Frames completed by the read that also brought the bad length go down with the
        // connection; the ones before must have come through as they were.
        check(frames.size() <= expected.frames.size() &&
              std::equal(frames.begin(), frames.end(), expected.frames.begin()));
    } else {
        check(frames == expected.frames);
    }
    if (failed) {
        // Out of step for good: later reads must not be taken as frames.
        bool threw = false;
        try {
            const unsigned char ping[8] = {3, 0, 0, 0, 0, 0, 0, 0};
            (void)decoder.feed(ping);
        } catch (const trelvik::Error&) {
            threw = true;
        }
        check(threw);
    }
    return 0;
}

#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/shared_memory.h"
#include "telemetry/telemetry_layout.h"

namespace trelvik::test {

// A block name of this system's form that no game, simulator or other test uses.
inline std::string unique_telemetry_block_name() {
    static std::atomic<int> counter{0};
    const std::string prefix = platform::telemetry_block_name().starts_with("/") ? "/" : "Local\\";
    return prefix + "trelvik-block-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
           std::to_string(counter++);
}

// A telemetry block this process publishes as the game's plugin does. Going away takes the name
// with it; a reader's mapping stays readable.
class TelemetryBlock {
public:
    explicit TelemetryBlock(std::string name = unique_telemetry_block_name(),
                            std::size_t size = TELEMETRY_BLOCK_SIZE)
        : name_(std::move(name)), block_(platform::create_shared_memory(name_, size)) {}

    const std::string& name() const { return name_; }
    std::span<unsigned char> bytes() { return block_->bytes(); }

    void write(const TelemetrySample& sample) { encode_telemetry_block(sample, bytes()); }
    void close_game() { encode_game_closed(bytes()); }
    void set_revision(std::uint32_t revision) { encode_layout_revision(revision, bytes()); }

private:
    std::string name_;
    std::unique_ptr<platform::SharedMemoryBlock> block_;
};

}  // namespace trelvik::test

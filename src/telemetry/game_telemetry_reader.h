#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared_memory.h"
#include "telemetry/telemetry_source.h"

namespace trelvik {

// Reads the telemetry plugin's shared-memory block. Not thread-safe: one owner polls it.
class GameTelemetryReader final : public TelemetrySource {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How long the plugin's render clock may stand still before the game counts as gone.
    static constexpr std::chrono::seconds STALL_LIMIT{15};

    explicit GameTelemetryReader(std::string name = default_name(), Clock now = {});

    // Maps the block afresh, dropping the previous mapping; without a block, get_data() has nothing
    // until the next init(). Throws trelvik::Error when a block exists but cannot be mapped.
    void init() override;

    // Copies the block once, as the plugin may write meanwhile, and decodes the copy. No sample
    // without a mapping or a running game, when the block is short or of a layout revision we cannot
    // read, or when the game has rendered nothing for STALL_LIMIT: a crashed game never clears its
    // block. Says once in the log when either of the last two begins.
    std::optional<TelemetrySample> get_data() override;

    std::uint32_t unsupported_revision() const override { return unsupported_revision_; }

    static std::string default_name();

private:
    // True while the render clock has not moved for STALL_LIMIT.
    bool stalled(std::uint64_t render_time);

    std::string name_;
    Clock now_;
    std::unique_ptr<platform::SharedMemoryView> view_;
    std::vector<unsigned char> copy_;
    std::uint32_t unsupported_revision_ = 0;
    std::optional<std::uint64_t> last_render_time_;
    std::chrono::steady_clock::time_point render_time_since_{};
    bool reported_stall_ = false;
};

}  // namespace trelvik

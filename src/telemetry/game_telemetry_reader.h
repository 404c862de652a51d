#pragma once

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
    explicit GameTelemetryReader(std::string name = default_name());

    // Maps the block afresh, dropping the previous mapping; without a block, get_data() has nothing
    // until the next init(). Throws trelvik::Error when a block exists but cannot be mapped.
    void init() override;

    // Copies the block once, as the plugin may write meanwhile, and decodes the copy. No sample
    // without a mapping or when the block is short or of another layout.
    std::optional<TelemetrySample> get_data() override;

    static std::string default_name();

private:
    std::string name_;
    std::unique_ptr<platform::SharedMemoryView> view_;
    std::vector<unsigned char> copy_;
};

}  // namespace trelvik

#pragma once

#include <cstdint>
#include <optional>

#include "telemetry/telemetry_sample.h"

namespace trelvik {

// Where the telemetry manager takes its samples from: the game's shared memory in the program.
class TelemetrySource {
public:
    virtual ~TelemetrySource() = default;
    // Prepares a fresh read; may throw.
    virtual void init() = 0;
    // The current sample, or nothing; may throw.
    virtual std::optional<TelemetrySample> get_data() = 0;
    // The layout revision of a running plugin that the last get_data() could not read; 0 when none.
    virtual std::uint32_t unsupported_revision() const { return 0; }
};

}  // namespace trelvik

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "telemetry/telemetry_sample.h"

namespace trelvik {

// The telemetry plugin's shared-memory block. The fields the program reads sit at the same offsets in
// layout revisions 10 to 13; current plugin releases write 12.
inline constexpr std::size_t TELEMETRY_BLOCK_SIZE = 32768;
inline constexpr std::uint32_t TELEMETRY_OLDEST_REVISION = 10;
inline constexpr std::uint32_t TELEMETRY_NEWEST_REVISION = 13;
inline constexpr std::uint32_t TELEMETRY_LAYOUT_REVISION = 12;

// What one copy of the block holds.
struct TelemetryBlockReading {
    enum class Kind {
        none,         // shorter than TELEMETRY_BLOCK_SIZE
        inactive,     // no plugin running and a revision we cannot read: what a closed game leaves
        unsupported,  // a running plugin of another layout revision
        readable,
    };
    Kind kind = Kind::none;
    std::uint32_t revision = 0;
    // The plugin's render clock in microseconds: moves with every frame, also while paused; 0 in
    // builds that do not publish it.
    std::uint64_t render_time = 0;
    TelemetrySample sample;  // only for readable blocks
};

// Looks at a copy of the block; never reads outside the span. A readable block whose plugin is not
// active decodes with game 0: its other fields are left over from a game that is gone. Non-finite
// numbers read as 0; bytes of a text that are not valid UTF-8 become U+FFFD.
TelemetryBlockReading read_telemetry_block(std::span<const unsigned char> block);

// The sample of a readable block; nothing for any other.
std::optional<TelemetrySample> decode_telemetry_block(std::span<const unsigned char> block);

// Writes the sample as an active plugin of that revision would; texts longer than 63 bytes are cut
// at a character boundary. Fields the sample does not have stay as they are. Throws trelvik::Error
// when the block is shorter than TELEMETRY_BLOCK_SIZE.
void encode_telemetry_block(const TelemetrySample& sample, std::span<unsigned char> block,
                            std::uint32_t revision = TELEMETRY_LAYOUT_REVISION);

// The plugin's pause flag and clocks (microseconds since the plugin started).
struct PluginClock {
    bool paused = false;
    std::uint64_t paused_simulation_time = 0;  // stops while the game is paused
    std::uint64_t simulation_time = 0;
    std::uint64_t render_time = 0;
};
void encode_plugin_clock(const PluginClock& clock, std::span<unsigned char> block);

// Clears the block as the plugin does when the game closes: active flag, game, revision, versions,
// clocks, game minutes and time scale go to 0; the job's texts, speed, position and onJob stay.
void encode_game_closed(std::span<unsigned char> block);

// Writes only the layout revision, as a plugin of another layout would. Throws trelvik::Error when
// the block is shorter than TELEMETRY_BLOCK_SIZE.
void encode_layout_revision(std::uint32_t revision, std::span<unsigned char> block);

}  // namespace trelvik

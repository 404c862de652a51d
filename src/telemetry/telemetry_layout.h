#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "telemetry/telemetry_sample.h"

namespace trelvik {

// The telemetry plugin's shared-memory block, layout revision 10.
inline constexpr std::size_t TELEMETRY_BLOCK_SIZE = 32768;
inline constexpr std::uint32_t TELEMETRY_LAYOUT_REVISION = 10;

// Decodes a copy of the block; never reads outside the span. No sample when the block is shorter
// than TELEMETRY_BLOCK_SIZE or has another layout revision. A block whose plugin is not active
// decodes with game 0: its other fields are left over from a game that is gone. Non-finite numbers
// read as 0; bytes of a text that are not valid UTF-8 become U+FFFD.
std::optional<TelemetrySample> decode_telemetry_block(std::span<const unsigned char> block);

// Writes the sample as an active plugin would, with the layout revision; texts longer than 63 bytes
// are cut at a character boundary. Fields the sample does not have stay as they are. Throws
// trelvik::Error when the block is shorter than TELEMETRY_BLOCK_SIZE.
void encode_telemetry_block(const TelemetrySample& sample, std::span<unsigned char> block);

// Marks the block as the plugin does when the game closes: plugin inactive, game 0.
void encode_game_closed(std::span<unsigned char> block);

// Writes only the layout revision, as a plugin of another layout would. Throws trelvik::Error when
// the block is shorter than TELEMETRY_BLOCK_SIZE.
void encode_layout_revision(std::uint32_t revision, std::span<unsigned char> block);

}  // namespace trelvik

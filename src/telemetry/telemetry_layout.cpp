#include "telemetry/telemetry_layout.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/error.h"
#include "platform/utf8.h"

namespace trelvik {

namespace {

constexpr std::size_t kPluginActive = 0;
constexpr std::size_t kPaused = 4;
constexpr std::size_t kPausedSimulationTime = 8;
constexpr std::size_t kSimulationTime = 16;
constexpr std::size_t kRenderTime = 24;
constexpr std::size_t kLayoutRevision = 40;
constexpr std::size_t kGameVersionMajor = 44;
constexpr std::size_t kGameVersionMinor = 48;
constexpr std::size_t kGame = 52;
constexpr std::size_t kSdkVersionMajor = 56;
constexpr std::size_t kSdkVersionMinor = 60;
constexpr std::size_t kGameMinutes = 64;
constexpr std::size_t kPlannedDistanceKm = 100;
constexpr std::size_t kScale = 700;
constexpr std::size_t kSpeed = 948;
constexpr std::size_t kRouteDistance = 1060;
constexpr std::size_t kRouteTime = 1064;
constexpr std::size_t kCoordinateX = 2200;
constexpr std::size_t kCoordinateY = 2208;
constexpr std::size_t kCargo = 2620;
constexpr std::size_t kCityDst = 2748;
constexpr std::size_t kCitySrc = 3004;
constexpr std::size_t kOnJob = 4300;

constexpr std::size_t kTextField = 64;

static_assert(kOnJob < TELEMETRY_BLOCK_SIZE && kCitySrc + kTextField <= TELEMETRY_BLOCK_SIZE);

using Bytes = std::span<const unsigned char>;
using MutableBytes = std::span<unsigned char>;

// Assembled byte by byte: the block is little-endian whatever the host is, and it is not aligned.
std::uint32_t read_u32(Bytes block, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t k = 4; k-- > 0;)
        value = (value << 8) | block[offset + k];
    return value;
}

std::uint64_t read_u64(Bytes block, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t k = 8; k-- > 0;)
        value = (value << 8) | block[offset + k];
    return value;
}

double finite_or_zero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double read_f32(Bytes block, std::size_t offset) {
    return finite_or_zero(std::bit_cast<float>(read_u32(block, offset)));
}

double read_f64(Bytes block, std::size_t offset) {
    return finite_or_zero(std::bit_cast<double>(read_u64(block, offset)));
}

bool read_bool(Bytes block, std::size_t offset) {
    return block[offset] != 0;
}

std::string read_text(Bytes block, std::size_t offset) {
    const auto field = block.subspan(offset, kTextField);
    const auto end = std::find(field.begin(), field.end(), 0);
    return sanitize_utf8(std::string_view(reinterpret_cast<const char*>(field.data()),
                                          static_cast<std::size_t>(end - field.begin())));
}

void write_u32(MutableBytes block, std::size_t offset, std::uint32_t value) {
    for (std::size_t k = 0; k < 4; ++k)
        block[offset + k] = static_cast<unsigned char>(value >> (8 * k));
}

void write_u64(MutableBytes block, std::size_t offset, std::uint64_t value) {
    for (std::size_t k = 0; k < 8; ++k)
        block[offset + k] = static_cast<unsigned char>(value >> (8 * k));
}

// Converting a double outside an integer's or float's range is undefined, so clamp first.
std::uint32_t to_u32(double value) {
    if (!(value > 0)) return 0;  // also NaN
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    return value >= kMax ? std::numeric_limits<std::uint32_t>::max()
                         : static_cast<std::uint32_t>(std::round(value));
}

void write_f32(MutableBytes block, std::size_t offset, double value) {
    if (std::isfinite(value)) value = std::clamp(value, -double{FLT_MAX}, double{FLT_MAX});
    write_u32(block, offset, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

void write_f64(MutableBytes block, std::size_t offset, double value) {
    write_u64(block, offset, std::bit_cast<std::uint64_t>(value));
}

void write_text(MutableBytes block, std::size_t offset, const std::string& text) {
    // Never leave half a character behind.
    const std::size_t length = platform::utf8_boundary_before(text, kTextField - 1);
    auto field = block.subspan(offset, kTextField);
    std::fill(field.begin(), field.end(), 0);
    std::copy_n(reinterpret_cast<const unsigned char*>(text.data()), length, field.begin());
}

void require_full_block(std::size_t size) {
    if (size < TELEMETRY_BLOCK_SIZE) {
        throw Error("Telemetrie-Block zu klein: " + std::to_string(size) + " Bytes");
    }
}

}  // namespace

TelemetryBlockReading read_telemetry_block(std::span<const unsigned char> block) {
    TelemetryBlockReading reading;
    if (block.size() < TELEMETRY_BLOCK_SIZE) return reading;
    reading.revision = read_u32(block, kLayoutRevision);
    const bool active = read_bool(block, kPluginActive);
    if (reading.revision < TELEMETRY_OLDEST_REVISION || reading.revision > TELEMETRY_NEWEST_REVISION) {
        // A closed game leaves revision 0 behind; only a running plugin is one we cannot read.
        const bool running = active && read_u32(block, kGame) != 0;
        reading.kind =
            running ? TelemetryBlockReading::Kind::unsupported : TelemetryBlockReading::Kind::inactive;
        return reading;
    }
    reading.kind = TelemetryBlockReading::Kind::readable;
    reading.render_time = read_u64(block, kRenderTime);

    TelemetrySample& sample = reading.sample;
    sample.game = active ? read_u32(block, kGame) : 0;
    sample.scale = read_f32(block, kScale);
    sample.speed = read_f32(block, kSpeed);
    sample.plannedDistanceKm = read_u32(block, kPlannedDistanceKm);
    sample.routeDistance = read_f32(block, kRouteDistance);
    sample.routeTime = read_f32(block, kRouteTime);
    sample.onJob = read_bool(block, kOnJob);
    sample.citySrc = read_text(block, kCitySrc);
    sample.cityDst = read_text(block, kCityDst);
    sample.cargo = read_text(block, kCargo);
    sample.coordinateX = read_f64(block, kCoordinateX);
    sample.coordinateY = read_f64(block, kCoordinateY);
    return reading;
}

std::optional<TelemetrySample> decode_telemetry_block(std::span<const unsigned char> block) {
    TelemetryBlockReading reading = read_telemetry_block(block);
    if (reading.kind != TelemetryBlockReading::Kind::readable) return std::nullopt;
    return std::move(reading.sample);
}

void encode_telemetry_block(const TelemetrySample& sample, std::span<unsigned char> block,
                            std::uint32_t revision) {
    require_full_block(block.size());
    block[kPluginActive] = 1;
    write_u32(block, kLayoutRevision, revision);
    write_u32(block, kGame,
              static_cast<std::uint32_t>(
                  std::clamp<long long>(sample.game, 0, std::numeric_limits<std::uint32_t>::max())));
    write_f32(block, kScale, sample.scale);
    write_f32(block, kSpeed, sample.speed);
    write_u32(block, kPlannedDistanceKm, to_u32(sample.plannedDistanceKm));
    write_f32(block, kRouteDistance, sample.routeDistance);
    write_f32(block, kRouteTime, sample.routeTime);
    block[kOnJob] = sample.onJob ? 1 : 0;
    write_text(block, kCitySrc, sample.citySrc);
    write_text(block, kCityDst, sample.cityDst);
    write_text(block, kCargo, sample.cargo);
    write_f64(block, kCoordinateX, sample.coordinateX);
    write_f64(block, kCoordinateY, sample.coordinateY);
}

void encode_plugin_clock(const PluginClock& clock, std::span<unsigned char> block) {
    require_full_block(block.size());
    block[kPaused] = clock.paused ? 1 : 0;
    write_u64(block, kPausedSimulationTime, clock.paused_simulation_time);
    write_u64(block, kSimulationTime, clock.simulation_time);
    write_u64(block, kRenderTime, clock.render_time);
}

void encode_game_closed(std::span<unsigned char> block) {
    require_full_block(block.size());
    block[kPluginActive] = 0;
    for (std::size_t offset : {kLayoutRevision, kGameVersionMajor, kGameVersionMinor, kGame, kSdkVersionMajor,
                               kSdkVersionMinor, kGameMinutes, kScale})
        write_u32(block, offset, 0);
    for (std::size_t offset : {kPausedSimulationTime, kSimulationTime, kRenderTime})
        write_u64(block, offset, 0);
}

void encode_layout_revision(std::uint32_t revision, std::span<unsigned char> block) {
    require_full_block(block.size());
    write_u32(block, kLayoutRevision, revision);
}

}  // namespace trelvik

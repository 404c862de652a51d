// The telemetry plugin's shared-memory block: any process may write into it, or a plugin of
// another layout may sit behind it.
//
// The first byte picks how the rest becomes a block: bit 0 makes it exactly TELEMETRY_BLOCK_SIZE
// long (without it the bytes go in as they are and mostly fail the size check), bit 1 repeats
// the bytes instead of padding with zeros (so the fields far into the block get data), bit 2 sets
// a readable layout revision (bits 3 and 4 pick which) so that the decoder reads the fields.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "telemetry/telemetry_layout.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void check_sample(const trelvik::TelemetrySample& sample) {
    for (double value : {sample.scale, sample.speed, sample.plannedDistanceKm, sample.routeDistance,
                         sample.routeTime, sample.coordinateX, sample.coordinateY}) {
        check(std::isfinite(value));
    }
    check(sample.game >= 0);
    for (const std::string* text : {&sample.citySrc, &sample.cityDst, &sample.cargo}) {
        check(trelvik::is_valid_utf8(*text));
    }
}

// Written back and read again, numbers stay the same and texts keep at least their first 63 bytes
// up to a character boundary.
void check_round_trip(const trelvik::TelemetrySample& sample) {
    std::vector<unsigned char> block(trelvik::TELEMETRY_BLOCK_SIZE);
    trelvik::encode_telemetry_block(sample, block);
    const auto again = trelvik::decode_telemetry_block(block);
    check(again.has_value());
    check(again->game == sample.game && again->scale == sample.scale && again->speed == sample.speed &&
          again->plannedDistanceKm == sample.plannedDistanceKm &&
          again->routeDistance == sample.routeDistance && again->routeTime == sample.routeTime &&
          again->onJob == sample.onJob && again->coordinateX == sample.coordinateX &&
          again->coordinateY == sample.coordinateY);
    const std::pair<const std::string*, const std::string*> texts[] = {{&sample.citySrc, &again->citySrc},
                                                                       {&sample.cityDst, &again->cityDst},
                                                                       {&sample.cargo, &again->cargo}};
    for (const auto& [before, after] : texts) {
        check(after->size() <= 63 && before->starts_with(*after));
        if (before->size() <= 63)
            check(*after == *before);
        else
            check(after->size() > 59);  // cut by at most one character of up to four bytes
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const unsigned char> rest(data + 1, size - 1);

    const std::uint32_t revision = trelvik::TELEMETRY_OLDEST_REVISION + ((mode >> 3) & 3);
    const auto decode = [](std::span<const unsigned char> bytes) -> std::optional<trelvik::TelemetrySample> {
        const auto reading = trelvik::read_telemetry_block(bytes);
        const bool known = reading.revision >= trelvik::TELEMETRY_OLDEST_REVISION &&
                           reading.revision <= trelvik::TELEMETRY_NEWEST_REVISION;
        using Kind = trelvik::TelemetryBlockReading::Kind;
        check(reading.kind == Kind::none || known == (reading.kind == Kind::readable));
        if (reading.kind != Kind::readable) return std::nullopt;
        return reading.sample;
    };
    std::optional<trelvik::TelemetrySample> sample;
    if (mode & 1) {
        std::vector<unsigned char> block(trelvik::TELEMETRY_BLOCK_SIZE, 0);
        if ((mode & 2) && !rest.empty()) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = rest[i % rest.size()];
        } else {
            std::copy_n(rest.begin(), std::min(rest.size(), block.size()), block.begin());
        }
        if (mode & 4) trelvik::encode_layout_revision(revision, block);
        sample = decode(block);
    } else {
        // Exactly the input's bytes, so that the sanitizer sees any read past their end.
        std::vector<unsigned char> bytes(rest.begin(), rest.end());
        // Shorter inputs fail the size check whatever their revision.
        if ((mode & 4) && bytes.size() >= trelvik::TELEMETRY_BLOCK_SIZE) {
            trelvik::encode_layout_revision(revision, bytes);
        }
        sample = decode(bytes);
        check(!sample || bytes.size() >= trelvik::TELEMETRY_BLOCK_SIZE);
    }
    if (!sample) return 0;
    check_sample(*sample);
    check_round_trip(*sample);
    return 0;
}

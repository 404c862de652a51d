#include "telemetry/game_telemetry_reader.h"

#include <utility>

#include "telemetry/telemetry_layout.h"

namespace trelvik {

GameTelemetryReader::GameTelemetryReader(std::string name) : name_(std::move(name)) {}

void GameTelemetryReader::init() {
    // Release first: on Windows our own handle would otherwise keep the game's old block alive and
    // we would open that stale block again.
    view_.reset();
    view_ = platform::open_shared_memory(name_, TELEMETRY_BLOCK_SIZE);
}

std::optional<TelemetrySample> GameTelemetryReader::get_data() {
    if (!view_) return std::nullopt;
    const auto bytes = view_->bytes();
    copy_.assign(bytes.begin(), bytes.end());
    return decode_telemetry_block(copy_);
}

std::string GameTelemetryReader::default_name() {
    return platform::telemetry_block_name();
}

}  // namespace trelvik

#include "telemetry/game_telemetry_reader.h"

#include <utility>

#include "core/logger.h"
#include "telemetry/telemetry_layout.h"

namespace trelvik {

GameTelemetryReader::GameTelemetryReader(std::string name, Clock now)
    : name_(std::move(name)), now_(now ? std::move(now) : [] { return std::chrono::steady_clock::now(); }) {}

void GameTelemetryReader::init() {
    // Release first: on Windows our own handle would otherwise keep the game's old block alive and
    // we would open that stale block again.
    view_.reset();
    view_ = platform::open_shared_memory(name_, TELEMETRY_BLOCK_SIZE);
}

std::optional<TelemetrySample> GameTelemetryReader::get_data() {
    const std::uint32_t seen_unsupported = std::exchange(unsupported_revision_, 0);
    if (!view_) {
        last_render_time_.reset();
        return std::nullopt;
    }
    const auto bytes = view_->bytes();
    copy_.assign(bytes.begin(), bytes.end());
    TelemetryBlockReading reading = read_telemetry_block(copy_);

    if (reading.kind == TelemetryBlockReading::Kind::unsupported) {
        if (seen_unsupported != reading.revision) {
            create_logger(
                "[WARNUNG] Telemetrie-Plugin mit Revision " + std::to_string(reading.revision) +
                " wird nicht unterstützt (unterstützt: " + std::to_string(TELEMETRY_OLDEST_REVISION) +
                " bis " + std::to_string(TELEMETRY_NEWEST_REVISION) + ")");
        }
        unsupported_revision_ = reading.revision;
    }
    if (reading.kind != TelemetryBlockReading::Kind::readable || reading.sample.game <= 0) {
        last_render_time_.reset();
        return std::nullopt;
    }
    if (stalled(reading.render_time)) {
        // Not held between passes: on Windows our handle alone would keep a dead game's block.
        view_.reset();
        return std::nullopt;
    }
    return std::move(reading.sample);
}

bool GameTelemetryReader::stalled(std::uint64_t render_time) {
    const auto now = now_();
    if (render_time == 0 || render_time != last_render_time_) {
        // 0: a build that does not publish the clock, which then says nothing about the game.
        last_render_time_ = render_time;
        render_time_since_ = now;
        reported_stall_ = false;
        return false;
    }
    if (now - render_time_since_ < STALL_LIMIT) return false;
    if (!reported_stall_) {
        reported_stall_ = true;
        create_logger("[WARNUNG] Spiel antwortet nicht mehr: Telemetrie seit " +
                      std::to_string(STALL_LIMIT.count()) + " s unverändert");
    }
    return true;
}

std::string GameTelemetryReader::default_name() {
    return platform::telemetry_block_name();
}

}  // namespace trelvik

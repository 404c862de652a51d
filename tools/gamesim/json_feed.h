#pragma once

#include <optional>
#include <string>

#include "telemetry/telemetry_sample.h"

namespace trelvik::gamesim {

// What a line may set: the sample and the game's pause.
struct FeedState {
    TelemetrySample sample;
    bool paused = false;
};

// Applies one JSON object line: fields it names replace the state's, others stay, unknown ones are
// ignored. On a bad line the state is left untouched and the German reason returned.
std::optional<std::string> apply_json_line(const std::string& line, FeedState& state);

}  // namespace trelvik::gamesim

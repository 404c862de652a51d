#pragma once

#include <optional>
#include <string>

#include "telemetry/telemetry_sample.h"

namespace trelvik::gamesim {

// Applies one JSON object line to the sample: fields it names replace the sample's, others stay,
// unknown ones are ignored. On a bad line the sample is left untouched and the German reason returned.
std::optional<std::string> apply_json_line(const std::string& line, TelemetrySample& sample);

}  // namespace trelvik::gamesim

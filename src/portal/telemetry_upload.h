#pragma once

#include <chrono>
#include <string>

#include "core/config.h"
#include "core/run_context.h"
#include "portal/endpoints.h"

namespace trelvik {

// Sends one job record under the run's Steam ID and logs the portal's answer. route_time is the short arrival
// text, or the number 0 when the game reports no remaining time. A failed request or an answer that is not a
// JSON object throws trelvik::Error to the caller, after the "[DEBUG]" line.
void save_telemetry(const RunContext& run, const std::string& game, long long speedkmh,
                    const std::string& city, const std::string& destCity, const std::string& cargo,
                    double route_distance, const Json& route_time, double coordX, double coordY,
                    std::chrono::milliseconds timeout = PORTAL_TIMEOUT);

}  // namespace trelvik

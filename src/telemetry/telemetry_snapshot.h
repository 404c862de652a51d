#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"

namespace trelvik {

// The job's state as one pass of the telemetry manager left it; every field holds its idle value
// until a pass sets it.
struct TelemetrySnapshot {
    bool running = false;
    std::string game = "--";
    long long speed = 0;
    double scale = 0;
    double total_distance = 0;
    double route_distance = 0;
    double reaming_distance = 0;
    double route_time = 0;
    Json eta = Json(0);
    std::string onJob = "0";
    std::string city;
    std::string destCity;
    std::string cargo;
    double coordX = 0;
    double coordY = 0;
    double speedmph = 0;
    double speedkmh = 0;
    // A running game whose plugin writes a layout we cannot read; 0 when there is none.
    std::uint32_t unsupported_revision = 0;
};

}  // namespace trelvik

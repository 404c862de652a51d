#pragma once

#include <string>

namespace trelvik {

// One reading of the game's telemetry: the fields the program uses.
struct TelemetrySample {
    long long game = 0;  // 0 none, 1 ETS2, other positive ATS
    double scale = 0;    // game seconds per real second
    double speed = 0;    // m/s, negative when reversing
    double plannedDistanceKm = 0;
    double routeDistance = 0;  // metres
    double routeTime = 0;      // game seconds
    bool onJob = false;
    std::string citySrc, cityDst, cargo;  // valid UTF-8
    double coordinateX = 0, coordinateY = 0;

    bool operator==(const TelemetrySample&) const = default;
};

}  // namespace trelvik

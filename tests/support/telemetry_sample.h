#pragma once

#include <string>
#include <utility>

#include "telemetry/telemetry_sample.h"

namespace trelvik::test {

// A job as the game reports it. Every number fits the block's 32-bit floats exactly, so the sample
// comes back unchanged through the block.
inline TelemetrySample job_sample(long long game = 1, std::string destination = "Frankfurt am Main") {
    TelemetrySample s;
    s.game = game;
    s.scale = 19;
    s.speed = 25;
    s.plannedDistanceKm = 1200;
    s.routeDistance = 345678;
    s.routeTime = 68400;
    s.onJob = true;
    s.citySrc = "Hamburg";
    s.cityDst = std::move(destination);
    s.cargo = "Maschinen";
    s.coordinateX = -1234.5;
    s.coordinateY = 42.25;
    return s;
}

}  // namespace trelvik::test

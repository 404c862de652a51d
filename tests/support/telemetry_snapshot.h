#pragma once

#include <string>
#include <utility>

#include "telemetry/telemetry_snapshot.h"

namespace trelvik::test {

// What the telemetry manager shows during a connected job, as a test hands it to the window.
inline TelemetrySnapshot job_snapshot(std::string destination = "Frankfurt am Main") {
    TelemetrySnapshot s;
    s.running = true;
    s.game = "ETS2";
    s.city = "Hamburg";
    s.destCity = std::move(destination);
    s.cargo = "Maschinenteile";
    s.onJob = "True";
    s.total_distance = 490;
    s.route_distance = 245.5;
    s.route_time = 1140;
    s.scale = 19;
    s.speed = 85;
    return s;
}

}  // namespace trelvik::test

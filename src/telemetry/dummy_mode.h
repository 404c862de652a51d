#pragma once

#include <string>

namespace trelvik {

// The line that the dummy-data switch and the telemetry manager both write.
inline std::string dummy_mode_line(bool active) {
    return std::string("[INFO] Dummy-Daten ") + (active ? "aktiviert" : "deaktiviert");
}

}  // namespace trelvik

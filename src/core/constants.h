#pragma once

#include "core/build_config.h"

namespace trelvik {

inline constexpr const char* SCRIPT_NAME = "Trelvik Telemetrie";
inline constexpr const char* SCRIPT_VERSION = build::VERSION;

}  // namespace trelvik

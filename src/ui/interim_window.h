#pragma once

#include "core/config.h"

namespace trelvik {

// Shows the program's window and runs the event loop until it is closed; returns the exit code.
int run_main_window(const Json& startup_config);

}  // namespace trelvik

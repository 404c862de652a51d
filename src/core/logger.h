#pragma once

#include <string_view>

namespace trelvik {

// Appends "[YYYY-MM-DD HH:MM:SS] msg" to the run's log file and echoes it to standard output.
// Callable from any thread; a failure costs only this entry and is reported on standard output.
void create_logger(std::string_view msg);

}  // namespace trelvik

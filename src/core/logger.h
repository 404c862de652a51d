#pragma once

#include <string_view>

namespace trelvik {

// Appends "[YYYY-MM-DD HH:MM:SS] msg" to the run's log file and echoes it to standard output,
// with bytes that are not UTF-8 replaced by U+FFFD.
// Callable from any thread; a failure costs only this entry and is reported on standard output.
void create_logger(std::string_view msg);

}  // namespace trelvik

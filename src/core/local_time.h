#pragma once

#include <chrono>
#include <string>

namespace trelvik {

// strftime-style formatting in the local time zone, safe to call from any thread.
std::string format_local_time(std::chrono::system_clock::time_point when, const char* format);

}  // namespace trelvik

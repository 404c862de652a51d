#include "core/local_time.h"

#include <ctime>
#include <mutex>

namespace trelvik {

std::string format_local_time(std::chrono::system_clock::time_point when, const char* format) {
    // std::localtime shares one buffer per process; the lock makes it usable from every thread.
    static std::mutex mutex;
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    {
        std::lock_guard lock(mutex);
        if (const std::tm* local = std::localtime(&seconds)) parts = *local;
    }
    char buffer[128];
    size_t length = std::strftime(buffer, sizeof(buffer), format, &parts);
    return std::string(buffer, length);
}

}  // namespace trelvik

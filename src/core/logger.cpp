#include "core/logger.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "core/app_paths.h"
#include "core/local_time.h"
#include "core/text.h"
#include "platform/error_reason.h"

namespace trelvik {

void create_logger(std::string_view msg) {
    static std::mutex mutex;
    std::string entry(1, '[');
    entry += format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M:%S");
    entry += "] ";
    // Messages carry outside bytes (a portal's answer quoted in a parse error); the log viewer
    // refuses a file that is not UTF-8, so one bad entry would hide the whole log.
    const std::string text = sanitize_utf8(msg);
    entry += text;
    entry.push_back('\n');

    std::lock_guard lock(mutex);
    // A windowed program on Windows has no standard output; the write then fails harmlessly.
    std::fwrite(entry.data(), 1, entry.size(), stdout);
    std::fflush(stdout);

    // Opened and closed per entry so that the file on disk always holds every entry so far.
    // Text mode gives the platform's line ending, also inside multi-line messages.
    const std::filesystem::path& log_file = LOG_FILE;
    errno = 0;
    std::ofstream file(log_file, std::ios::out | std::ios::app);
    if (file) {
        file.write(entry.data(), static_cast<std::streamsize>(entry.size()));
        file.close();
    }
    if (!file) {
        int code = errno;
        std::string error =
            "'" + shown_path(log_file) + "': " + (code ? platform::errno_reason(code) : "Schreibfehler");
        std::string line = "[LOGGER FEHLER] " + error + ": " + text + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace trelvik

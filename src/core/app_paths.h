#pragma once

#include <filesystem>
#include <string>

#include "core/run_context.h"

namespace trelvik {

// The names the run's folders and files are known by. Each reads the current run context's path
// wherever a path is expected, so LOG_FILE is always the log of the run that lives.
class RunPath {
public:
    using Getter = const std::filesystem::path& (RunContext::*)() const;
    constexpr explicit RunPath(Getter getter) : getter_(getter) {}

    const std::filesystem::path& get() const { return (RunContext::current().*getter_)(); }
    operator const std::filesystem::path&() const { return get(); }
    const std::filesystem::path* operator->() const { return &get(); }
    friend std::filesystem::path operator/(const RunPath& folder, const std::filesystem::path& name) {
        return folder.get() / name;
    }

private:
    Getter getter_;
};

inline constexpr RunPath APP_FOLDER{&RunContext::app_folder};
inline constexpr RunPath CONFIG_FILE{&RunContext::config_file};
inline constexpr RunPath LOGS_FOLDER{&RunContext::logs_folder};
inline constexpr RunPath LOG_FILE{&RunContext::log_file};

// Creates the run's application folder and logs folder. Throws trelvik::Error naming the folder
// that could not be created.
void setup_app_folders(const RunContext& run);

// Full path of a file shipped with the program; whether it exists is the caller's concern.
std::filesystem::path resource_path(const std::string& name);

// Texts are UTF-8 throughout the program; these convert at the file-system boundary.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// A path as the user is shown it, in a text, a log line or an entry: with the system's own separator
// only. Paths chosen in Qt's dialogs and older configuration files use "/" on Windows as well.
std::string shown_path(const std::filesystem::path& path);

}  // namespace trelvik

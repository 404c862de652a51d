#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/build_config.h"
#include "core/config.h"

namespace trelvik {

// The settings of one run: the home folder and the application folders derived from it, the start
// time, the portal and website addresses, the run's Steam ID and the steady clock that its waits
// are measured by (the credential store's retry, the telemetry manager's passes). main() makes one
// before anything reads them and hands it to what it builds; a test makes its own. The context made
// last is the run's context that the accessors (APP_FOLDER, LOG_FILE, portal_base_url(),
// STEAM_ID() ...) read; when it ends, the one made before it takes its place again, so contexts
// end in the reverse order of their making.
class RunContext {
public:
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    struct Settings {
        // Without a home there are no application folders (and no log file) at all.
        std::filesystem::path home;
        std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
        std::string portal_url = build::PORTAL_URL;
        std::string website_url = build::WEBSITE_URL;
        Json steam_id = "0";
        SteadyClock steady_now = {};  // none: std::chrono::steady_clock::now
    };

    explicit RunContext(Settings settings);
    explicit RunContext(const std::filesystem::path& home);
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // The context that lives; outside any (parts tested on their own), one without folders, with
    // the build-time addresses and the Steam ID "0".
    static RunContext& current();

    // What this context was made with, the Steam ID as it is now: the start of a context that
    // differs in one setting.
    Settings settings() const;

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& app_folder() const { return app_folder_; }
    const std::filesystem::path& config_file() const { return config_file_; }
    const std::filesystem::path& logs_folder() const { return logs_folder_; }
    const std::filesystem::path& log_file() const { return log_file_; }
    const std::string& portal_url() const { return portal_url_; }
    const std::string& website_url() const { return website_url_; }
    std::chrono::steady_clock::time_point steady_now() const { return steady_now_(); }

    // The Steam ID that every upload of this run sends: steam_id as the configuration held it at
    // start (text, the number 0 or "--"), or "0" when missing. Set by the start sequence and
    // through adopt_found_steam_id before the telemetry thread starts; read-only afterwards.
    const Json& steam_id() const { return steam_id_; }
    void take_configured_steam_id(const Json& config);
    // An account found during this run (first-run prompt, main window's fallback) is what the
    // uploads send when the configuration gave none: the portal refuses every upload under "0".
    // An ID that the configuration held stays fixed for the run.
    void adopt_found_steam_id(const std::string& steam_id);

private:
    struct Unlisted {};
    RunContext(Settings settings, Unlisted);

    std::filesystem::path home_;
    std::chrono::system_clock::time_point start_;
    std::filesystem::path app_folder_, config_file_, logs_folder_, log_file_;
    std::string portal_url_;
    std::string website_url_;
    Json steam_id_;
    SteadyClock steady_now_;
    RunContext* previous_ = nullptr;

    // Read from any thread (the log, the uploads); made and ended on the main thread.
    static std::atomic<RunContext*> current_;
};

}  // namespace trelvik

#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "antiafk/anti_afk.h"
#include "core/config.h"
#include "core/prompts.h"

namespace trelvik {

namespace platform {
class GlobalKeyListener;
}
class Presence;
class RunContext;
class TelemetryManager;
class TelemetryUI;

struct SteamIdentity {
    std::string steam_name;
    std::string steam_id;
};

// The Steam fallback of a start: when the configuration lacks the Steam name or ID (missing, empty
// or 0), the most recently signed-in account is looked up again and written with uID 0 into
// config_data, which is saved; a found account becomes the run's Steam ID. Returns the name and ID
// the run shows.
SteamIdentity steam_check(RunContext& run, Json& config_data);

// The program's long-lived parts after the member check, built in the order of a start: the Steam
// check, the plugin installs, the main window with its first tick, the update check, the telemetry
// manager and the hotkey listener. Owns them for the run.
class App : public QObject {
public:
    struct Seams {
        std::function<void(int)> exit_process;  // default: the window's, which ends the process
        bool start_workers = true;              // the telemetry manager and the hotkey listener
    };

    App(RunContext& run, Json startup_config, Prompts& prompts, Presence& presence);
    App(RunContext& run, Json startup_config, Prompts& prompts, Presence& presence, Seams seams);
    ~App() override;

    TelemetryUI& window() { return *window_; }

private:
    void start_telemetry(const RunContext& run);
    void start_hotkey_listener();

    AntiAfk anti_afk_;
    std::unique_ptr<TelemetryManager> telemetry_manager_;
    std::unique_ptr<TelemetryUI> window_;
    std::shared_ptr<platform::GlobalKeyListener> hotkey_listener_;
};

}  // namespace trelvik

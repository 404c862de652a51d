#include "app/app.h"

#include <QPointer>

#include <exception>
#include <optional>
#include <utility>

#include "antiafk/hotkey_listener.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "core/run_context.h"
#include "core/startup.h"
#include "core/steam.h"
#include "core/ui_dispatch.h"
#include "platform/key_listener.h"
#include "portal/update_check.h"
#include "presence/presence.h"
#include "telemetry/plugin_installer.h"
#include "telemetry/telemetry_manager.h"
#include "ui/main_window.h"

namespace trelvik {
namespace {

std::optional<std::string> optional_text(const Json& config, const char* key) {
    auto it = config.find(key);
    if (it == config.end() || it->is_null()) return std::nullopt;
    return value_text(*it);
}

}  // namespace

SteamIdentity steam_check(RunContext& run, Json& config_data) {
    SteamIdentity identity{optional_text(config_data, "steam_name").value_or(""),
                           optional_text(config_data, "steam_id").value_or("")};
    if (!is_empty_value(config_data, "steam_name") && !is_empty_value(config_data, "steam_id"))
        return identity;
    create_logger("Kein Steam");
    SteamAccount account = get_steam_data(optional_text(config_data, "steam_path"));
    identity.steam_name = account.has_name() ? *account.persona_name : "Unbekannt";
    identity.steam_id = account.steam_id.value_or("--");
    if (account.steam_id) run.adopt_found_steam_id(*account.steam_id);
    config_data["steam_name"] = identity.steam_name;
    config_data["steam_id"] = identity.steam_id;
    config_data["uID"] = 0;
    save_config(config_data);
    return identity;
}

App::App(RunContext& run, Json startup_config, Prompts& prompts, Presence& presence)
    : App(run, std::move(startup_config), prompts, presence, Seams{}) {}

App::App(RunContext& run, Json startup_config, Prompts& prompts, Presence& presence, Seams seams)
    : anti_afk_(AntiAfk::from_config(startup_config)) {
    Json config_data = std::move(startup_config);
    const SteamIdentity identity = steam_check(run, config_data);

    const std::optional<std::string> ats_path = optional_text(config_data, "ats_path");
    install_scs_telemetry_dll(optional_text(config_data, "ets2_path").value_or(""), "ETS2");
    if (ats_path != "notset") install_scs_telemetry_dll(ats_path.value_or(""), "ATS");

    // The window schedules its first tick; the update check below may hold a message box open,
    // whose event loop already runs the ticks.
    window_ = std::make_unique<TelemetryUI>(TelemetryUI::Context{
        prompts, presence, anti_afk_, identity.steam_name, std::move(seams.exit_process)});
    if (auto_update(prompts)) window_->add_update_banner();

    if (seams.start_workers) {
        start_telemetry(run);
        start_hotkey_listener();
    }
}

App::~App() = default;

void App::start_telemetry(const RunContext& run) {
    try {
        telemetry_manager_ = std::make_unique<TelemetryManager>(run, window_->dummy_enabled());
        window_->set_telemetry_manager(telemetry_manager_.get());
        telemetry_manager_->start();
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Start der Telemetrie nicht möglich: ") + e.what() +
                      "\nAblauf: TelemetryUI::start_telemetry");
    }
}

void App::start_hotkey_listener() {
    // Setting up the desktop-wide listener talks to the display server; the UI does not wait for it.
    // The hotkey is fixed for the run: one saved later takes effect at the next start.
    QPointer<App> self(this);
    run_in_background([self, hotkey = anti_afk_.afk_hotkey()] {
        std::shared_ptr<platform::GlobalKeyListener> listener =
            trelvik::start_hotkey_listener(hotkey, [self] {
                if (self) self->anti_afk_.toggle_afk();
            });
        post_to_ui([self, listener] {
            if (self) self->hotkey_listener_ = listener;
        });
    });
}

}  // namespace trelvik

#include "core/startup.h"

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "core/start_folder.h"
#include "core/steam.h"
#include "platform/error.h"
#include "platform/system.h"

namespace trelvik {
namespace {

std::optional<std::string> configured_steam_path(const Json& config) {
    auto it = config.find("steam_path");
    if (it == config.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> ask_folder(const RunContext& run, Prompts& prompts, const Json& config,
                                      GameFolder what, const std::string& title) {
    return prompts.choose_folder(
        title, chooser_start_folder(what, std::nullopt, configured_steam_path(config), run.home()));
}

// A folder the program cannot run without: cancelling shows the error box and ends the start.
std::optional<std::string> ask_required_folder(const RunContext& run, Prompts& prompts, const Json& config,
                                               GameFolder what, const std::string& title,
                                               const std::string& cancel_text) {
    auto folder = ask_folder(run, prompts, config, what, title);
    if (!folder) prompts.show_error("Fehler", cancel_text);
    return folder;
}

bool ask_steam_folder(RunContext& run, Prompts& prompts, Json& config) {
    auto folder = ask_required_folder(run, prompts, config, GameFolder::steam, "Steam Ordner auswählen",
                                      "Kein Steam-Ordner ausgewählt!");
    if (!folder) return false;
    config["steam_path"] = *folder;
    SteamAccount account = get_steam_data(*folder);
    config["steam_id"] = account.steam_id ? Json(*account.steam_id) : Json(0);
    if (account.steam_id) run.adopt_found_steam_id(*account.steam_id);
    config["steam_name"] = account.has_name() ? *account.persona_name : "Unbekannt";
    save_config(config);
    return true;
}

bool ask_ets2_folder(const RunContext& run, Prompts& prompts, Json& config) {
    auto folder =
        ask_required_folder(run, prompts, config, GameFolder::ets2, "Euro Truck Simulator Ordner auswählen",
                            "Kein ETS2 Ordner ausgewählt!");
    if (!folder) return false;
    config["ets2_path"] = *folder;
    save_config(config);
    return true;
}

void ask_ats_folder(const RunContext& run, Prompts& prompts, Json& config) {
    auto folder =
        ask_folder(run, prompts, config, GameFolder::ats, "American Truck Simulator Ordner auswählen");
    config["ats_path"] = folder ? *folder : "notset";
    save_config(config);
}

void write_banner(const Json& config) {
    SteamAccount account = get_steam_data(configured_steam_path(config));
    std::string uid = is_empty_value(config, "uID") ? "0" : value_text(config["uID"]);
    create_logger("========================");
    create_logger("Betriebssystem: " + system_banner_text());
    create_logger("SteamID: " + account.steam_id.value_or("0"));
    create_logger("Steam-Name: " + (account.has_name() ? *account.persona_name : std::string("Unbekannt")));
    create_logger("UserID: " + uid);
    create_logger(std::string("Telemetrie-Version: ") + SCRIPT_VERSION);
    create_logger("========================");
}

}  // namespace

const Json& STEAM_ID() {
    return RunContext::current().steam_id();
}

std::string system_banner_text() {
    return platform::os_description() + " (" + std::to_string(sizeof(void*) * 8) + "bit)";
}

std::optional<Json> run_start_sequence(RunContext& run, Prompts& prompts) {
    try {
        setup_app_folders(run);
    } catch (const Error& e) {
        // Without these folders there is neither a log nor a configuration to work with.
        create_logger(std::string("[FEHLER] ") + e.what());
        prompts.show_error("Fehler", e.what());
        return std::nullopt;
    }

    Json config = load_config();
    run.take_configured_steam_id(config);

    if (is_empty_value(config, "steam_path") && !ask_steam_folder(run, prompts, config)) return std::nullopt;
    if (is_empty_value(config, "ets2_path") && !ask_ets2_folder(run, prompts, config)) return std::nullopt;
    if (is_empty_value(config, "ats_path")) ask_ats_folder(run, prompts, config);
    if (is_empty_value(config, "afk_text")) {
        config["afk_text"] = "/p";
        config["afk_interval"] = 5;
        config["afk_hotkey"] = "<";
        save_config(config);
    }

    write_banner(config);
    return config;
}

}  // namespace trelvik

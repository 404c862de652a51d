#include "portal/member_check.h"

#include <chrono>

#include "core/config.h"
#include "core/constants.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "platform/error.h"
#include "portal/answer.h"
#include "portal/endpoints.h"
#include "portal/http_client.h"

namespace trelvik {
namespace {

void reset_member_id() {
    Json config = get_config();
    config["uID"] = 0;
    save_config(config);
}

// rank and uID are stored as sent; only plain values belong into the configuration.
void require_plain_value(const Json& answer, const char* member) {
    auto it = answer.find(member);
    if (it != answer.end() && (it->is_object() || it->is_array())) {
        throw Error(std::string("Unerwarteter Wert für \"") + member + "\" in der Antwort");
    }
}

void confirm_member(const Json& answer) {
    auto key = answer.find("api_key");
    if (key == answer.end() || !key->is_string()) throw Error("Die Antwort enthält keinen API_KEY");
    require_plain_value(answer, "rank");
    require_plain_value(answer, "uID");

    Json config = get_config();
    config["rank"] = answer.contains("rank") ? answer["rank"] : Json(nullptr);
    config["uID"] = answer.contains("uID") ? answer["uID"] : Json(nullptr);
    set_api_key(key->get<std::string>());
    create_logger("[INFO] API_KEY erfolgreich überprüft.");
    save_config(config);
}

}  // namespace

void check_user(Prompts& prompts, std::chrono::milliseconds timeout) {
    try {
        Json config = load_config();
        Json steam_id = config.contains("steam_id") ? config["steam_id"] : Json("");
        create_logger("SteamID: " + value_text(steam_id));

        Json request = Json::object();
        request["steam_id"] = steam_id;
        HttpResponse response = http_post_json(AUTH_URL(), request.dump(), timeout);

        if (response.status == 200) {
            Json answer = decode_answer_object(response.body);
            auto status = answer.find("status");
            if (status != answer.end() && *status == "ok") {
                confirm_member(answer);
                return;
            }
            create_logger("[WARNUNG] API_KEY ungültig #01");
            create_logger("[WARNUNG] SteamID konnte keinem Mitglied zugeordnet werden");
            create_logger("[WARNUNG] Speicherung der Telemetrie Daten nicht möglich");
            reset_member_id();
            prompts.show_error(SCRIPT_NAME, "Deine SteamID konnte keinem Mitglied zugeordnet werden.");
            return;
        }
        create_logger("[INFO] API_KEY ungültig #02");
        create_logger("[FEHLER] Authentifizierung fehlgeschlagen");
        create_logger("[FEHLER] Fehlermeldung: " + std::to_string(response.status));
        reset_member_id();
        prompts.show_error(SCRIPT_NAME,
                           "Authentifizierung fehlgeschlagen\nBitte versuche es erneut.\nFehlercode: Auth02");
    } catch (const std::exception& e) {
        create_logger("[INFO] API_KEY ungültig #3");
        create_logger("[FEHLER] Authentifizierung nicht möglich");
        create_logger(std::string("[FEHLER] Fehlermeldung: ") + e.what());
        reset_member_id();
        prompts.show_error(SCRIPT_NAME,
                           "Authentifizierung nicht möglich\nBitte versuche es erneut.\nFehlercode: Auth03");
    }
}

}  // namespace trelvik

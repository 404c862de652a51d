#include "portal/telemetry_upload.h"

#include <chrono>

#include "core/logger.h"
#include "core/numfmt.h"
#include "portal/answer.h"
#include "portal/endpoints.h"
#include "portal/http_client.h"

namespace trelvik {

void save_telemetry(const RunContext& run, const std::string& game, long long speedkmh,
                    const std::string& city, const std::string& destCity, const std::string& cargo,
                    double route_distance, const Json& route_time, double coordX, double coordY,
                    std::chrono::milliseconds timeout) {
    Json request = Json::object();
    request["api_key"] = get_api_key();
    request["steam_id"] = run.steam_id();
    Json& task = request["task"] = Json::object();
    task["game"] = game;
    task["city"] = city;
    task["destCity"] = destCity;
    task["cargo"] = cargo;
    task["distance"] = route_distance;
    task["time"] = route_time;
    task["kmh"] = speedkmh;
    task["coordX"] = coordX;
    task["coordY"] = coordY;

    create_logger("[DEBUG] SteamID : " + value_text(run.steam_id()));
    // Texts from the game may hold bytes that are not UTF-8; they are sent replaced, not refused.
    std::string body = request.dump(-1, ' ', false, Json::error_handler_t::replace);
    HttpResponse response = http_post_json(SERVER_URL(run), body, timeout);
    if (response.status != 200) {
        create_logger("[POST] [FEHLER] Fehler beim übermitteln: " + std::to_string(response.status));
        return;
    }
    Json answer = decode_answer_object(response.body);
    auto status = answer.find("status");
    if (status == answer.end()) return;
    if (*status == "Failed") {
        create_logger("[POST] [FEHLER] Telemetrie Daten nicht gespeichert.");
        create_logger("[POST] [FEHLER] UserID: " + member_text(answer, "uID"));
        create_logger("[POST] [FEHLER] " + member_text(answer, "msg"));
    } else if (*status == "NOAUTH") {
        create_logger("[POST] [FEHLER] Telemetrie Daten nicht gespeichert.");
        create_logger("[POST] [FEHLER] AUTHENTIFIZIERUNG FEHLGESCHLAGEN");
        create_logger("[POST] [FEHLER] SteamID: " + member_text(answer, "steamID"));
    } else if (*status == "OK") {
        create_logger("[POST] [INFO] Gespeichert. Trucky AuftragsID: #" + member_text(answer, "taskID"));
    }
}

}  // namespace trelvik

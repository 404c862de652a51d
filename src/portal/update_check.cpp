#include "portal/update_check.h"

#include <chrono>

#include "core/constants.h"
#include "core/logger.h"
#include "platform/error.h"
#include "portal/answer.h"
#include "portal/endpoints.h"
#include "portal/http_client.h"

namespace trelvik {
namespace {

std::string strip(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> check_for_update(std::chrono::milliseconds timeout) {
    try {
        // Any answer counts, whatever its status: the body alone names the version.
        HttpResponse response = http_get(VERSION_URL(), timeout);
        Json answer = decode_answer_object(response.body);
        auto latest = answer.find("latest_version");
        if (latest == answer.end()) throw Error("\"latest_version\" fehlt in der Antwort");
        if (!latest->is_string()) throw Error("\"latest_version\" ist kein Text");
        std::string version = strip(latest->get<std::string>());
        if (version == SCRIPT_VERSION) return std::nullopt;
        return version;
    } catch (const std::exception& e) {
        create_logger("[FEHLER] Update Check fehlgeschlagen");
        create_logger(std::string("[FEHLER] - ") + e.what());
        return std::nullopt;
    }
}

bool auto_update(Prompts& prompts) {
    auto version = check_for_update();
    if (version && !version->empty()) {
        create_logger(std::string("[UPDATE INFO] Ein Update für die ") + SCRIPT_NAME + " ist verfügbar!");
        prompts.show_error(
            SCRIPT_NAME,
            "Ein Update ist verfügbar!\nLade die aktuelle Version aus dem VuduzeDizado herunter");
        return true;
    }
    create_logger(std::string("Die ") + SCRIPT_NAME + " hat die neuste Version");
    return false;
}

}  // namespace trelvik

#include "portal/truck_list.h"

#include <utility>

#include "platform/error.h"
#include "portal/answer.h"
#include "portal/http_client.h"

namespace trelvik {

TruckList read_truck_list(const HttpResponse& response, std::size_t max_trucks) {
    if (response.status >= 400 && response.status <= 599)
        throw Error("HTTP-Fehler " + std::to_string(response.status));
    Json answer = decode_answer_object(response.body);

    TruckList result;
    const auto list = answer.find("trucks");
    if (list == answer.end() || list->is_null()) return result;
    if (!list->is_array()) throw Error("\"trucks\" ist keine Liste");
    // Entries that are no records cannot become cards; the others still can.
    for (Json& truck : *list) {
        if (!truck.is_object())
            ++result.skipped;
        else if (result.trucks.size() < max_trucks)
            result.trucks.push_back(std::move(truck));
        else
            ++result.dropped;
    }
    return result;
}

}  // namespace trelvik

// Answer bodies from the company portal, read as the member check, the upload, the version check
// and the truck list read them. The HTTP around them is left out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/numfmt.h"
#include "core/text.h"
#include "platform/error.h"
#include "portal/answer.h"
#include "portal/http_client.h"
#include "portal/truck_list.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    trelvik::Json answer;
    try {
        answer = trelvik::decode_answer_object(body);
    } catch (const trelvik::Error&) {
        return 0;
    }
    check(answer.is_object());

    for (const char* member :
         {"status", "api_key", "rank", "uID", "taskID", "msg", "steamID", "latest_version", "trucks"}) {
        const std::string text = trelvik::member_text(answer, member);
        // Log lines are written as UTF-8; the parser only lets valid text through.
        check(trelvik::is_valid_utf8(text));
    }

    // A confirmed member's rank and uID are stored in the configuration as sent: the file must
    // read back with the same values.
    if (auto key = answer.find("api_key"); key != answer.end() && key->is_string()) {
        trelvik::Json config = trelvik::Json::object();
        bool plain = true;
        for (const char* member : {"rank", "uID"}) {
            auto it = answer.find(member);
            if (it != answer.end() && (it->is_object() || it->is_array())) plain = false;
            config[member] = it != answer.end() ? *it : trelvik::Json(nullptr);
        }
        if (plain) {
            try {
                check(trelvik::parse_config_text(trelvik::serialize_config(config)) == config);
            } catch (const trelvik::Error&) {
                std::abort();
            }
        }
    }

    // The truck cards: records only, never more than asked for, name and city as value_text
    // gives them.
    try {
        constexpr std::size_t kLimit = 3;
        const trelvik::TruckList list = trelvik::read_truck_list({200, body}, kLimit);
        check(list.trucks.size() <= kLimit);
        for (const trelvik::Json& truck : list.trucks) {
            check(truck.is_object());
            for (const char* key : {"name", "city"}) {
                auto it = truck.find(key);
                if (it != truck.end()) check(trelvik::is_valid_utf8(trelvik::value_text(*it)));
            }
        }
    } catch (const trelvik::Error&) {
    }
    return 0;
}

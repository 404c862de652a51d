#include "portal/answer.h"

#include "core/numfmt.h"
#include "platform/error.h"

namespace trelvik {
namespace {

constexpr int kMaxDepth = 64;
struct TooDeep {};

}  // namespace

Json decode_answer_object(const std::string& body) {
    Json answer;
    try {
        answer = Json::parse(body, [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxDepth) throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        throw Error("Antwort zu tief verschachtelt");
    } catch (const nlohmann::json::exception& e) {
        throw Error(std::string("Antwort ist kein gültiges JSON: ") + e.what());
    }
    if (!answer.is_object()) throw Error("Antwort ist kein JSON-Objekt");
    return answer;
}

std::string member_text(const Json& answer, const std::string& member) {
    auto it = answer.find(member);
    return it == answer.end() ? std::string() : value_text(*it);
}

}  // namespace trelvik

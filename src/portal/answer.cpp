#include "portal/answer.h"

#include "core/json_parse.h"
#include "core/numfmt.h"
#include "platform/error.h"

namespace trelvik {
namespace {

constexpr int kMaxDepth = 64;

}  // namespace

Json decode_answer_object(const std::string& body) {
    Json answer = parse_limited_json(body, kMaxDepth, "Antwort zu tief verschachtelt",
                                     "Antwort ist kein gültiges JSON: ");
    if (!answer.is_object()) throw Error("Antwort ist kein JSON-Objekt");
    return answer;
}

std::string member_text(const Json& answer, const std::string& member) {
    auto it = answer.find(member);
    return it == answer.end() ? std::string() : value_text(*it);
}

}  // namespace trelvik

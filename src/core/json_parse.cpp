#include "core/json_parse.h"

#include "platform/error.h"

namespace trelvik {
namespace {

struct TooDeep {};

}  // namespace

nlohmann::ordered_json parse_limited_json(const std::string& text, int max_depth, const std::string& too_deep,
                                          const std::string& syntax_prefix) {
    try {
        return nlohmann::ordered_json::parse(
            text, [max_depth](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
                if (depth > max_depth) throw TooDeep{};
                return true;
            });
    } catch (const TooDeep&) {
        throw Error(too_deep);
    } catch (const nlohmann::json::exception& e) {
        throw Error(syntax_prefix + e.what());
    }
}

}  // namespace trelvik

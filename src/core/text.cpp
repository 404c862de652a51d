#include "core/text.h"

#include "platform/utf8.h"

#include <cstddef>

namespace trelvik {

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const platform::Utf8Step step = platform::decode_utf8(text, i);
        if (!step.code_point) return false;
        i += step.length;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const platform::Utf8Step step = platform::decode_utf8(text, i);
        if (step.code_point) {
            out += text.substr(i, step.length);
        } else {
            out += kReplacement;
        }
        i += step.length;
    }
    return out;
}

}  // namespace trelvik

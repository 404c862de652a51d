#include "core/text.h"

#include <cstddef>

namespace trelvik {
namespace {

struct Step {
    std::size_t length;  // bytes taken: a whole character, or a maximal invalid subpart
    bool valid;
};

// One step through UTF-8 text at position i (i < text.size()).
Step utf8_step(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {1, true};
    // The allowed range of the second byte depends on the lead byte; narrowing it here is what
    // excludes overlongs, surrogates and values past U+10FFFF.
    std::size_t continuation = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
    } else if (lead == 0xE0) {
        continuation = 2;
        second_min = 0xA0;
    } else if (lead == 0xED) {
        continuation = 2;
        second_max = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        continuation = 2;
    } else if (lead == 0xF0) {
        continuation = 3;
        second_min = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        continuation = 3;
    } else if (lead == 0xF4) {
        continuation = 3;
        second_max = 0x8F;
    } else {
        return {1, false};
    }
    std::size_t length = 1;
    while (length <= continuation && i + length < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i + length]);
        const unsigned char min = length == 1 ? second_min : 0x80;
        const unsigned char max = length == 1 ? second_max : 0xBF;
        if (byte < min || byte > max) break;
        ++length;
    }
    return {length, length == continuation + 1};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        Step step = utf8_step(text, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Step step = utf8_step(text, i);
        if (step.valid) {
            out += text.substr(i, step.length);
        } else {
            out += kReplacement;
        }
        i += step.length;
    }
    return out;
}

}  // namespace trelvik

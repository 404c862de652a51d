#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 for the code below Qt (platform backends, core, the game and Discord formats), which cannot
// use QString. Strict: overlong forms, surrogates and values past U+10FFFF are invalid.
namespace trelvik::platform {

struct Utf8Step {
    std::size_t length = 1;                   // bytes taken, at least one
    std::optional<std::uint32_t> code_point;  // none for an invalid spot
    bool cut_short = false;                   // invalid only because the text ends inside it
};

// One character at text[i] (i < text.size()), or else the longest start of one that went wrong (a
// "maximal subpart", as Unicode calls it), so that each broken spot counts once.
inline Utf8Step decode_utf8(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {1, lead, false};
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
        return {1, std::nullopt, false};
    }
    std::uint32_t cp = lead & (0x3Fu >> continuation);
    std::size_t length = 1;
    while (length <= continuation && i + length < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i + length]);
        const unsigned char min = length == 1 ? second_min : 0x80;
        const unsigned char max = length == 1 ? second_max : 0xBF;
        if (byte < min || byte > max) break;
        cp = (cp << 6) | (byte & 0x3Fu);
        ++length;
    }
    if (length == continuation + 1) return {length, cp, false};
    return {length, std::nullopt, i + length == text.size()};
}

// The one code point of the text, or none when it holds none, more than one or a broken one.
inline std::optional<std::uint32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const Utf8Step step = decode_utf8(text, 0);
    if (step.length != text.size()) return std::nullopt;
    return step.code_point;
}

inline bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The nearest cut at or before `at` that splits no character.
inline std::size_t utf8_boundary_before(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    while (at > 0 && is_utf8_continuation(text[at]))
        --at;
    return at;
}

// The nearest cut at or after `at` (at most text.size()) that splits no character.
inline std::size_t utf8_boundary_after(std::string_view text, std::size_t at) {
    while (at < text.size() && is_utf8_continuation(text[at]))
        ++at;
    return at;
}

// How many bytes at the end start a character that the text cuts short; 0 when it ends whole or
// ends in something that no more bytes could make valid.
inline std::size_t unfinished_utf8_tail(std::string_view text) {
    const std::size_t back = text.size() < 4 ? text.size() : 4;
    const std::size_t start = utf8_boundary_before(text, text.size() - back);
    for (std::size_t i = start; i < text.size();) {
        const Utf8Step step = decode_utf8(text, i);
        if (step.cut_short) return step.length;
        i += step.length;
    }
    return 0;
}

// The bytes of the first `count` characters, each broken spot counted as one character.
inline std::size_t utf8_prefix_length(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t chars = 0; chars < count && i < text.size(); ++chars)
        i += decode_utf8(text, i).length;
    return i;
}

// Appends the UTF-8 form of a code point (the caller hands valid ones).
inline void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace trelvik::platform

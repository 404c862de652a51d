#include "core/json_parse.h"

#include <algorithm>
#include <cstddef>

#include "platform/error.h"
#include "platform/utf8.h"

namespace trelvik {
namespace {

struct TooDeep {};

// "Zeile N, Spalte M" of a byte offset, both counted from 1, the column in characters.
std::string position_text(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    const std::size_t line_start = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    std::size_t column = 1;
    for (std::size_t i = line_start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    return "Zeile " + std::to_string(line) + ", Spalte " + std::to_string(column);
}

std::size_t first_invalid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const platform::Utf8Step step = platform::decode_utf8(text, i);
        if (!step.code_point) return i;
        i += step.length;
    }
    return text.size();
}

// The parser's own messages are English; this says where and what in German.
std::string syntax_error_text(const std::string& text, std::size_t byte) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return "kein Inhalt";
    // The parser counts from 1 and counts the end of the input as one more byte.
    const std::size_t offset = byte == 0 ? 0 : byte - 1;
    if (offset >= text.size()) return "vorzeitiges Ende in " + position_text(text, text.size());
    const std::size_t invalid = first_invalid_utf8(text);
    if (invalid <= offset) return "ungültiges UTF-8 in " + position_text(text, invalid);
    return "Syntaxfehler in " + position_text(text, offset);
}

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
    } catch (const nlohmann::json::parse_error& e) {
        throw Error(syntax_prefix + syntax_error_text(text, e.byte));
    } catch (const nlohmann::json::out_of_range&) {
        // The one range error of parsing: a number beyond what a double holds.
        throw Error(syntax_prefix + "Zahl außerhalb des Wertebereichs");
    } catch (const nlohmann::json::exception& e) {
        throw Error(syntax_prefix + "JSON-Fehler " + std::to_string(e.id));
    }
}

}  // namespace trelvik

// Hotkey texts from the configuration file (anyone may edit it) and key names with modifier bits
// as X delivers them to the capture.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "antiafk/hotkey.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::string joined(const trelvik::HotkeyCombination& combination) {
    std::string text;
    for (const std::string& modifier : combination.modifiers) text += modifier + "+";
    return text + combination.key;
}

// X11 keysym names are made of these; only for them does the capture promise a readable text.
bool is_keysym_like(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void check_capture(const std::string& keysym_name, unsigned state) {
    const trelvik::HotkeyCapture capture = trelvik::capture_hotkey(keysym_name, state);
    if (capture.ignored) return;
    check(capture.button_text == "Hotkey: " + capture.display);
    const std::string lower = trelvik::lower_case(keysym_name);
    if (!is_keysym_like(keysym_name) || lower == "alt" || lower == "ctrl" || lower == "shift") return;

    // Every text the capture stores must be understood when the hotkey is read back.
    const auto combination = trelvik::parse_hotkey_combination(capture.stored);
    check(combination.has_value());
    std::vector<std::string> modifiers;
    if ((state & 8) && !(state & 4)) modifiers.push_back("alt");
    if (state & 4) modifiers.push_back("ctrl");
    if (state & 1) modifiers.push_back("shift");
    check(combination->modifiers == modifiers);
    check(joined(*combination) == capture.stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // As a stored hotkey: what parses must read the same when written the canonical way.
    if (const auto combination = trelvik::parse_hotkey_combination(text)) {
        check(!combination->key.empty());
        const auto again = trelvik::parse_hotkey_combination(joined(*combination));
        check(again.has_value() && *again == *combination);
    }
    (void)trelvik::canonical_key(text);

    // As a key event: two bytes of modifier state, the rest the key name.
    if (size >= 2) {
        const unsigned state = static_cast<unsigned>(data[0]) | static_cast<unsigned>(data[1]) << 8;
        check_capture(text.substr(2), state);
    }
    return 0;
}

#include "antiafk/hotkey.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/utf8.h"

namespace trelvik {
namespace {

std::uint32_t lower_code_point(std::uint32_t cp) {
    auto in = [cp](std::uint32_t first, std::uint32_t last) { return cp >= first && cp <= last; };
    if (in('A', 'Z') || (in(0xC0, 0xDE) && cp != 0xD7)) return cp + 0x20;
    // Latin Extended-A pairs capital and small letter side by side.
    if ((in(0x100, 0x12F) || in(0x132, 0x137) || in(0x14A, 0x177)) && cp % 2 == 0) return cp + 1;
    if ((in(0x139, 0x148) || in(0x179, 0x17E)) && cp % 2 == 1) return cp + 1;
    if (cp == 0x178) return 0xFF;
    if (cp == 0x1E9E) return 0xDF;
    if ((in(0x391, 0x3A1) || in(0x3A3, 0x3AB)) || in(0x410, 0x42F)) return cp + 0x20;
    if (cp == 0x386) return 0x3AC;
    if (in(0x388, 0x38A)) return cp + 0x25;
    if (cp == 0x38C) return 0x3CC;
    if (in(0x38E, 0x38F)) return cp + 0x3F;
    if (in(0x400, 0x40F)) return cp + 0x50;
    if ((in(0x460, 0x481) || in(0x48A, 0x4BF)) && cp % 2 == 0) return cp + 1;
    return cp;
}

bool is_modifier_word(std::string_view word) {
    return word == "alt" || word == "ctrl" || word == "shift";
}

bool is_key_text(std::string_view key) {
    if (auto cp = platform::single_code_point(key)) {
        // Blanks and control characters are not keys; the space bar is "space".
        return *cp > 0x20 && !(*cp >= 0x7F && *cp <= 0xA0) && *cp != 0x3000 &&
               !(*cp >= 0x2000 && *cp <= 0x200B);
    }
    if (key.empty() || is_modifier_word(key)) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string binary(unsigned value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 1)));
        value >>= 1;
    } while (value != 0);
    return "0b" + digits;
}

std::string key_text(const std::string& lower_name) {
    for (const KeyNameRow& row : keymap) {
        if (row.name == lower_name) return std::string(row.text);
    }
    return lower_name;
}

}  // namespace

std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const platform::Utf8Step step = platform::decode_utf8(text, i);
        if (!step.code_point) {
            out += text.substr(i, step.length);
        } else if (*step.code_point == 0x130) {
            out += "i\xCC\x87";  // İ becomes i with a combining dot above
        } else {
            platform::append_utf8(out, lower_code_point(*step.code_point));
        }
        i += step.length;
    }
    return out;
}

HotkeyCapture capture_hotkey(const std::string& keysym_name, unsigned state) {
    HotkeyCapture capture;
    const std::string name = lower_case(keysym_name);
    // AltGr (ISO_Level3_Shift) alone is a modifier as well; a key nobody could name is no hotkey.
    if (name.empty() || name == "shift_l" || name == "shift_r" || name == "control_l" || name == "control_r" ||
        name == "alt_l" || name == "alt_r" || name == "iso_level3_shift") {
        capture.ignored = true;
        return capture;
    }
    // Ctrl+Alt stays "ctrl": on many layouts it is AltGr, which types a character.
    if ((state & 8) && !(state & 4)) capture.stored += "alt+";
    if (state & 4) capture.stored += "ctrl+";
    if (state & 1) capture.stored += "shift+";
    capture.stored += key_text(name);

    capture.display =
        replace_all(replace_all(replace_all(capture.stored, "ctrl", "Ctrl"), "shift", "Shift"), "alt", "Alt");
    capture.button_text = "Hotkey: " + capture.display;
    capture.debug_line =
        "[DEBUG] event.state=" + binary(state) + ", keysym=" + keysym_name + ", combo=" + capture.stored;
    return capture;
}

std::optional<HotkeyCombination> parse_hotkey_combination(const std::string& hotkey_str) {
    const std::string text = lower_case(hotkey_str);
    HotkeyCombination combination;
    std::string_view modifier_part;
    bool has_modifiers = false;
    // "+" is a key of its own: "+", "ctrl++".
    if (text == "+") {
        combination.key = "+";
    } else if (text.ends_with("++")) {
        combination.key = "+";
        modifier_part = std::string_view(text).substr(0, text.size() - 2);
        has_modifiers = true;
    } else {
        const std::size_t plus = text.rfind('+');
        combination.key = plus == std::string::npos ? text : text.substr(plus + 1);
        if (plus != std::string::npos) {
            modifier_part = std::string_view(text).substr(0, plus);
            has_modifiers = true;
        }
    }
    if (!is_key_text(combination.key)) return std::nullopt;

    bool alt = false, ctrl = false, shift = false;
    while (has_modifiers) {
        const std::size_t plus = modifier_part.find('+');
        const std::string_view word = modifier_part.substr(0, plus);
        bool& seen = word == "alt" ? alt : word == "ctrl" ? ctrl : shift;
        if (!is_modifier_word(word) || seen) return std::nullopt;
        seen = true;
        if (plus == std::string_view::npos) break;
        modifier_part.remove_prefix(plus + 1);
    }
    if (alt) combination.modifiers.push_back("alt");
    if (ctrl) combination.modifiers.push_back("ctrl");
    if (shift) combination.modifiers.push_back("shift");
    return combination;
}

std::string canonical_key(std::string_view keysym_name) {
    const std::string name = lower_case(keysym_name);
    if (name == "control_l" || name == "control_r") return "ctrl";
    if (name == "shift_l" || name == "shift_r") return "shift";
    // AltGr (ISO_Level3_Shift) is not Alt: it does not set the Mod1 bit the capture reads.
    if (name == "alt_l" || name == "alt_r" || name == "meta_l" || name == "meta_r") return "alt";
    return key_text(name);
}

std::string canonical_key(const platform::GlobalKeyEvent& event) {
    return canonical_key(event.keysym_name);
}

std::string single_key_text(const platform::GlobalKeyEvent& event) {
    return lower_case(event.character.empty() ? event.keysym_name : event.character);
}

HotkeyMatcher::HotkeyMatcher(HotkeyCombination combination) : combination_(std::move(combination)) {}

bool HotkeyMatcher::feed(const platform::GlobalKeyEvent& event) {
    if (!event.press) {
        held_.erase(event.keycode);
        return false;
    }
    const auto [entry, first_press] = held_.try_emplace(event.keycode, canonical_key(event));
    if (!first_press || event.repeat) return false;

    // A key text of one character also matches by the character typed: "=" is the "equal" key.
    const bool is_key = entry->second == combination_.key ||
                        (platform::single_code_point(combination_.key) && !event.character.empty() &&
                         lower_case(event.character) == combination_.key);
    if (!is_key) return false;
    return std::all_of(combination_.modifiers.begin(), combination_.modifiers.end(),
                       [this](const std::string& m) {
                           return std::any_of(held_.begin(), held_.end(),
                                              [&m](const auto& held) { return held.second == m; });
                       });
}

}  // namespace trelvik

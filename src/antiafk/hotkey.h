#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_listener.h"

namespace trelvik {

struct KeyNameRow {
    std::string_view name;  // lower-case X11 keysym name
    std::string_view text;  // what a stored hotkey says instead
};

// Keys whose stored text is not their keysym name.
inline constexpr std::array<KeyNameRow, 29> keymap = {{
    {"return", "enter"},  {"escape", "esc"},     {"space", "space"},  {"minus", "-"},
    {"plus", "+"},        {"less", "<"},         {"greater", ">"},    {"comma", ","},
    {"period", "."},      {"semicolon", ";"},    {"colon", ":"},      {"numbersign", "#"},
    {"apostrophe", "'"},  {"quotedbl", "\""},    {"backslash", "\\"}, {"slash", "/"},
    {"bracketleft", "["}, {"bracketright", "]"}, {"braceleft", "{"},  {"braceright", "}"},
    {"bar", "|"},         {"exclam", "!"},       {"question", "?"},   {"asciicircum", "^"},
    {"degree", "°"},      {"udiaeresis", "ü"},   {"odiaeresis", "ö"}, {"adiaeresis", "ä"},
    {"ssharp", "ß"},
}};

// Lower case as Python's str.lower() has it for the Latin, Greek and Cyrillic letters a keyboard
// gives; other text stays as it is.
std::string lower_case(std::string_view text);

// What the settings dialog makes of one key event while it waits for the new hotkey.
struct HotkeyCapture {
    bool ignored = false;     // a lone modifier key; the dialog keeps waiting
    std::string stored;       // e.g. "ctrl+y", as saved in the configuration
    std::string display;      // e.g. "Ctrl+y"
    std::string button_text;  // e.g. "Hotkey: Ctrl+y"
    std::string debug_line;   // e.g. "[DEBUG] event.state=0b100, keysym=y, combo=ctrl+y"
};

// keysym_name as X delivers it ("y", "A", "less", "F8"); state the X11 modifier bits.
HotkeyCapture capture_hotkey(const std::string& keysym_name, unsigned state);

struct HotkeyCombination {
    std::vector<std::string> modifiers;  // in the order alt, ctrl, shift
    std::string key;                     // as stored: "y", "<", "enter", "f8"
    bool operator==(const HotkeyCombination&) const = default;
};

// Understands every text capture_hotkey stores, with the modifier words in any order. Nothing for
// texts that are not a combination: empty, an unknown or repeated modifier word, no key or more
// than one, or a blank or control character as the key. The listener treats those as a single key.
std::optional<HotkeyCombination> parse_hotkey_combination(const std::string& hotkey_str);

// The key as a stored hotkey names it: "ctrl", "shift" and "alt" for either of those keys,
// otherwise the key-name text or the lower-cased keysym name ("<", "enter", "y", "f8").
std::string canonical_key(std::string_view keysym_name);
std::string canonical_key(const platform::GlobalKeyEvent& event);

// What a key press compares as when the hotkey is not a combination: its character in lower case,
// or its lower-cased keysym name when it has none.
std::string single_key_text(const platform::GlobalKeyEvent& event);

// Follows the keyboard and says when a combination is pressed: once per press of its key while all
// its modifiers are held, not again for the key's auto-repeat. Further modifiers may be held too;
// the capture records Ctrl+Alt+Y as "ctrl+y", and that press must still count.
class HotkeyMatcher {
public:
    explicit HotkeyMatcher(HotkeyCombination combination);
    // True when this event sets the combination off.
    bool feed(const platform::GlobalKeyEvent& event);

private:
    HotkeyCombination combination_;
    // Key code → the key as it was named when pressed; a release may be named differently, e.g.
    // "comma" instead of "less" once Shift is up.
    std::map<unsigned, std::string> held_;
};

}  // namespace trelvik

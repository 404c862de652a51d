#pragma once

// The sender's own words for keys, beside the single characters and X11 keysym names it also takes.

#include <array>
#include <utility>

namespace trelvik::platform::keys {

// clang-format off
inline constexpr std::array<std::pair<const char*, const char*>, 10> kSenderWords = {{
    {"enter",     "Return"},
    {"return",    "Return"},
    {"ctrl",      "Control_L"},
    {"shift",     "Shift_L"},
    {"alt",       "Alt_L"},
    {"esc",       "Escape"},
    {"escape",    "Escape"},
    {"tab",       "Tab"},
    {"space",     "space"},
    {"backspace", "BackSpace"},
}};
// clang-format on

}  // namespace trelvik::platform::keys

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/key_listener.h"

namespace trelvik {

// What the listener does with every key event: a text that is a combination ("<", "ctrl+y", "f8")
// fires once per press of its key while its modifiers are held; any other text fires when a single
// key's character or name equals it. Each activation logs "Hotkey erkannt: {hotkey}" and hands
// toggle_afk to the UI thread (through hand_over; none: post_to_ui). The keys the Anti-AFK sender types itself never fire: with "y" or
// "enter" as the hotkey, every send would switch the mode off again. Failures are logged, not thrown.
using HandOver = std::function<void(std::function<void()>)>;
std::function<void(const platform::GlobalKeyEvent&)> make_hotkey_handler(const std::string& afk_hotkey,
                                                                         std::function<void()> toggle_afk,
                                                                         HandOver hand_over = {});

// Listens for the Anti-AFK hotkey anywhere on the desktop with the handler above until the returned
// object is destroyed. Returns nullptr, and logs nothing, when listening cannot start (no X display,
// no RECORD extension, ...).
std::unique_ptr<platform::GlobalKeyListener> start_hotkey_listener(const std::string& afk_hotkey,
                                                                   std::function<void()> toggle_afk,
                                                                   HandOver hand_over = {});

}  // namespace trelvik

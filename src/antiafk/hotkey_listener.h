#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/keyboard.h"

namespace trelvik {

// Listens for the Anti-AFK hotkey anywhere on the desktop until the returned object is destroyed.
// A text that is a combination ("<", "ctrl+y", "f8") fires once per press of its key while its
// modifiers are held; any other text fires when a single key's character or name equals it. Each
// activation logs "Hotkey erkannt: {hotkey}" and hands toggle_afk to the UI thread. Returns nullptr,
// and logs nothing, when listening cannot start (no X display, no RECORD extension, ...).
std::unique_ptr<platform::GlobalKeyListener> start_hotkey_listener(const std::string& afk_hotkey,
                                                                   std::function<void()> toggle_afk);

}  // namespace trelvik

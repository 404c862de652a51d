#pragma once

#include "platform/keyboard_synth.h"

namespace trelvik {

// Sends the text on the clipboard into the game's chat: "y" opens the chat, Ctrl+V pastes, Enter
// sends. The 0.1 s between the first two give the game time to open its chat; the caller waits.
void type_afk_keystrokes(platform::KeyboardSynth& keyboard);

}  // namespace trelvik

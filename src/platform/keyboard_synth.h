#pragma once

#include <string>
#include <vector>

namespace trelvik::platform {

// Types into whichever window has the focus. Keys are named as the sender names them: "enter",
// "ctrl", "shift", "alt", "esc", "tab", "space", "backspace", a single character such as "y",
// or an X11 keysym name such as "F8".
class KeyboardSynth {
public:
    virtual ~KeyboardSynth() = default;
    // Presses and releases one key.
    void tap(const std::string& key) { combo({key}); }
    // Presses the keys in the given order and releases them in reverse, as one gesture.
    virtual void combo(const std::vector<std::string>& keys) = 0;
};

// The process's one synthesiser; callable from any thread. Its calls throw trelvik::Error when the
// window system cannot be reached or a key has no key in the current keyboard layout; nothing is
// typed then.
KeyboardSynth& keyboard_synth();

}  // namespace trelvik::platform

#include "antiafk/afk_keystrokes.h"

#include <chrono>
#include <thread>

namespace trelvik {

void type_afk_keystrokes(platform::KeyboardSynth& keyboard) {
    keyboard.tap("y");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keyboard.combo({"ctrl", "v"});
    keyboard.tap("enter");
}

}  // namespace trelvik

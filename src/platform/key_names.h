#pragma once

#include <string>

namespace trelvik::platform {

// The X11 keysym name of the key a toolkit key event names natively: on X11 that number is the
// keysym itself, on Windows the virtual key. Empty when the key has no such name.
std::string native_key_name(unsigned native_virtual_key);

}  // namespace trelvik::platform

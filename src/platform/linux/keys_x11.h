#pragma once

// How the X11 keyboard backends name keys: the keysyms the sender types by the names it is given,
// and the names and text the listener reports for a keysym.

#include <X11/X.h>

#include <atomic>
#include <string>

namespace trelvik::platform::keys {

// The client id base of the connection the synthesiser types on, 0 before it has one. The listener
// knows our own keys by it.
inline std::atomic<unsigned long> own_id_base{0};

// The text a keysym stands for. Keysyms of the old non-Latin-1 sets (Cyrillic_a, Greek_alpha, ...)
// give none.
std::string keysym_character(KeySym keysym);

// The keysym's X11 name, "0x..." for one without; empty for NoSymbol.
std::string keysym_name(KeySym keysym);

// The keysym of a key as the sender names it. Throws trelvik::Error for a name that is none.
KeySym keysym_for_key(const std::string& key);

}  // namespace trelvik::platform::keys

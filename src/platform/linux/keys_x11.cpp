#include "platform/linux/keys_x11.h"

#include "platform/error.h"
#include "platform/key_names.h"
#include "platform/linux/key_table_x11.h"
#include "platform/utf8.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace trelvik::platform {
namespace keys {
namespace {

KeySym keysym_for_code_point(std::uint32_t cp) {
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
    if (cp == 0x20AC) return XK_EuroSign;
    return 0x01000000 | cp;
}

}  // namespace

std::string keysym_character(KeySym keysym) {
    std::uint32_t cp = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        cp = static_cast<std::uint32_t>(keysym);
    } else if ((keysym & 0xFF000000) == 0x01000000) {
        cp = static_cast<std::uint32_t>(keysym & 0x00FFFFFF);
    } else if (keysym == XK_EuroSign) {
        cp = 0x20AC;
    } else if (keysym == XK_KP_Space) {
        cp = ' ';
    } else if (keysym == XK_KP_Equal) {
        cp = '=';
    } else if (keysym >= XK_KP_Multiply && keysym <= XK_KP_9) {
        cp = static_cast<unsigned char>("*+,-./0123456789"[keysym - XK_KP_Multiply]);
    }
    const bool printable =
        cp >= 0x20 && !(cp >= 0x7F && cp < 0xA0) && !(cp >= 0xD800 && cp < 0xE000) && cp <= 0x10FFFF;
    std::string text;
    if (printable) append_utf8(text, cp);
    return text;
}

std::string keysym_name(KeySym keysym) {
    if (keysym == NoSymbol) return {};
    const char* name = XKeysymToString(keysym);
    if (!name) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(keysym));
        return hex;
    }
    std::string result = name;
    if ((keysym & 0xFF000000) == 0x01000000) {
        // For a Unicode keysym without a name of its own Xlib makes up "U20AD" in fresh memory on
        // every call and never frees it; names from its table come back at the same address.
        const char* again = XKeysymToString(keysym);
        if (again != name) {
            XFree(const_cast<char*>(name));
            XFree(const_cast<char*>(again));
        }
    }
    return result;
}

KeySym keysym_for_key(const std::string& key) {
    const auto word = std::find_if(kSenderWords.begin(), kSenderWords.end(),
                                   [&](const auto& entry) { return key == entry.first; });
    if (word != kSenderWords.end()) return XStringToKeysym(word->second);
    if (auto cp = single_code_point(key)) return keysym_for_code_point(*cp);
    KeySym keysym = key.empty() ? NoSymbol : XStringToKeysym(key.c_str());
    if (keysym == NoSymbol && !key.empty() && key[0] >= 'a' && key[0] <= 'z') {
        std::string capital = key;
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        keysym = XStringToKeysym(capital.c_str());
    }
    if (keysym == NoSymbol) throw Error("Unbekannte Taste \"" + key + "\"");
    return keysym;
}

}  // namespace keys

std::string native_key_name(unsigned native_virtual_key) {
    const char* name = XKeysymToString(static_cast<KeySym>(native_virtual_key));
    return name ? std::string(name) : std::string();
}

}  // namespace trelvik::platform

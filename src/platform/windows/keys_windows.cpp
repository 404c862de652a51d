#include "platform/windows/keys_windows.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/key_names.h"
#include "platform/utf8.h"
#include "platform/windows/key_table_windows.h"
#include "platform/windows/wide_text.h"

namespace trelvik::platform {
namespace keys {

std::string character_name(char32_t cp) {
    if (cp >= 0x20 && cp <= 0x7E) return kAsciiNames[cp - 0x20];
    if (cp >= 0xA0 && cp <= 0xFF) return kLatin1Names[cp - 0xA0];
    if (cp == 0x20AC) return "EuroSign";
    char name[16];
    std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(cp));
    return name;
}

std::string dead_key_name(char32_t cp) {
    switch (cp) {
        case U'^':
            return "dead_circumflex";
        case U'`':
            return "dead_grave";
        case U'\'':
        case U'\u00B4':
            return "dead_acute";
        case U'~':
            return "dead_tilde";
        case U'"':
        case U'\u00A8':
            return "dead_diaeresis";
        case U'\u00B0':
            return "dead_abovering";
        case U'\u00B8':
            return "dead_cedilla";
        case U'\u02C7':
            return "dead_caron";
        case U'\u02D8':
            return "dead_breve";
        case U'\u02DD':
            return "dead_doubleacute";
        case U'\u02DB':
            return "dead_ogonek";
        case U'\u02D9':
            return "dead_abovedot";
        default:
            return character_name(cp);
    }
}

std::optional<std::string> virtual_key_name(DWORD vk, bool extended) {
    if (vk >= VK_F1 && vk <= VK_F24) {
        // Appended rather than "F" + number: GCC 12 warns of an overlapping copy that cannot happen.
        std::string name = "F";
        name += std::to_string(vk - VK_F1 + 1);
        return name;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return "KP_" + std::to_string(vk - VK_NUMPAD0);
    switch (vk) {
        case VK_RETURN:
            return extended ? "KP_Enter" : "Return";
        case VK_ESCAPE:
            return "Escape";
        case VK_TAB:
            return "Tab";
        case VK_BACK:
            return "BackSpace";
        case VK_SHIFT:
        case VK_LSHIFT:
            return "Shift_L";
        case VK_RSHIFT:
            return "Shift_R";
        case VK_CONTROL:
        case VK_LCONTROL:
            return "Control_L";
        case VK_RCONTROL:
            return "Control_R";
        case VK_MENU:
        case VK_LMENU:
            return "Alt_L";
        case VK_RMENU:
            return "Alt_R";
        case VK_LWIN:
            return "Super_L";
        case VK_RWIN:
            return "Super_R";
        case VK_APPS:
            return "Menu";
        case VK_CAPITAL:
            return "Caps_Lock";
        case VK_NUMLOCK:
            return "Num_Lock";
        case VK_SCROLL:
            return "Scroll_Lock";
        case VK_PAUSE:
            return "Pause";
        case VK_SNAPSHOT:
            return "Print";
        case VK_INSERT:
            return "Insert";
        case VK_DELETE:
            return "Delete";
        case VK_HOME:
            return "Home";
        case VK_END:
            return "End";
        case VK_PRIOR:
            return "Prior";
        case VK_NEXT:
            return "Next";
        case VK_LEFT:
            return "Left";
        case VK_UP:
            return "Up";
        case VK_RIGHT:
            return "Right";
        case VK_DOWN:
            return "Down";
        case VK_CLEAR:
            return "Clear";
        case VK_MULTIPLY:
            return "KP_Multiply";
        case VK_ADD:
            return "KP_Add";
        case VK_SUBTRACT:
            return "KP_Subtract";
        case VK_DECIMAL:
            return "KP_Decimal";
        case VK_DIVIDE:
            return "KP_Divide";
        case VK_SEPARATOR:
            return "KP_Separator";
        default:
            return std::nullopt;
    }
}

std::u32string to_utf32(const wchar_t* text, int length) {
    std::u32string out;
    for (int i = 0; i < length; ++i) {
        const auto unit = static_cast<char32_t>(text[i]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
            const auto low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        out.push_back(unit);
    }
    return out;
}

HKL foreground_layout() {
    return GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
}

static Lookup to_unicode(DWORD vk, DWORD scan_code, const std::array<BYTE, 256>& state, HKL layout) {
    WCHAR buffer[8] = {};
    // Flag 4 leaves the dead-key state alone, which would otherwise spoil the user's next letter.
    const int result = ToUnicodeEx(vk, scan_code, state.data(), buffer, 8, 4, layout);
    Lookup out;
    if (result < 0) {
        out.dead = true;
        out.units = std::wstring(1, buffer[0]);
    } else if (result > 0) {
        out.units = std::wstring(buffer, buffer + std::min(result, 8));
        bool printable = true;
        for (WCHAR unit : out.units)
            printable = printable && unit >= 0x20 && !(unit >= 0x7F && unit < 0xA0);
        if (printable) out.text = to_utf8(out.units).value_or(std::string());
    }
    return out;
}

Lookup key_lookup(DWORD vk, DWORD scan_code, std::array<BYTE, 256> state, HKL layout) {
    const bool altgr = (state[VK_CONTROL] & 0x80) && (state[VK_MENU] & 0x80);
    if (altgr) {
        Lookup with_altgr = to_unicode(vk, scan_code, state, layout);
        if (!with_altgr.units.empty()) return with_altgr;
    }
    for (int key : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU})
        state[static_cast<std::size_t>(key)] &= static_cast<BYTE>(~0x80);
    return to_unicode(vk, scan_code, state, layout);
}

bool is_extended_key(WORD vk) {
    switch (vk) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_DIVIDE:
        case VK_NUMLOCK:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return true;
        default:
            return false;
    }
}

std::optional<char32_t> named_character(const std::string& name) {
    for (std::size_t i = 0; i < kAsciiNames.size(); ++i) {
        if (name == kAsciiNames[i]) return static_cast<char32_t>(0x20 + i);
    }
    for (std::size_t i = 0; i < kLatin1Names.size(); ++i) {
        if (name == kLatin1Names[i]) return static_cast<char32_t>(0xA0 + i);
    }
    return std::nullopt;
}

}  // namespace keys

using namespace keys;

std::string native_key_name(unsigned vk) {
    vk &= 0xFF;
    if (auto name = virtual_key_name(vk, false)) return *name;
    // Printable keys by the character they give on the current layout and modifier state, as the
    // hook names them.
    std::array<BYTE, 256> keys{};
    if (!GetKeyboardState(keys.data())) return {};
    const Lookup result = key_lookup(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), keys, GetKeyboardLayout(0));
    if (result.dead) return {};
    const std::u32string cps = to_utf32(result.units.data(), static_cast<int>(result.units.size()));
    return cps.size() == 1 ? character_name(cps[0]) : std::string();
}

}  // namespace trelvik::platform

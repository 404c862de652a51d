#include "platform/keyboard_synth.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/utf8.h"
#include "platform/windows/keys_windows.h"

namespace trelvik::platform {
namespace {

using namespace keys;

struct Stroke {
    WORD vk;
    BYTE modifiers;  // as VkKeyScan gives them: 1 Shift, 2 Ctrl, 4 Alt
};

Stroke find_stroke(const std::string& key, HKL layout) {
    static const std::map<std::string, WORD, std::less<>> named = {{"enter", VK_RETURN},
                                                                   {"return", VK_RETURN},
                                                                   {"Return", VK_RETURN},
                                                                   {"ctrl", VK_CONTROL},
                                                                   {"shift", VK_SHIFT},
                                                                   {"alt", VK_MENU},
                                                                   {"esc", VK_ESCAPE},
                                                                   {"escape", VK_ESCAPE},
                                                                   {"Escape", VK_ESCAPE},
                                                                   {"tab", VK_TAB},
                                                                   {"Tab", VK_TAB},
                                                                   {"space", VK_SPACE},
                                                                   {"backspace", VK_BACK},
                                                                   {"BackSpace", VK_BACK},
                                                                   {"Control_L", VK_LCONTROL},
                                                                   {"Control_R", VK_RCONTROL},
                                                                   {"Shift_L", VK_LSHIFT},
                                                                   {"Shift_R", VK_RSHIFT},
                                                                   {"Alt_L", VK_LMENU},
                                                                   {"Alt_R", VK_RMENU},
                                                                   {"Insert", VK_INSERT},
                                                                   {"Delete", VK_DELETE},
                                                                   {"Home", VK_HOME},
                                                                   {"End", VK_END},
                                                                   {"Prior", VK_PRIOR},
                                                                   {"Next", VK_NEXT},
                                                                   {"Left", VK_LEFT},
                                                                   {"Up", VK_UP},
                                                                   {"Right", VK_RIGHT},
                                                                   {"Down", VK_DOWN}};
    if (auto found = named.find(key); found != named.end()) return {found->second, 0};
    if (key.size() >= 2 && key.size() <= 3 && (key[0] == 'f' || key[0] == 'F')) {
        const std::string digits = key.substr(1);
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0') {
            const int number = std::stoi(digits);
            if (number >= 1 && number <= 24) return {static_cast<WORD>(VK_F1 + number - 1), 0};
        }
    }
    std::optional<char32_t> cp;
    if (const auto decoded = single_code_point(key)) cp = static_cast<char32_t>(*decoded);
    // An X11 character name such as "less".
    if (!cp) cp = named_character(key);
    if (!cp) throw Error("Unbekannte Taste \"" + key + "\"");
    const SHORT scan = *cp <= 0xFFFF ? VkKeyScanExW(static_cast<WCHAR>(*cp), layout) : SHORT(-1);
    const BYTE modifiers = HIBYTE(scan);
    if (scan == -1 || LOBYTE(scan) == 0xFF || (modifiers & ~0x07) != 0) {
        throw Error("Die Taste \"" + key + "\" gibt es in der aktuellen Tastaturbelegung nicht");
    }
    return {LOBYTE(scan), modifiers};
}

void add_key(std::vector<INPUT>& inputs, WORD vk, bool down, HKL layout) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    // Games that read the keyboard directly look at the scan code, not the virtual key.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout));
    input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (is_extended_key(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = kOwnInputMarker;
    inputs.push_back(input);
}

class WindowsSynth final : public KeyboardSynth {
public:
    void combo(const std::vector<std::string>& keys) override {
        std::lock_guard lock(mutex_);
        const HKL layout = foreground_layout();
        std::vector<Stroke> strokes;
        for (const std::string& key : keys)
            strokes.push_back(find_stroke(key, layout));
        static constexpr std::array<std::pair<BYTE, WORD>, 3> kModifierKeys = {
            {{1, VK_SHIFT}, {2, VK_CONTROL}, {4, VK_MENU}}};
        std::vector<INPUT> inputs;
        for (const Stroke& stroke : strokes) {
            for (const auto& [bit, vk] : kModifierKeys) {
                if (stroke.modifiers & bit) add_key(inputs, vk, true, layout);
            }
            add_key(inputs, stroke.vk, true, layout);
        }
        for (auto stroke = strokes.rbegin(); stroke != strokes.rend(); ++stroke) {
            add_key(inputs, stroke->vk, false, layout);
            for (auto modifier = kModifierKeys.rbegin(); modifier != kModifierKeys.rend(); ++modifier) {
                if (stroke->modifiers & modifier->first) add_key(inputs, modifier->second, false, layout);
            }
        }
        // One call, so that no key of the user's falls between our presses.
        const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        if (sent != inputs.size()) {
            throw Error("Windows hat die Tastendrücke blockiert (Fehler " + std::to_string(GetLastError()) +
                        ")");
        }
    }

private:
    std::mutex mutex_;
};

}  // namespace

KeyboardSynth& keyboard_synth() {
    // Never destroyed: a sender thread may still type while static objects are torn down.
    static WindowsSynth* const instance = new WindowsSynth;
    return *instance;
}

}  // namespace trelvik::platform

#include "platform/keyboard.h"

#include "platform/key_names.h"

#include "platform/error.h"
#include "platform/utf8.h"

// clang-format off
#include <windows.h>
// clang-format on

#include "platform/windows/wide_text.h"

#include <array>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trelvik::platform {
namespace {

// Keys are named as X11 names them, so that a hotkey stored on one system works on the other.
constexpr std::array<const char*, 95> kAsciiNames = {"space",       "exclam",
                                                     "quotedbl",    "numbersign",
                                                     "dollar",      "percent",
                                                     "ampersand",   "apostrophe",
                                                     "parenleft",   "parenright",
                                                     "asterisk",    "plus",
                                                     "comma",       "minus",
                                                     "period",      "slash",
                                                     "0",           "1",
                                                     "2",           "3",
                                                     "4",           "5",
                                                     "6",           "7",
                                                     "8",           "9",
                                                     "colon",       "semicolon",
                                                     "less",        "equal",
                                                     "greater",     "question",
                                                     "at",          "A",
                                                     "B",           "C",
                                                     "D",           "E",
                                                     "F",           "G",
                                                     "H",           "I",
                                                     "J",           "K",
                                                     "L",           "M",
                                                     "N",           "O",
                                                     "P",           "Q",
                                                     "R",           "S",
                                                     "T",           "U",
                                                     "V",           "W",
                                                     "X",           "Y",
                                                     "Z",           "bracketleft",
                                                     "backslash",   "bracketright",
                                                     "asciicircum", "underscore",
                                                     "grave",       "a",
                                                     "b",           "c",
                                                     "d",           "e",
                                                     "f",           "g",
                                                     "h",           "i",
                                                     "j",           "k",
                                                     "l",           "m",
                                                     "n",           "o",
                                                     "p",           "q",
                                                     "r",           "s",
                                                     "t",           "u",
                                                     "v",           "w",
                                                     "x",           "y",
                                                     "z",           "braceleft",
                                                     "bar",         "braceright",
                                                     "asciitilde"};

constexpr std::array<const char*, 96> kLatin1Names = {"nobreakspace",
                                                      "exclamdown",
                                                      "cent",
                                                      "sterling",
                                                      "currency",
                                                      "yen",
                                                      "brokenbar",
                                                      "section",
                                                      "diaeresis",
                                                      "copyright",
                                                      "ordfeminine",
                                                      "guillemotleft",
                                                      "notsign",
                                                      "hyphen",
                                                      "registered",
                                                      "macron",
                                                      "degree",
                                                      "plusminus",
                                                      "twosuperior",
                                                      "threesuperior",
                                                      "acute",
                                                      "mu",
                                                      "paragraph",
                                                      "periodcentered",
                                                      "cedilla",
                                                      "onesuperior",
                                                      "masculine",
                                                      "guillemotright",
                                                      "onequarter",
                                                      "onehalf",
                                                      "threequarters",
                                                      "questiondown",
                                                      "Agrave",
                                                      "Aacute",
                                                      "Acircumflex",
                                                      "Atilde",
                                                      "Adiaeresis",
                                                      "Aring",
                                                      "AE",
                                                      "Ccedilla",
                                                      "Egrave",
                                                      "Eacute",
                                                      "Ecircumflex",
                                                      "Ediaeresis",
                                                      "Igrave",
                                                      "Iacute",
                                                      "Icircumflex",
                                                      "Idiaeresis",
                                                      "ETH",
                                                      "Ntilde",
                                                      "Ograve",
                                                      "Oacute",
                                                      "Ocircumflex",
                                                      "Otilde",
                                                      "Odiaeresis",
                                                      "multiply",
                                                      "Oslash",
                                                      "Ugrave",
                                                      "Uacute",
                                                      "Ucircumflex",
                                                      "Udiaeresis",
                                                      "Yacute",
                                                      "THORN",
                                                      "ssharp",
                                                      "agrave",
                                                      "aacute",
                                                      "acircumflex",
                                                      "atilde",
                                                      "adiaeresis",
                                                      "aring",
                                                      "ae",
                                                      "ccedilla",
                                                      "egrave",
                                                      "eacute",
                                                      "ecircumflex",
                                                      "ediaeresis",
                                                      "igrave",
                                                      "iacute",
                                                      "icircumflex",
                                                      "idiaeresis",
                                                      "eth",
                                                      "ntilde",
                                                      "ograve",
                                                      "oacute",
                                                      "ocircumflex",
                                                      "otilde",
                                                      "odiaeresis",
                                                      "division",
                                                      "oslash",
                                                      "ugrave",
                                                      "uacute",
                                                      "ucircumflex",
                                                      "udiaeresis",
                                                      "yacute",
                                                      "thorn",
                                                      "ydiaeresis"};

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

// Names of the keys that do not stand for a character, or whose character would name them wrongly
// (the number pad's "1" is KP_1).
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

// The layout of the window that receives the keys; Windows keeps one per thread.
HKL foreground_layout() {
    return GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
}

struct Lookup {
    std::wstring units;
    std::string text;
    bool dead = false;
};

Lookup to_unicode(DWORD vk, DWORD scan_code, const std::array<BYTE, 256>& state, HKL layout) {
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

// The key's text as the shift level selects it, the one rule by which both the hook and the hotkey
// dialog name a key. Ctrl or Alt alone is taken out: it would turn letters into control codes. Ctrl+Alt
// is AltGr and stays where the layout puts a character there ("@" on a German Q); elsewhere the key
// is named as without them.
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
    if (!cp) {
        // An X11 character name such as "less".
        for (std::size_t i = 0; i < kAsciiNames.size() && !cp; ++i) {
            if (key == kAsciiNames[i]) cp = static_cast<char32_t>(0x20 + i);
        }
        for (std::size_t i = 0; i < kLatin1Names.size() && !cp; ++i) {
            if (key == kLatin1Names[i]) cp = static_cast<char32_t>(0xA0 + i);
        }
    }
    if (!cp) throw Error("Unbekannte Taste \"" + key + "\"");
    const SHORT scan = *cp <= 0xFFFF ? VkKeyScanExW(static_cast<WCHAR>(*cp), layout) : SHORT(-1);
    const BYTE modifiers = HIBYTE(scan);
    if (scan == -1 || LOBYTE(scan) == 0xFF || (modifiers & ~0x07) != 0) {
        throw Error("Die Taste \"" + key + "\" gibt es in der aktuellen Tastaturbelegung nicht");
    }
    return {LOBYTE(scan), modifiers};
}

// Goes with every key we inject, so that our own hook can tell them from the user's. Injection alone
// does not: macro tools and on-screen keyboards inject what the user means to type.
constexpr ULONG_PTR kOwnInputMarker = 0x54524C56;  // "TRLV"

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
    void tap(const std::string& key) override { send({key}); }
    void combo(const std::vector<std::string>& keys) override { send(keys); }

private:
    void send(const std::vector<std::string>& keys) {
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

    std::mutex mutex_;
};

class HookListener;
// A low-level hook procedure gets no context; it runs on the thread that installed it.
thread_local HookListener* hook_owner = nullptr;

// The hook thread only records the keys; another thread hands them to the handler, because
// Windows drops a low-level hook that keeps the keyboard waiting.
class HookListener final : public GlobalKeyListener {
public:
    explicit HookListener(std::function<void(const GlobalKeyEvent&)> handler) : handler_(std::move(handler)) {
        hook_thread_ = std::thread([this] { run_hook(); });
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return phase_ != Phase::starting; });
        }
        if (phase_ == Phase::failed) {
            hook_thread_.join();
            throw Error("Der Tastatur-Hook lässt sich nicht setzen (Windows-Fehler " +
                        std::to_string(hook_error_) + ")");
        }
        try {
            delivery_ = std::thread([this] { deliver(); });
        } catch (...) {
            PostThreadMessageW(hook_thread_id_, WM_QUIT, 0, 0);
            hook_thread_.join();
            throw;
        }
    }

    ~HookListener() override {
        PostThreadMessageW(hook_thread_id_, WM_QUIT, 0, 0);
        hook_thread_.join();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        delivery_.join();
    }

    HookListener(const HookListener&) = delete;
    HookListener& operator=(const HookListener&) = delete;

    static LRESULT CALLBACK hook_procedure(int code, WPARAM message, LPARAM data) {
        if (code == HC_ACTION && hook_owner) {
            try {
                hook_owner->take(message, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data));
            } catch (...) {
            }
        }
        // Always passed on: the listener only watches.
        return CallNextHookEx(nullptr, code, message, data);
    }

private:
    enum class Phase { starting, running, failed };

    void run_hook() {
        MSG message;
        // Creates the thread's message queue, so that WM_QUIT can reach it from now on.
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        hook_owner = this;
        init_key_state();
        HHOOK hook =
            SetWindowsHookExW(WH_KEYBOARD_LL, &HookListener::hook_procedure, GetModuleHandleW(nullptr), 0);
        {
            std::lock_guard lock(mutex_);
            hook_thread_id_ = GetCurrentThreadId();
            hook_error_ = hook ? 0 : GetLastError();
            phase_ = hook ? Phase::running : Phase::failed;
        }
        changed_.notify_all();
        if (!hook) return;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        UnhookWindowsHookEx(hook);
        hook_owner = nullptr;
    }

    void init_key_state() {
        for (int vk = 0; vk < 256; ++vk) {
            keys_[static_cast<std::size_t>(vk)] = (GetAsyncKeyState(vk) & 0x8000) ? 0x80 : 0;
        }
        for (int vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) {
            if (GetKeyState(vk) & 1) keys_[static_cast<std::size_t>(vk)] |= 1;
        }
    }

    // Hook thread only.
    void take(WPARAM message, const KBDLLHOOKSTRUCT& key) {
        const bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (!press && message != WM_KEYUP && message != WM_SYSKEYUP) return;
        const DWORD vk = key.vkCode & 0xFF;
        const bool extended = (key.flags & LLKHF_EXTENDED) != 0;

        GlobalKeyEvent event;
        event.keycode = vk | (extended ? 0x100u : 0u);
        event.press = press;
        event.repeat = press && down_[event.keycode];
        down_[event.keycode] = press;
        event.self_typed = (key.flags & LLKHF_INJECTED) != 0 && key.dwExtraInfo == kOwnInputMarker;
        event.state = modifier_state();
        describe(event, vk, key.scanCode, extended);
        update_key_state(vk, press, event.repeat);

        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    unsigned modifier_state() const {
        unsigned state = 0;
        if (keys_[VK_SHIFT] & 0x80) state |= 1;
        if (keys_[VK_CAPITAL] & 1) state |= 2;
        if (keys_[VK_CONTROL] & 0x80) state |= 4;
        if (keys_[VK_MENU] & 0x80) state |= 8;
        return state;
    }

    void describe(GlobalKeyEvent& event, DWORD vk, DWORD scan_code, bool extended) const {
        if (auto name = virtual_key_name(vk, extended)) {
            event.keysym_name = *name;
            if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE && vk != VK_SEPARATOR)
                event.character = key_lookup(vk, scan_code, keys_, foreground_layout()).text;
            return;
        }
        const Lookup result = key_lookup(vk, scan_code, keys_, foreground_layout());
        const std::u32string cps = to_utf32(result.units.data(), static_cast<int>(result.units.size()));
        if (cps.size() == 1) {
            event.keysym_name = result.dead ? dead_key_name(cps[0]) : character_name(cps[0]);
            if (!result.dead) event.character = result.text;
        } else {
            char name[16];
            std::snprintf(name, sizeof name, "0x%02lx", static_cast<unsigned long>(vk));
            event.keysym_name = name;
            event.character = result.text;
        }
    }

    void update_key_state(DWORD vk, bool press, bool repeat) {
        auto& entry = keys_[vk];
        entry = static_cast<BYTE>(press ? (entry | 0x80) : (entry & ~0x80));
        if (press && !repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) entry ^= 1;
        auto merge = [this](int both, int left, int right) {
            keys_[static_cast<std::size_t>(both)] = static_cast<BYTE>(
                (keys_[static_cast<std::size_t>(left)] | keys_[static_cast<std::size_t>(right)]) & 0x80);
        };
        merge(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        merge(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        merge(VK_MENU, VK_LMENU, VK_RMENU);
    }

    void deliver() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            GlobalKeyEvent event = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                handler_(event);
            } catch (...) {
            }
            lock.lock();
        }
    }

    std::function<void(const GlobalKeyEvent&)> handler_;
    std::array<BYTE, 256> keys_{};  // hook thread only
    std::bitset<512> down_;         // hook thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::starting;
    DWORD hook_thread_id_ = 0;
    DWORD hook_error_ = 0;
    bool stopping_ = false;
    std::deque<GlobalKeyEvent> queue_;
    std::thread delivery_;
    std::thread hook_thread_;
};

}  // namespace

KeyboardSynth& keyboard_synth() {
    // Never destroyed: a sender thread may still type while static objects are torn down.
    static WindowsSynth* const instance = new WindowsSynth;
    return *instance;
}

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

std::unique_ptr<GlobalKeyListener> start_global_key_listener(
    std::function<void(const GlobalKeyEvent&)> handler) {
    return std::make_unique<HookListener>(std::move(handler));
}

}  // namespace trelvik::platform

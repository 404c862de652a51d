#pragma once

// Keys as the user or another program types them, named as X11 names them ("y", "Control_L",
// "less", "Return", "F12"): on Linux through XTest on a display connection of their own, on Windows
// through SendInput without this program's marker. A listener must take them for the user's.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on
#endif

namespace trelvik::test {

class UserKeys {
public:
#ifdef _WIN32
    using Key = WORD;

    UserKeys() = default;
    ~UserKeys() {
        for (Key key : held_)
            send(key, false);
    }
    Key code(const char* keysym) const {
        const std::string name = keysym;
        if (name == "Control_L") return VK_LCONTROL;
        if (name == "Shift_L") return VK_LSHIFT;
        if (name == "Alt_L") return VK_LMENU;
        if (name == "Return") return VK_RETURN;
        if (name == "space") return VK_SPACE;
        if (name.size() > 1 && name[0] == 'F') return static_cast<Key>(VK_F1 + std::stoi(name.substr(1)) - 1);
        if (name == "less") return LOBYTE(VkKeyScanW(L'<'));
        if (name == "comma") return VK_OEM_COMMA;
        if (name.size() == 1) return LOBYTE(VkKeyScanW(static_cast<WCHAR>(name[0])));
        throw std::invalid_argument("no key for " + name);
    }
#else
    using Key = KeyCode;

    UserKeys() : display_(XOpenDisplay(nullptr)) {
        if (!display_) throw std::runtime_error("no X display");
    }
    ~UserKeys() {
        for (Key key : held_)
            send(key, false);
        XCloseDisplay(display_);
    }
    Key code(const char* keysym) const { return XKeysymToKeycode(display_, XStringToKeysym(keysym)); }
    Display* display() const { return display_; }
#endif
    UserKeys(const UserKeys&) = delete;
    UserKeys& operator=(const UserKeys&) = delete;

    void press(Key key) {
        send(key, true);
        held_.push_back(key);
    }
    void release(Key key) {
        send(key, false);
        held_.erase(std::remove(held_.begin(), held_.end(), key), held_.end());
    }
    // Presses the keys in order and releases them in reverse, as the user types a combination.
    void type(std::initializer_list<const char*> keysyms) {
        for (const char* keysym : keysyms)
            press(code(keysym));
        for (auto keysym = std::rbegin(keysyms); keysym != std::rend(keysyms); ++keysym)
            release(code(*keysym));
    }

private:
#ifdef _WIN32
    static void send(Key key, bool down) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
    }
#else
    void send(Key key, bool down) {
        XTestFakeKeyEvent(display_, key, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    Display* display_;
#endif
    std::vector<Key> held_;
};

}  // namespace trelvik::test

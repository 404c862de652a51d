#pragma once

// The test display as a user (and, where a test needs one, a window manager) sees it and acts on it:
// windows by title, focus, clicks, keys, the tray host's panel.

#include <optional>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status, ...) must not reach headers included after this one.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace trelvik::test {

// Looks at the test display and acts on it as a user (and, where a test needs one, as a window
// manager) would.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool open() const { return display_ != nullptr; }

    std::string title(Window window);

    std::string instance_name(Window window);

    std::optional<XWindowAttributes> attributes(Window window);

    bool viewable(Window window);

    std::vector<Window> children(Window window);

    // Without a window manager the program's windows are the root's children.
    std::optional<Window> top_level(const std::string& wanted);

    // Every viewable top-level window of that title, lowest first.
    std::vector<Window> top_levels(const std::string& wanted);

    // A program's windows on the screen (by instance name), its tiny helper windows left out.
    std::vector<Window> shown_windows(const std::string& instance);

    // Menus and other windows without a frame that the window manager would not touch.
    std::vector<Window> viewable_popups(const std::string& instance);

    // Windows of a program (by instance name; any, when empty) docked into the tray host's panel.
    std::vector<Window> docked_icons(Window tray_panel, const std::string& instance);

    std::optional<Window> tray_panel();

    bool tray_host_running();

    Window focus();

    struct Box {
        int x, y, width, height;
    };
    Box box(Window window);

    void click(Window window, int x, int y, unsigned button = Button1);

    // The key that gives the keysym, with Shift when the keysym sits on the key's shifted level.
    bool press_key(KeySym keysym);

    // Brings the window above the others, as clicking its frame would with a window manager.
    void raise(Window window);

    // What the window manager's close button sends.
    void ask_to_close(Window window);

    // Requests to the window manager (ICCCM's WM_CHANGE_STATE among them) reach the root's listeners.
    void watch_window_manager_requests();

    bool iconify_requested(Window window);

    // What a window manager does for that request: take the window off the screen and mark it iconic.
    void iconify(Window window);

    unsigned long pixel(Window window, int x, int y);

    // The X server's clock, as another program's event would carry it.
    Time server_time();

    // What another program's copy does: its window owns the clipboard from the server's time now.
    // True when the server agreed.
    bool take_clipboard();

private:
    Atom atom(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }
    // A window of the desktop's own, never shown, made on first use.
    Window own_window();

    Display* display_ = nullptr;
    Window root_ = 0;
    Window own_window_ = 0;
    bool iconify_seen_ = false;
};

}  // namespace trelvik::test

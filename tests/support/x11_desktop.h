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
    Desktop() {
        // Windows of the program come and go; asking about a gone one must not end the test.
        static const bool handler_set =
            (XInitThreads(), XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }), true);
        (void)handler_set;
        display_ = XOpenDisplay(nullptr);
        if (display_) root_ = DefaultRootWindow(display_);
    }
    ~Desktop() {
        if (display_) XCloseDisplay(display_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool open() const { return display_ != nullptr; }

    std::string title(Window window) {
        std::string result;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"),
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            result.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
            return result;
        }
        char* name = nullptr;
        if (XFetchName(display_, window, &name) && name) {
            result = name;
            XFree(name);
        }
        return result;
    }

    std::string instance_name(Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display_, window, &hint)) return "";
        std::string result = hint.res_name ? hint.res_name : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return result;
    }

    std::optional<XWindowAttributes> attributes(Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
        return attributes;
    }

    bool viewable(Window window) {
        auto a = attributes(window);
        return a && a->map_state == IsViewable;
    }

    std::vector<Window> children(Window window) {
        Window root, parent, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (XQueryTree(display_, window, &root, &parent, &list, &count) && list) {
            result.assign(list, list + count);
            XFree(list);
        }
        return result;
    }

    // Without a window manager the program's windows are the root's children.
    std::optional<Window> top_level(const std::string& wanted) {
        for (Window window : children(root_)) {
            if (viewable(window) && title(window) == wanted) return window;
        }
        return std::nullopt;
    }

    // Every viewable top-level window of that title, lowest first.
    std::vector<Window> top_levels(const std::string& wanted) {
        std::vector<Window> result;
        for (Window window : children(root_)) {
            if (viewable(window) && title(window) == wanted) result.push_back(window);
        }
        return result;
    }

    // A program's windows on the screen (by instance name), its tiny helper windows left out.
    std::vector<Window> shown_windows(const std::string& instance) {
        std::vector<Window> result;
        for (Window window : children(root_)) {
            auto a = attributes(window);
            if (a && a->map_state == IsViewable && !a->override_redirect && a->width >= 50 && a->height >= 50 &&
                instance_name(window) == instance)
                result.push_back(window);
        }
        return result;
    }

    // Menus and other windows without a frame that the window manager would not touch.
    std::vector<Window> viewable_popups(const std::string& instance) {
        std::vector<Window> result;
        for (Window window : children(root_)) {
            auto a = attributes(window);
            if (a && a->map_state == IsViewable && a->override_redirect && instance_name(window) == instance)
                result.push_back(window);
        }
        return result;
    }

    // Windows of a program (by instance name; any, when empty) docked into the tray host's panel.
    std::vector<Window> docked_icons(Window tray_panel, const std::string& instance) {
        std::vector<Window> found, pending = children(tray_panel);
        while (!pending.empty()) {
            Window window = pending.back();
            pending.pop_back();
            if ((instance.empty() || instance_name(window) == instance) && viewable(window))
                found.push_back(window);
            for (Window child : children(window))
                pending.push_back(child);
        }
        return found;
    }

    std::optional<Window> tray_panel() {
        for (Window window : children(root_)) {
            XClassHint hint{};
            if (!XGetClassHint(display_, window, &hint)) continue;
            const bool panel = hint.res_class && std::string(hint.res_class) == "trayer" && hint.res_name &&
                               std::string(hint.res_name) == "panel";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (panel) return window;
        }
        return std::nullopt;
    }

    bool tray_host_running() {
        return XGetSelectionOwner(display_,
                                  atom("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_)))) != 0;
    }

    Window focus() {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        return window;
    }

    struct Box {
        int x, y, width, height;
    };
    Box box(Window window) {
        auto a = attributes(window);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
        return {x, y, a ? a->width : 0, a ? a->height : 0};
    }

    void click(Window window, int x, int y, unsigned button = Button1) {
        const Box at = box(window);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x + x, at.y + y, CurrentTime);
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XSync(display_, False);
    }

    // The key that gives the keysym, with Shift when the keysym sits on the key's shifted level.
    bool press_key(KeySym keysym) {
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (!code) return false;
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        XSync(display_, False);
        return true;
    }

    // Brings the window above the others, as clicking its frame would with a window manager.
    void raise(Window window) {
        XRaiseWindow(display_, window);
        XSync(display_, False);
    }

    // What the window manager's close button sends.
    void ask_to_close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XSync(display_, False);
    }

    // Requests to the window manager (ICCCM's WM_CHANGE_STATE among them) reach the root's listeners.
    void watch_window_manager_requests() {
        XSelectInput(display_, root_, StructureNotifyMask);
        XSync(display_, False);
    }

    bool iconify_requested(Window window) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.window == window &&
                event.xclient.message_type == atom("WM_CHANGE_STATE") &&
                event.xclient.data.l[0] == IconicState)
                iconify_seen_ = true;
        }
        return iconify_seen_;
    }

    // What a window manager does for that request: take the window off the screen and mark it iconic.
    void iconify(Window window) {
        const long state[2] = {IconicState, 0};
        XChangeProperty(display_, window, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        XUnmapWindow(display_, window);
        XSync(display_, False);
    }

    unsigned long pixel(Window window, int x, int y) {
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

private:
    Atom atom(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }

    Display* display_ = nullptr;
    Window root_ = 0;
    bool iconify_seen_ = false;
};

}  // namespace trelvik::test

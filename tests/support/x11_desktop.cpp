#include "support/x11_desktop.h"

namespace trelvik::test {

Desktop::Desktop() {
    // Windows of the program come and go; asking about a gone one must not end the test.
    static const bool handler_set =
        (XInitThreads(), XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }), true);
    (void)handler_set;
    display_ = XOpenDisplay(nullptr);
    if (display_) root_ = DefaultRootWindow(display_);
}

Desktop::~Desktop() {
    if (!display_) return;
    if (own_window_) XDestroyWindow(display_, own_window_);
    XCloseDisplay(display_);
}

std::string Desktop::title(Window window) {
    std::string result;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type,
                           &format, &count, &after, &data) == Success &&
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

std::string Desktop::instance_name(Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return "";
    std::string result = hint.res_name ? hint.res_name : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return result;
}

std::optional<XWindowAttributes> Desktop::attributes(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    return attributes;
}

bool Desktop::viewable(Window window) {
    auto a = attributes(window);
    return a && a->map_state == IsViewable;
}

std::vector<Window> Desktop::children(Window window) {
    Window root, parent, *list = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display_, window, &root, &parent, &list, &count) && list) {
        result.assign(list, list + count);
        XFree(list);
    }
    return result;
}

std::optional<Window> Desktop::top_level(const std::string& wanted) {
    for (Window window : children(root_)) {
        if (viewable(window) && title(window) == wanted) return window;
    }
    return std::nullopt;
}

std::vector<Window> Desktop::top_levels(const std::string& wanted) {
    std::vector<Window> result;
    for (Window window : children(root_)) {
        if (viewable(window) && title(window) == wanted) result.push_back(window);
    }
    return result;
}

std::vector<Window> Desktop::shown_windows(const std::string& instance) {
    std::vector<Window> result;
    for (Window window : children(root_)) {
        auto a = attributes(window);
        if (a && a->map_state == IsViewable && !a->override_redirect && a->width >= 50 && a->height >= 50 &&
            instance_name(window) == instance)
            result.push_back(window);
    }
    return result;
}

std::vector<Window> Desktop::viewable_popups(const std::string& instance) {
    std::vector<Window> result;
    for (Window window : children(root_)) {
        auto a = attributes(window);
        if (a && a->map_state == IsViewable && a->override_redirect && instance_name(window) == instance)
            result.push_back(window);
    }
    return result;
}

std::vector<Window> Desktop::docked_icons(Window tray_panel, const std::string& instance) {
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

std::optional<Window> Desktop::tray_panel() {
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

bool Desktop::tray_host_running() {
    return XGetSelectionOwner(display_,
                              atom("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_)))) != 0;
}

Window Desktop::focus() {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    return window;
}

Desktop::Box Desktop::box(Window window) {
    auto a = attributes(window);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
    return {x, y, a ? a->width : 0, a ? a->height : 0};
}

void Desktop::click(Window window, int x, int y, unsigned button) {
    const Box at = box(window);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x + x, at.y + y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
}

bool Desktop::press_key(KeySym keysym) {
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

void Desktop::raise(Window window) {
    XRaiseWindow(display_, window);
    XSync(display_, False);
}

void Desktop::ask_to_close(Window window) {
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

void Desktop::watch_window_manager_requests() {
    XSelectInput(display_, root_, StructureNotifyMask);
    XSync(display_, False);
}

bool Desktop::iconify_requested(Window window) {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.window == window &&
            event.xclient.message_type == atom("WM_CHANGE_STATE") && event.xclient.data.l[0] == IconicState)
            iconify_seen_ = true;
    }
    return iconify_seen_;
}

void Desktop::iconify(Window window) {
    const long state[2] = {IconicState, 0};
    XChangeProperty(display_, window, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XUnmapWindow(display_, window);
    XSync(display_, False);
}

unsigned long Desktop::pixel(Window window, int x, int y) {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
}

Window Desktop::own_window() {
    if (!own_window_) {
        own_window_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, own_window_, PropertyChangeMask);
    }
    return own_window_;
}

Time Desktop::server_time() {
    // A property change is answered with an event that carries the server's time.
    const Window window = own_window();
    const Atom stamp = atom("TRELVIK_TEST_TIME");
    XChangeProperty(display_, window, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event;
    struct Match {
        Window window;
        Atom property;
    } match{window, stamp};
    XIfEvent(
        display_, &event,
        [](Display*, XEvent* candidate, XPointer wanted) {
            const auto* m = reinterpret_cast<const Match*>(wanted);
            return candidate->type == PropertyNotify && candidate->xproperty.window == m->window &&
                           candidate->xproperty.atom == m->property
                       ? True
                       : False;
        },
        reinterpret_cast<XPointer>(&match));
    return event.xproperty.time;
}

bool Desktop::take_clipboard() {
    const Atom clipboard = atom("CLIPBOARD");
    XSetSelectionOwner(display_, clipboard, own_window(), CurrentTime);
    return XGetSelectionOwner(display_, clipboard) == own_window_;
}

}  // namespace trelvik::test

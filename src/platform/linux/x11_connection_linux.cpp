#include "platform/linux/x11_connection_linux.h"

#include "platform/error.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
// clang-format on

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace trelvik::platform {
namespace {

// Xlib's default handlers end the whole process on any protocol error and on a lost server.
// Errors on our own connections are noted for the caller instead; other connections in the
// process keep the handlers that were there before.
struct XHandlers {
    std::mutex mutex;
    std::map<Display*, int> last_error;  // our connections
    XErrorHandler previous_error = nullptr;
    XIOErrorHandler previous_io_error = nullptr;
};

XHandlers& x_handlers() {
    // Never destroyed: Xlib may call the handlers while static objects are torn down.
    static XHandlers* const instance = new XHandlers;
    return *instance;
}

int on_x_error(Display* display, XErrorEvent* event) {
    XHandlers& h = x_handlers();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(h.mutex);
        auto ours = h.last_error.find(display);
        if (ours != h.last_error.end()) {
            ours->second = event->error_code;
            return 0;
        }
        previous = h.previous_error;
    }
    return previous ? previous(display, event) : 0;
}

int on_x_io_error(Display* display) {
    XHandlers& h = x_handlers();
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(h.mutex);
        // Returning hands over to the connection's exit handler, which for ours does not exit.
        if (h.last_error.contains(display)) return 0;
        previous = h.previous_io_error;
    }
    return previous ? previous(display) : 0;
}

void install_x_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XErrorHandler previous_error = XSetErrorHandler(on_x_error);
        XIOErrorHandler previous_io_error = XSetIOErrorHandler(on_x_io_error);
        XHandlers& h = x_handlers();
        std::lock_guard lock(h.mutex);
        h.previous_error = previous_error;
        h.previous_io_error = previous_io_error;
    });
}

}  // namespace

std::string display_name() {
    const char* name = std::getenv("DISPLAY");
    return name && *name ? name : "(nicht gesetzt)";
}

XConnection::XConnection() {
    install_x_handlers();
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw Error("Keine Verbindung zum X-Server " + display_name());
    {
        XHandlers& h = x_handlers();
        std::lock_guard lock(h.mutex);
        h.last_error[display_] = 0;
    }
    XSetIOErrorExitHandler(display_, &XConnection::on_lost, this);
}

XConnection::~XConnection() {
    if (!lost_) XSync(display_, False);
    {
        XHandlers& h = x_handlers();
        std::lock_guard lock(h.mutex);
        h.last_error.erase(display_);
    }
    // Closing a connection whose server went away blocks for ever inside Xlib.
    if (!lost_) XCloseDisplay(display_);
}

int XConnection::take_error() {
    XHandlers& h = x_handlers();
    std::lock_guard lock(h.mutex);
    return std::exchange(h.last_error[display_], 0);
}

void XConnection::watch_keymap() {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display_, &opcode, &event, &error, &major, &minor)) {
        throw Error("Der X-Server " + display_name() + " hat keine XKB-Erweiterung");
    }
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
}

void XConnection::refresh_keymap() {
    while (!lost_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

void XConnection::on_lost(Display*, void* self) {
    static_cast<XConnection*>(self)->lost_ = true;
}

}  // namespace trelvik::platform

#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>

namespace trelvik::platform {

// The display the connections go to, as the user's messages name it.
std::string display_name();

// One connection to the X server, used by one thread at a time. Protocol errors and a lost server
// are noted for the connection's owner instead of ending the process, as Xlib's own handlers do.
class XConnection {
public:
    // Throws trelvik::Error when the server cannot be reached.
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }
    bool lost() const { return lost_; }

    // The code of the last X error since the previous call, 0 for none; meaningful after XSync.
    int take_error();

    // Without this, Xlib keeps using the keyboard map it read first, even after a layout change.
    void watch_keymap();

    // Reading the pending events is what lets Xlib take in a changed keyboard map.
    void refresh_keymap();

private:
    static void on_lost(Display*, void* self);

    Display* display_ = nullptr;
    std::atomic<bool> lost_{false};
};

}  // namespace trelvik::platform

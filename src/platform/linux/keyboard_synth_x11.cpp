#include "platform/keyboard_synth.h"

#include "platform/error.h"
#include "platform/linux/keys_x11.h"
#include "platform/linux/x11_connection_linux.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
// clang-format on

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace trelvik::platform {
namespace {

using namespace keys;

struct Stroke {
    KeyCode code;
    bool with_shift;
};

// Prefers the key that gives the keysym in the active layout group, at base level or with Shift.
Stroke find_stroke(Display* display, const std::string& key) {
    const KeySym keysym = keysym_for_key(key);
    XkbStateRec state{};
    const int group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    for (int level = 0; level < 2; ++level) {
        for (int code = min_code; code <= max_code; ++code) {
            if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), group, level) == keysym) {
                return {static_cast<KeyCode>(code), level == 1};
            }
        }
    }
    // Only in another group: the key itself is what a game's key binding looks at.
    if (KeyCode code = XKeysymToKeycode(display, keysym)) return {code, false};
    throw Error("Die Taste \"" + key + "\" gibt es in der aktuellen Tastaturbelegung nicht");
}

constexpr const char* kConnectionLost = "Die Verbindung zum X-Server ist abgerissen";

class X11Synth final : public KeyboardSynth {
public:
    void combo(const std::vector<std::string>& keys) override {
        std::lock_guard lock(mutex_);
        XConnection& connection = connect();
        Display* display = connection.get();
        connection.refresh_keymap();
        // Every key is looked up before the first is pressed, so that a bad one types nothing.
        std::vector<Stroke> strokes;
        try {
            for (const std::string& key : keys)
                strokes.push_back(find_stroke(display, key));
        } catch (const Error&) {
            // A lost server makes every key look unknown.
            if (connection.lost()) throw Error(kConnectionLost);
            throw;
        }
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        for (const Stroke& stroke : strokes) {
            if (stroke.with_shift) XTestFakeKeyEvent(display, shift, True, CurrentTime);
            XTestFakeKeyEvent(display, stroke.code, True, CurrentTime);
        }
        for (auto stroke = strokes.rbegin(); stroke != strokes.rend(); ++stroke) {
            XTestFakeKeyEvent(display, stroke->code, False, CurrentTime);
            if (stroke->with_shift) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        }
        XSync(display, False);
        if (connection.lost()) throw Error(kConnectionLost);
        if (int code = connection.take_error()) {
            throw Error("Der X-Server hat die Tastendrücke abgelehnt (X-Fehler " + std::to_string(code) +
                        ")");
        }
    }

private:
    // Opened on first use and again after a lost server, so that a later attempt can succeed.
    XConnection& connect() {
        if (connection_ && !connection_->lost()) return *connection_;
        connection_.reset();
        auto connection = std::make_unique<XConnection>();
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(connection->get(), &event, &error, &major, &minor)) {
            throw Error("Der X-Server " + display_name() + " kann keine Tastendrücke erzeugen (XTEST fehlt)");
        }
        connection->watch_keymap();
        // Published before the first key goes out, so the listeners never see one of ours unnamed.
        Display* display = connection->get();
        own_id_base = XAllocID(display) & XRecordIdBaseMask(display);
        connection_ = std::move(connection);
        return *connection_;
    }

    std::mutex mutex_;
    std::unique_ptr<XConnection> connection_;
};

}  // namespace

KeyboardSynth& keyboard_synth() {
    // Never destroyed: a sender thread may still type while static objects are torn down.
    static X11Synth* const instance = new X11Synth;
    return *instance;
}

}  // namespace trelvik::platform

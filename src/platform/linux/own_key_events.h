#pragma once

#include <optional>

namespace trelvik::platform {

// Picks the keys this process typed out of a RECORD stream that holds the XTEST FakeInput requests
// of every client beside the key events. The server carries out such a request at once, so the key
// event it makes is the very next thing recorded; an event that follows anything else is somebody
// else's. Releasing a key that is not down makes no event: the next event, whatever it is, ends
// the wait, so a stale request never swallows a later key of the user's.
class OwnKeyEvents {
public:
    // A recorded FakeInput request; ours when our typing connection sent it.
    void request(bool ours, unsigned keycode, bool press) {
        if (ours) {
            pending_ = Key{keycode, press};
        } else {
            pending_.reset();
        }
    }

    // A recorded key event; true when our last request made it.
    bool is_own(unsigned keycode, bool press) {
        const bool own = pending_ && pending_->keycode == keycode && pending_->press == press;
        pending_.reset();
        return own;
    }

private:
    struct Key {
        unsigned keycode;
        bool press;
    };
    std::optional<Key> pending_;
};

}  // namespace trelvik::platform

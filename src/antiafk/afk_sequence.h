#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard_synth.h"

namespace trelvik {

class HandOverMimeData;

// "y" opens the game's chat, Ctrl+V pastes the text from the clipboard, Enter sends it.
inline const std::string AFK_CHAT_KEY = "y";
inline const std::vector<std::string> AFK_PASTE_KEYS = {"ctrl", "v"};
inline const std::string AFK_SEND_KEY = "enter";

// One Anti-AFK send on the UI thread's event loop, never sleeping on it: the text on the clipboard,
// the chat key, a pause for the chat to open, the paste, and the send key only once the text has
// been handed to the window that pasted it. Many windows (GTK, Tk, Qt) ask the clipboard's owner
// for the text only after the paste key and go on handling keys while they wait: an earlier send
// key would reach them before the text.
class AfkSequence {
public:
    static constexpr std::chrono::milliseconds CHAT_OPENS{100};
    // A window that asks for nothing (one that read a clipboard manager's copy) gets the send key
    // after this at the latest.
    static constexpr std::chrono::milliseconds HAND_OVER_BOUND{500};
    // The answer to the window's request leaves on the next pass of the event loop; the send key
    // goes out on another display connection and must not overtake it.
    static constexpr std::chrono::milliseconds AFTER_HAND_OVER{50};

    // Told once per start: with no reason after the send key went out, with the reason when a step
    // failed and nothing more was typed.
    using Done = std::function<void(const std::string* failure)>;

    explicit AfkSequence(platform::KeyboardSynth& keyboard);
    ~AfkSequence();
    AfkSequence(const AfkSequence&) = delete;
    AfkSequence& operator=(const AfkSequence&) = delete;

    bool running() const { return step_ != Step::Idle; }

    // Starts a send; ignored while one runs. A failure on the way (a clipboard that did not take
    // the text, a key that could not be typed) is told to `done` at once.
    void start(const std::string& text, Done done);

private:
    enum class Step { Idle, ChatOpening, WaitingForHandOver, Sending };

    void paste();
    void handed_over();
    void send();
    // Types one gesture; a key that cannot be typed ends the send with its reason.
    bool type(const std::vector<std::string>& keys);
    void fail(const std::string& reason);
    bool clipboard_holds_our_text() const;
    void finish(const std::string* failure);

    platform::KeyboardSynth& keyboard_;
    Step step_ = Step::Idle;
    QTimer timer_;
    QPointer<HandOverMimeData> offered_;
    Done done_;
};

}  // namespace trelvik

#include "antiafk/afk_sequence.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <exception>
#include <utility>

#include "antiafk/hand_over_mime_data.h"

namespace trelvik {

AfkSequence::AfkSequence(platform::KeyboardSynth& keyboard) : keyboard_(keyboard) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        switch (step_) {
            case Step::ChatOpening:
                paste();
                break;
            case Step::WaitingForHandOver:
            case Step::Sending:
                send();
                break;
            case Step::Idle:
                break;
        }
    });
}

AfkSequence::~AfkSequence() {
    if (offered_) offered_->watch({});
}

void AfkSequence::start(const std::string& text, Done done) {
    if (running()) return;
    done_ = std::move(done);
    step_ = Step::ChatOpening;
    // The clipboard owns the data from here on and deletes it when another program takes over.
    offered_ = new HandOverMimeData(QString::fromStdString(text));
    QGuiApplication::clipboard()->setMimeData(offered_);
    // Pasting whatever the clipboard held instead (the user's own text) into a chat is worse
    // than sending nothing.
    if (!clipboard_holds_our_text()) return fail("Zwischenablage nicht gesetzt");
    if (!type({AFK_CHAT_KEY})) return;
    timer_.start(CHAT_OPENS);
}

void AfkSequence::paste() {
    if (!clipboard_holds_our_text()) {
        return fail("Ein anderes Programm hat die Zwischenablage vor dem Einfügen übernommen");
    }
    if (!type(AFK_PASTE_KEYS)) return;
    // Only requests after the paste count: a clipboard manager fetches the text as soon as it is set.
    step_ = Step::WaitingForHandOver;
    offered_->watch([this] { handed_over(); });
    timer_.start(HAND_OVER_BOUND);
}

void AfkSequence::handed_over() {
    if (step_ != Step::WaitingForHandOver) return;
    step_ = Step::Sending;
    timer_.start(AFTER_HAND_OVER);
}

void AfkSequence::send() {
    if (type({AFK_SEND_KEY})) finish(nullptr);
}

bool AfkSequence::type(const std::vector<std::string>& keys) {
    try {
        keyboard_.combo(keys);
        return true;
    } catch (const std::exception& e) {
        fail(e.what());
        return false;
    }
}

void AfkSequence::fail(const std::string& reason) {
    finish(&reason);
}

bool AfkSequence::clipboard_holds_our_text() const {
    // On X11 mimeData() asks the server who owns the selection: a set that the server refused
    // (another program's later timestamp) shows here, though Qt keeps the data.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return offered_ && clipboard->ownsClipboard() && clipboard->mimeData() == offered_.data();
}

void AfkSequence::finish(const std::string* failure) {
    timer_.stop();
    if (offered_) offered_->watch({});
    step_ = Step::Idle;
    // Taken first: the caller may start the next send from its report.
    if (Done done = std::exchange(done_, nullptr)) done(failure);
}

}  // namespace trelvik

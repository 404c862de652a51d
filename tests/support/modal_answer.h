#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace trelvik::test {

// Runs `answer` on the first modal dialog that opens: the code under test blocks in the dialog's
// own event loop, so the answer has to come from a timer.
inline void when_dialog_opens(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(20);
}

}  // namespace trelvik::test

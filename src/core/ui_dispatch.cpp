#include "core/ui_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <string>
#include <thread>

#include "core/logger.h"

namespace trelvik {

void post_to_ui(std::function<void()> task) {
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

void post_to_ui(QObject* receiver, std::function<void()> task) {
    post_to_ui([receiver = QPointer<QObject>(receiver), task = std::move(task)] {
        if (receiver) task();
    });
}

void run_in_background(std::function<void()> work) {
    std::thread([work = std::move(work)] {
        // An exception leaving a thread would end the process.
        try {
            work();
        } catch (const std::exception& e) {
            create_logger(std::string("[FEHLER] Hintergrundaufgabe abgebrochen: ") + e.what());
        } catch (...) {
            create_logger("[FEHLER] Hintergrundaufgabe abgebrochen");
        }
    }).detach();
}

}  // namespace trelvik

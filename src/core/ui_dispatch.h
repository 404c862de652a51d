#pragma once

#include <functional>

class QObject;

namespace trelvik {

// Hands a task to the UI thread: queued on the application object, run by its event loop. Other
// threads use this and never touch a widget themselves. Without an application, tasks are dropped.
void post_to_ui(std::function<void()> task);

// The same for a task meant for receiver, a QObject of the UI thread: dropped when receiver is gone
// by the time it would run.
void post_to_ui(QObject* receiver, std::function<void()> task);

// Runs work on a detached thread of its own, which never keeps the process alive; work hands what
// it produces to the UI thread with post_to_ui. A failure that escapes work is logged. Throws
// std::system_error when no thread can be started.
void run_in_background(std::function<void()> work);

}  // namespace trelvik

#pragma once

#include <functional>

namespace trelvik {

// Hands a task to the UI thread. Other threads use this and never touch a widget themselves.
// Before the UI has installed its dispatcher, tasks are dropped.
void post_to_ui(std::function<void()> task);

// Installed once by the UI at start.
void set_ui_dispatcher(std::function<void(std::function<void()>)> dispatcher);

// Runs work on a detached thread of its own, which never keeps the process alive; work hands what
// it produces to the UI thread with post_to_ui. A failure that escapes work is logged. Throws
// std::system_error when no thread can be started.
void run_in_background(std::function<void()> work);

// How many threads of run_in_background have not finished their work yet.
int background_tasks_running();

}  // namespace trelvik

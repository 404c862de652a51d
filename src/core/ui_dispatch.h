#pragma once

#include <functional>

namespace trelvik {

// Hands a task to the UI thread. Other threads use this and never touch a widget themselves.
// Before the UI has installed its dispatcher, tasks are dropped.
void post_to_ui(std::function<void()> task);

// Installed once by the UI at start.
void set_ui_dispatcher(std::function<void(std::function<void()>)> dispatcher);

}  // namespace trelvik

#pragma once

class QApplication;

namespace trelvik {

// Name, icon, the hand-over of tasks to the UI thread, and German texts of Qt's own dialogs (buttons of
// message boxes and file choosers).
void prepare_application(QApplication& app);

// The hand-over alone: post_to_ui queues its tasks on the application object.
void install_ui_dispatcher(QApplication& app);

}  // namespace trelvik

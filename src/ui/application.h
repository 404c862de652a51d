#pragma once

class QApplication;

namespace trelvik {

// Name, icon, the hand-over of tasks to the UI thread, and German texts of Qt's own dialogs (buttons of
// message boxes and file choosers).
void prepare_application(QApplication& app);

}  // namespace trelvik

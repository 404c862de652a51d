#include "ui/interim_window.h"

#include <QApplication>
#include <QWidget>

#include "core/constants.h"

namespace trelvik {

int run_main_window(const Json& /*startup_config*/) {
    QWidget window;
    window.setWindowTitle(SCRIPT_NAME);
    window.resize(450, 245);
    window.show();
    return QApplication::exec();
}

}  // namespace trelvik

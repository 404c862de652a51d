#pragma once

#include <QFont>

class QApplication;

namespace trelvik {

// The program's dark look with dark-blue buttons; set once, holds for every window made afterwards.
void apply_dark_theme(QApplication& app);

// "Quicksand" where installed, else the system's sans-serif, at the given point size.
QFont ui_font(int point_size, bool bold = false);

}  // namespace trelvik

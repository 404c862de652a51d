#pragma once

#include <QFont>
#include <QIcon>

class QApplication;

namespace trelvik {

// The program's dark look with dark-blue buttons; set once, holds for every window made afterwards.
void apply_dark_theme(QApplication& app);

// "Quicksand" where installed, else the system's sans-serif. Sizes are in pixels, so the window's
// fixed 450 x 245 holds its texts on every screen.
QFont ui_font(int pixel_size, bool bold = false);

// The program's icon from logo.ico, decoded once: every window and the tray icon share the one set
// of pictures (all its sizes take about 0.3 MB). Null when the file cannot be read.
QIcon logo_icon();

}  // namespace trelvik

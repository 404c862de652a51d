#pragma once

// For the code that uses Qt (the dialogs, the windows); core stays free of Qt.

#include <QString>

#include <string>

namespace trelvik {

// The program keeps its texts as UTF-8 std::string; Qt wants QString.
inline QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace trelvik

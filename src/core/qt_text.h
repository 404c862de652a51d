#pragma once

// For the layers above core that use Qt (the dialogs, the windows); core itself stays free of Qt.

#include <QString>

#include <string>

namespace trelvik {

// The program keeps its texts as UTF-8 std::string; Qt wants QString.
inline QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace trelvik

#include "antiafk/hand_over_mime_data.h"

namespace trelvik {

QVariant HandOverMimeData::retrieveData(const QString& mime_type, QMetaType type) const {
    // A copy: the watcher may stop watching while it is told.
    if (mime_type.startsWith(QLatin1String("text/"))) {
        if (const auto asked = asked_) asked();
    }
    return QMimeData::retrieveData(mime_type, type);
}

}  // namespace trelvik

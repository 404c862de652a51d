#pragma once

#include <QMimeData>
#include <QString>

#include <functional>
#include <utility>

namespace trelvik {

// The clipboard's text, telling when another window asks for it. Qt hands a clipboard text over
// lazily, through retrieveData, at the moment another program asks (X11: a selection request;
// Windows: the data object's GetData): a portable sign that a paste has taken the text.
class HandOverMimeData final : public QMimeData {
public:
    explicit HandOverMimeData(const QString& text) { setText(text); }

    // From now on, every request for the text calls `asked` (on the UI thread, before the answer
    // has gone out); an empty function stops watching.
    void watch(std::function<void()> asked) { asked_ = std::move(asked); }

protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override;

private:
    std::function<void()> asked_;
};

}  // namespace trelvik

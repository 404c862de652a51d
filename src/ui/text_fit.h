#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QLabel;

namespace trelvik {

// How a text that is wider than its room is made to fit.
enum class FitMode {
    Shrink,     // drawn smaller, its lines as given
    Wrap,       // drawn smaller; where that is not enough, broken at blanks into lines of similar width
    ElideName,  // the text after a kept prefix loses its middle to "…" and shows whole as the tooltip
};

// Texts are never drawn smaller than this; what is still too wide then loses its middle.
inline constexpr int kSmallestFontPixels = 10;

struct FittedText {
    QString text;
    int pixel_size = 0;
    QString tooltip;  // what was shortened, whole; empty when nothing was
    int width = 0;    // of the widest line as fitted
};

// The pixels a centred line needs: its advance, and room for glyphs that reach past it at its ends.
int needed_width(const QFontMetrics& metrics, const QString& line);

// `line` broken at blanks into as few lines as `room` allows, each about as wide as the others, so
// that no word is left alone at the end. Unbroken when it fits or has a single word.
QStringList balanced_lines(const QFontMetrics& metrics, const QString& line, int room);

// `text` (lines separated by "\n") fitted into `room` pixels, starting from `font`'s pixel size.
// `kept` is the length of the prefix that ElideName leaves whole.
FittedText fit_text(const QFont& font, const QString& text, int room, FitMode mode, qsizetype kept = 0);

// Keeps a label's text inside the width that its panel's layout gives it, also when the panel is
// resized. The label's own width no longer widens the panel. Fitting measures the text, so it runs
// only for a new text or a new room.
class LabelFit : public QObject {
public:
    LabelFit(QLabel* label, QWidget* panel);

    void set_text(const QString& text, FitMode mode = FitMode::Shrink, qsizetype kept = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int room() const;
    int own_width() const;
    void refit();

    QLabel* label_;
    QWidget* panel_;
    QFont font_;  // as the label was built; fitting starts from its size every time
    QString text_;
    FitMode mode_ = FitMode::Shrink;
    qsizetype kept_ = 0;
    int fitted_room_ = -1;
};

}  // namespace trelvik

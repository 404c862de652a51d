#include "ui/text_fit.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace trelvik {
namespace {

int widest(const QFontMetrics& metrics, const QStringList& lines) {
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, needed_width(metrics, line));
    return width;
}

// Fills each line as far as `width` allows. A word wider than that stands on a line of its own.
QStringList greedy_lines(const QFontMetrics& metrics, const QStringList& words, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && needed_width(metrics, longer) > width) {
            lines << line;
            line = word;
        } else {
            line = std::move(longer);
        }
    }
    lines << line;
    return lines;
}

QString elided_middle(const QFontMetrics& metrics, const QString& text, int room) {
    // elidedText measures advances only; ink past the ends may need a pixel more.
    for (int width = room; width > 0; --width) {
        QString elided = metrics.elidedText(text, Qt::ElideMiddle, width);
        if (needed_width(metrics, elided) <= room) return elided;
    }
    return QString();
}

QFont at_size(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

int pixel_size_of(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

}  // namespace

int needed_width(const QFontMetrics& metrics, const QString& line) {
    // Blanks at the line's end count: Qt sizes a label with them.
    const int advance = metrics.horizontalAdvance(line);
    if (line.isEmpty()) return advance;
    // Glyphs may reach past the advance at either end (an "A" in some fonts); a centred line needs
    // as much room on the other side.
    const int overhang =
        std::max({0, -metrics.leftBearing(line.front()), -metrics.rightBearing(line.back())});
    return advance + 2 * overhang;
}

QStringList balanced_lines(const QFontMetrics& metrics, const QString& line, int room) {
    if (needed_width(metrics, line) <= room) return {line};
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.size() < 2) return {line};
    const QStringList filled = greedy_lines(metrics, words, room);
    // The narrowest width that still takes no more lines than filling up to the room does.
    int too_narrow = 0;
    int enough = room;
    while (enough - too_narrow > 1) {
        const int width = too_narrow + (enough - too_narrow) / 2;
        const QStringList lines = greedy_lines(metrics, words, width);
        if (lines.size() <= filled.size() && widest(metrics, lines) <= width) {
            enough = width;
        } else {
            too_narrow = width;
        }
    }
    QStringList lines = greedy_lines(metrics, words, enough);
    // Where even that leaves a word alone at the end, the word before it joins it if there is room.
    if (lines.size() >= 2 && !lines.last().contains(' ')) {
        QString& before = lines[lines.size() - 2];
        const qsizetype blank = before.lastIndexOf(' ');
        const QString joined = before.mid(blank + 1) + ' ' + lines.last();
        if (blank > 0 && needed_width(metrics, joined) <= room) {
            before.truncate(blank);
            lines.last() = joined;
        }
    }
    return lines;
}

FittedText fit_text(const QFont& font, const QString& text, int room, FitMode mode, qsizetype kept) {
    const int largest = pixel_size_of(font);
    if (mode == FitMode::ElideName) {
        const QFontMetrics metrics(font);
        const int whole = needed_width(metrics, text);
        if (whole <= room) return {text, largest, {}, whole};
        const QString prefix = text.left(kept);
        const QString name = text.mid(kept);
        const QString shortened = prefix + elided_middle(metrics, name, room - needed_width(metrics, prefix));
        return {shortened, largest, name, needed_width(metrics, shortened)};
    }
    // Smaller first: the panel is a few lines high, and a broken line takes one more of them.
    QStringList lines = text.split('\n');
    const int smallest = std::min(largest, kSmallestFontPixels);
    for (int pixels = largest; pixels >= smallest; --pixels) {
        const QFontMetrics metrics(at_size(font, pixels));
        const int width = widest(metrics, lines);
        if (width <= room) return {text, pixels, {}, width};
    }
    const QFontMetrics metrics(at_size(font, smallest));
    if (mode == FitMode::Wrap) {
        QStringList wrapped;
        for (const QString& paragraph : lines)
            wrapped << balanced_lines(metrics, paragraph, room);
        lines = wrapped;
        const int width = widest(metrics, lines);
        if (width <= room) return {lines.join('\n'), smallest, {}, width};
    }
    // Too wide even at the smallest size: what does not fit loses its middle.
    for (QString& line : lines) {
        if (needed_width(metrics, line) > room) line = elided_middle(metrics, line, room);
    }
    return {lines.join('\n'), smallest, text, widest(metrics, lines)};
}

LabelFit::LabelFit(QLabel* label, QWidget* panel)
    : QObject(label), label_(label), panel_(panel), font_(label->font()) {
    // The layout then gives the label the width its (fitted) text needs, at most the panel's.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    text_ = label->text();
    panel->installEventFilter(this);
}

void LabelFit::set_text(const QString& text, FitMode mode, qsizetype kept) {
    if (text == text_ && mode == mode_ && kept == kept_ && room() == fitted_room_) return;
    text_ = text;
    mode_ = mode;
    kept_ = kept;
    refit();
}

bool LabelFit::eventFilter(QObject* watched, QEvent* event) {
    const bool new_room = event->type() == QEvent::Resize || event->type() == QEvent::Show;
    if (watched == panel_ && new_room && room() != fitted_room_) refit();
    return false;
}

int LabelFit::room() const {
    // A panel not yet shown has not been laid out: its width says nothing yet.
    if (!panel_->isVisible()) return -1;
    QRect inside = panel_->contentsRect();
    if (const QLayout* layout = panel_->layout()) inside = inside.marginsRemoved(layout->contentsMargins());
    return std::max(0, inside.width() - own_width());
}

// The label's own frame, margins and padding (style sheets set them as its contents margins), and the
// margin it keeps inside those.
int LabelFit::own_width() const {
    return label_->width() - label_->contentsRect().width() + 2 * label_->margin();
}

void LabelFit::refit() {
    fitted_room_ = room();
    // Unfitted until the panel has a width.
    const FittedText fitted =
        fitted_room_ < 0 ? FittedText{text_, 0, {}} : fit_text(font_, text_, fitted_room_, mode_, kept_);
    const QFont font = fitted.pixel_size > 0 ? at_size(font_, fitted.pixel_size) : font_;
    if (label_->font() != font) label_->setFont(font);
    if (label_->text() != fitted.text) label_->setText(fitted.text);
    if (label_->toolTip() != fitted.tooltip) label_->setToolTip(fitted.tooltip);
    // Qt makes a label as wide as its text's advance; ink reaching past it (the bearing of an "A" in
    // some fonts) would be cut at the label's edges. Never wider than the room it was fitted to, so
    // that the panel's width stays its own.
    label_->setMinimumWidth(fitted.width > 0 ? fitted.width + own_width() : 0);
}

}  // namespace trelvik

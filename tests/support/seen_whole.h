#pragma once

// Whether a widget's text is seen whole on the screen, measured with the font it is drawn in.

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <string>

namespace trelvik::test {

inline std::string text_of(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           "," + std::to_string(r.y());
}

// The lines of the label as it draws them, broken where it wraps its text itself.
inline QStringList drawn_lines(const QLabel& label) {
    if (!label.wordWrap()) return label.text().split('\n');
    QStringList lines;
    for (const QString& paragraph : label.text().split('\n')) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// What of `lines`, drawn in `room` of `widget` with `alignment` as Qt draws them, is cut; empty when
// nothing is: every line inside the room with its accents and descenders, the room neither cut off
// nor covered by the widgets around it, and no font below 10 px.
inline std::string text_cut_off(const QWidget& widget, const QStringList& lines, const QRect& room,
                                Qt::Alignment alignment) {
    const QString text = lines.join('\n');
    if (text.isEmpty()) return "";
    const QFontMetrics metrics = widget.fontMetrics();
    const QRect block = metrics.boundingRect(room, static_cast<int>(alignment), text);
    std::string cut;
    if (!room.contains(block)) cut += "the lines need " + text_of(block) + " in " + text_of(room) + "; ";
    const int line_height = block.height() / static_cast<int>(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Qt places a line by its advance without the blanks at its end, which it does not draw.
        QString drawn = lines[i];
        while (drawn.endsWith(' '))
            drawn.chop(1);
        const int advance = metrics.horizontalAdvance(drawn);
        int left = room.left();
        if (alignment & Qt::AlignHCenter) left += (room.width() - advance) / 2;
        if (alignment & Qt::AlignRight) left = room.right() + 1 - advance;
        const QRect ink = metrics.tightBoundingRect(drawn).translated(
            left, block.top() + i * line_height + metrics.ascent());
        if (advance > room.width() || (!ink.isEmpty() && !room.contains(ink)))
            cut += "\"" + lines[i].toStdString() + "\" leaves the room: " + text_of(ink) + " in " +
                   text_of(room) + "; ";
    }
    if (!(QRegion(room) - widget.visibleRegion()).isEmpty()) cut += "the widgets around cut it off; ";
    if (widget.font().pixelSize() < 10) cut += "drawn below 10 px; ";
    return cut;
}

inline std::string cut_off(const QLabel& label) {
    QApplication::processEvents();
    return text_cut_off(label, drawn_lines(label), label.contentsRect(), label.alignment());
}

inline std::string cut_off(const QPushButton& button) {
    QApplication::processEvents();
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return text_cut_off(button, {button.text()}, room, Qt::AlignCenter);
}

}  // namespace trelvik::test

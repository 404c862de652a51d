#include "ui/theme.h"

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

#include "core/app_paths.h"

namespace trelvik {

void apply_dark_theme(QApplication& app) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QColor window("#242424"), frame("#2B2B2B"), text("#DCE4EE"), button("#1F6AA5");
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor("#1D1E1E"));
    palette.setColor(QPalette::AlternateBase, frame);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, button);
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::ToolTipBase, frame);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor("#8A8A8A"));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#6B6B6B"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#6B6B6B"));
    app.setPalette(palette);
    app.setStyleSheet(
        "QPushButton { background-color: #1F6AA5; color: #DCE4EE; border: none; border-radius: 6px;"
        " padding: 5px 10px; }"
        "QPushButton:hover { background-color: #144870; }"
        "QPushButton:disabled { background-color: #3A3A3A; color: #8A8A8A; }"
        "QFrame#panel { background-color: #2B2B2B; border-radius: 6px; }"
        "QProgressBar { background-color: #4A4D50; border: none; border-radius: 4px; max-height: 8px; }"
        "QLineEdit { background-color: #343638; color: #DCE4EE; border: 2px solid #565B5E;"
        " border-radius: 6px; padding: 3px; }"
        "QTextEdit, QPlainTextEdit { background-color: #1D1E1E; color: #DCE4EE; border-radius: 6px; }");
}

QFont ui_font(int pixel_size, bool bold) {
    static const QString family = QFontDatabase::hasFamily("Quicksand")
                                      ? QString("Quicksand")
                                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

QIcon logo_icon() {
    // Never destroyed: pixmaps must not outlive the application object at exit.
    static const QIcon* cached = nullptr;
    if (cached) return *cached;
    QIcon icon(QString::fromStdString(path_to_utf8(resource_path("logo.ico"))));
    // A file that cannot be read now is tried again next time.
    if (icon.availableSizes().isEmpty()) return QIcon();
    cached = new QIcon(icon);
    return *cached;
}

}  // namespace trelvik

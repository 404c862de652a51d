#include "ui/theme.h"

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>

#include "core/app_paths.h"

namespace trelvik {

// The toolkit's dark appearance with its "dark-blue" colours. Colours that a window gives itself
// (menu bar, banner, bar and speed colours) are set on those widgets and win over these.
void apply_dark_theme(QApplication& app) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QColor window("#1A1A1A"), text("#D6D6D6"), button("#1F538D"), button_text("#DCE4EE");
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor("#343638"));
    palette.setColor(QPalette::AlternateBase, QColor("#292929"));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, button_text);
    palette.setColor(QPalette::Highlight, button);
    palette.setColor(QPalette::HighlightedText, button_text);
    palette.setColor(QPalette::ToolTipBase, QColor("#333333"));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor("#9E9E9E"));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#999999"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#999999"));
    app.setPalette(palette);
    app.setFont(ui_font(13));
    app.setStyleSheet(
        "QMainWindow, QDialog { background-color: #1A1A1A; }"
        "QLabel { color: #D6D6D6; }"
        "QPushButton { background-color: #1F538D; color: #DCE4EE; border: none; border-radius: 6px;"
        " padding: 5px 6px; }"
        "QPushButton:hover { background-color: #14375E; }"
        "QPushButton:disabled { color: #999999; }"
        "QFrame#frame, QFrame#main_frame { background-color: #212121; border-radius: 6px; }"
        "QFrame#panel, QFrame#status_frame, QFrame#afk_frame {"
        " background-color: #292929; border-radius: 6px; }"
        "QProgressBar { background-color: #4A4D50; border: none; border-radius: 4px; max-height: 8px; }"
        "QProgressBar::chunk { background-color: #1F538D; border-radius: 4px; }"
        "QLineEdit { background-color: #343638; color: #D6D6D6; border: 2px solid #565B5E;"
        " border-radius: 6px; padding: 3px; }"
        "QTextEdit, QPlainTextEdit { background-color: #333333; color: #D6D6D6; border: none;"
        " border-radius: 6px; }"
        "QScrollBar:vertical { background: transparent; width: 14px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 14px; margin: 2px; }"
        "QScrollBar::handle { background-color: #696969; border-radius: 5px; min-height: 20px; min-width: "
        "20px; }"
        "QScrollBar::handle:hover { background-color: #878787; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QMenu { background-color: #333333; color: #D6D6D6; border-radius: 6px; padding: 2px; }"
        "QMenu::item { padding: 4px 12px; border-radius: 4px; }"
        "QMenu::item:selected { background-color: #474747; }");
}

namespace {

// A family that Qt draws as named, not one it only maps to another (Wine's "MS Shell Dlg").
bool drawn_as_named(const QString& family) {
    return QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0;
}

// Quicksand where installed, else the system's font. Where that is not installed under its name
// (under Wine), Qt would draw the text with the symbol font below, whose blanks are a whole em wide,
// or with whatever it finds, at worst a formula font with a line height the fixed-size window has
// no room for: a common sans-serif family instead.
QString text_family() {
    if (QFontDatabase::hasFamily("Quicksand")) return "Quicksand";
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (drawn_as_named(system)) return system;
    for (const char* family :
         {"Segoe UI", "Tahoma", "Arial", "DejaVu Sans", "Liberation Sans", "Noto Sans"}) {
        if (drawn_as_named(family)) return family;
    }
    return system;
}

QStringList ui_font_families() {
    QStringList families{text_family()};
    // The marks of the status texts come from Windows' emoji font, not from whatever Qt's fallback
    // finds first: a colour bitmap font there draws nothing, and with it the whole line; and Qt's
    // GDI engine builds such a font (Noto Color Emoji) from outline metrics it never gets, which
    // now and then ends the program. Without Segoe UI Emoji the Windows build's own outline font
    // draws the marks before the fallback gets that far; the Linux build has no such font.
    // Systems without a named font ignore the name.
    families << QStringLiteral("Segoe UI Emoji");
    const int symbols = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/TrelvikSymbole.ttf"));
    if (symbols >= 0) families << QFontDatabase::applicationFontFamilies(symbols);
    return families;
}

}  // namespace

QFont ui_font(int pixel_size, bool bold) {
    static const QStringList families = ui_font_families();
    QFont font(families.first());
    font.setFamilies(families);
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

QIcon logo_icon() {
    // Never destroyed: pixmaps must not outlive the application object at exit.
    static const QIcon* cached = nullptr;
    if (cached) return *cached;
    // Title bars, the taskbar and the tray show at most 64 pixels (32 at twice the scale); the
    // file's 256-pixel picture would hold most of the icon's memory for nothing.
    constexpr int kLargestShown = 64;
    QIcon icon;
    QImageReader reader(QString::fromStdString(path_to_utf8(resource_path("logo.ico"))));
    do {
        const QImage picture = reader.read();
        if (!picture.isNull() && picture.width() <= kLargestShown)
            icon.addPixmap(QPixmap::fromImage(picture));
    } while (reader.jumpToNextImage());
    // A file that cannot be read now is tried again next time.
    if (icon.availableSizes().isEmpty()) return QIcon();
    cached = new QIcon(icon);
    return *cached;
}

}  // namespace trelvik

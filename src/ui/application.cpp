#include "ui/application.h"

#include <QApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include "core/constants.h"
#include "ui/theme.h"

namespace trelvik {

void prepare_application(QApplication& app) {
    QApplication::setApplicationName(SCRIPT_NAME);
    QApplication::setApplicationVersion(SCRIPT_VERSION);
    // Closing the main window sends the program to the background; only the quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    limit_picture_decoding();
    QApplication::setWindowIcon(logo_icon());

    // Every text of the program is German, whatever the system's language.
    install_qt_translation(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool install_qt_translation(QApplication& app, const QString& folder) {
    auto* translator = new QTranslator(&app);
    for (const char* catalog : {"qt", "qtbase"}) {
        if (translator->load(QLocale(QLocale::German, QLocale::Germany), catalog, "_", folder)) {
            QApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}

void limit_picture_decoding() {
    QImageReader::setAllocationLimit(64);
}

}  // namespace trelvik

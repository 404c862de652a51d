#include "ui/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <filesystem>

#include "support/test_home.h"

namespace trelvik {
namespace {

namespace fs = std::filesystem;

// Qt's own button texts, as a file chooser or message box shows them.
QString cancel_text() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// The layouts Qt's German texts come in: the system's (qtbase_de.qm, and on Debian qt_de.qm naming
// the module catalogs), and windeployqt's, one catalog qt_de.qm in translations/ beside the program.
class QtTranslation : public test::TestHome {
protected:
    void TearDown() override {
        remove_translations();
        TestHome::TearDown();
    }
    static void remove_translations() {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

TEST_F(QtTranslation, LoadsTheSystemsAndTheDeployedLayout) {
    const fs::path system = QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    ASSERT_TRUE(fs::exists(system / "qtbase_de.qm")) << "needs qt6-translations-l10n";
    const fs::path deployed = home / "translations";
    fs::create_directories(deployed);
    fs::copy_file(system / "qtbase_de.qm", deployed / "qt_de.qm");

    for (const fs::path& folder : {system, deployed}) {
        SCOPED_TRACE(folder.string());
        ASSERT_TRUE(install_qt_translation(*qApp, QString::fromStdString(folder.string())));
        EXPECT_EQ(cancel_text(), "Abbrechen");
        remove_translations();
    }
    EXPECT_FALSE(install_qt_translation(*qApp, QString::fromStdString(home.string())));
    EXPECT_EQ(cancel_text(), "Cancel");
}

// Pictures are decoded on worker threads as soon as the first window asks for them: the cap on
// their memory has to hold from the program's start.
TEST_F(QtTranslation, ProgramStartCapsPictureDecoding) {
    QImageReader::setAllocationLimit(0);
    const bool quit_on_last = QApplication::quitOnLastWindowClosed();
    prepare_application(*qApp);
    EXPECT_EQ(QImageReader::allocationLimit(), 64);
    QApplication::setQuitOnLastWindowClosed(quit_on_last);
}

}  // namespace
}  // namespace trelvik

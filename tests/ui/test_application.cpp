#include "ui/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include <QObject>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ui_dispatch.h"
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

// Tasks from any thread run on the UI thread, in the order they were handed over; one meant for an
// object that is gone by then does not run.
TEST(UiDispatch, TasksRunOnTheUiThreadInOrderAndOnlyWhileTheirReceiverLives) {
    std::vector<std::string> ran;
    bool on_ui_thread = true;
    auto receiver = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    std::thread worker([&, receiver = receiver.get(), gone = gone.get()] {
        for (const char* name : {"erste", "zweite"})
            post_to_ui([&, name] {
                on_ui_thread = on_ui_thread && QThread::currentThread() == qApp->thread();
                ran.push_back(name);
            });
        post_to_ui(gone, [&] { ran.push_back("verworfen"); });
        post_to_ui(receiver, [&] { ran.push_back("empfangen"); });
    });
    worker.join();
    gone.reset();
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"erste", "zweite", "empfangen"}));
    EXPECT_TRUE(on_ui_thread);
}

}  // namespace
}  // namespace trelvik

// The real Qt dialogs under the test display, answered the way a user would.
#include "ui/qt_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

#include "support/modal_answer.h"

namespace trelvik {
namespace {

using test::when_dialog_opens;

TEST(QtPrompts, FolderChooserReturnsTheChosenFolderOrNothing) {
    QtPrompts prompts;
    const auto start = std::filesystem::temp_directory_path() / "trelvik-tests";
    auto folder = start / "Spiele Ordner";
    std::filesystem::create_directories(folder);

    std::string seen_title;
    std::filesystem::path opened_in;
    when_dialog_opens([&](QWidget* dialog) {
        seen_title = dialog->windowTitle().toStdString();
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        opened_in = chooser->directory().absolutePath().toStdString();
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Typing would race the path completer; the dialog reads the field when Return is pressed.
        name->setText(QString::fromStdString(folder.string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    auto chosen = prompts.choose_folder("Steam Ordner auswählen", start);
    EXPECT_EQ(seen_title, "Steam Ordner auswählen");
    EXPECT_EQ(opened_in, start);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::filesystem::path(*chosen), folder);

    when_dialog_opens([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(prompts.choose_folder("Euro Truck Simulator Ordner auswählen", start), std::nullopt);
}

TEST(QtPrompts, ErrorBoxShowsTitleAndTextWithoutAnyWindow) {
    QtPrompts prompts;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    when_dialog_opens([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    prompts.show_error("Fehler", "Kein Steam-Ordner ausgewählt!");
    EXPECT_EQ(title, "Fehler");
    EXPECT_EQ(text, "Kein Steam-Ordner ausgewählt!");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

}  // namespace
}  // namespace trelvik

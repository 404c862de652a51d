#include "ui/qt_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace trelvik {

std::optional<std::string> QtPrompts::choose_folder(const std::string& title) {
    QString folder = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title), QString(),
                                                       QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

void QtPrompts::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

void QtPrompts::show_info(const std::string& title, const std::string& text) {
    QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace trelvik

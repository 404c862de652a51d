#include "ui/qt_prompts.h"

#include "core/app_paths.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace trelvik {

std::optional<std::string> QtPrompts::choose_folder(const std::string& title) {
    QString folder = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title), QString(),
                                                       QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return shown_path(path_from_utf8(folder.toStdString()));
}

std::optional<std::string> QtPrompts::choose_save_file(const std::string& title,
                                                       const std::string& initial_name,
                                                       const std::string& default_suffix,
                                                       const std::string& filter) {
    // An instance rather than getSaveFileName: only an instance adds the default suffix.
    QFileDialog dialog(nullptr, QString::fromStdString(title), QString::fromStdString(initial_name),
                       QString::fromStdString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(default_suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return shown_path(path_from_utf8(dialog.selectedFiles().front().toStdString()));
}

void QtPrompts::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

void QtPrompts::show_info(const std::string& title, const std::string& text) {
    QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace trelvik

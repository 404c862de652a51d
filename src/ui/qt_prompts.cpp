#include "ui/qt_prompts.h"

#include "core/app_paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QString>

namespace trelvik {
namespace {

// A dialog given a bare name starts in the working folder, for a program started from Explorer its
// own folder, while Windows' dialog shows another: the user's documents, else the desktop, else home.
QString save_folder() {
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

}  // namespace

std::optional<std::string> QtPrompts::choose_folder(const std::string& title,
                                                    const std::filesystem::path& start_folder) {
    QString folder = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title),
                                                       QString::fromStdString(path_to_utf8(start_folder)),
                                                       QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return shown_path(path_from_utf8(folder.toStdString()));
}

std::optional<std::string> QtPrompts::choose_save_file(const std::string& title,
                                                       const std::string& initial_name,
                                                       const std::string& default_suffix,
                                                       const std::string& filter) {
    // An instance rather than getSaveFileName: only an instance adds the default suffix.
    QFileDialog dialog(nullptr, QString::fromStdString(title),
                       QDir(save_folder()).filePath(QString::fromStdString(initial_name)),
                       QString::fromStdString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(default_suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // The file is saved where the dialog showed it, never relative to the working folder.
    QString file = dialog.selectedFiles().front();
    if (QFileInfo(file).isRelative()) file = dialog.directory().filePath(file);
    return shown_path(path_from_utf8(file.toStdString()));
}

void QtPrompts::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

void QtPrompts::show_info(const std::string& title, const std::string& text) {
    QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace trelvik

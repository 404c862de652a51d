#pragma once

class QApplication;
class QString;

namespace trelvik {

// Name, icon, the cap on decoded pictures, and German texts of Qt's own dialogs (buttons of
// message boxes and file choosers).
void prepare_application(QApplication& app);

// Installs Qt's German texts from the folder; false when it holds none. windeployqt ships them as
// one catalog, qt_de.qm; Linux distributions ship qtbase_de.qm, and qt_de.qm as a list of catalogs.
bool install_qt_translation(QApplication& app, const QString& folder);

// Caps the memory of every decoded picture (64 MB): a small file from the web can declare a huge
// picture. Qt keeps one limit for the whole process.
void limit_picture_decoding();

}  // namespace trelvik

#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <string>

#include "core/config.h"
#include "core/prompts.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace trelvik {

// Edits the Steam, ETS2 and ATS folders of the configuration; they take effect at the next start.
class SettingsDialog : public QDialog {
public:
    // The prompts must outlive the dialog; the main window's do.
    SettingsDialog(QWidget* main_window, Prompts& prompts);

    void browse_path(const std::string& key);
    // Writes every entry, touched or not, into config_data, saves it and closes.
    void apply();

    // The configuration as read when the dialog was built.
    Json config_data;
    std::map<std::string, QLineEdit*> path_entries;
    std::map<std::string, QPushButton*> browse_buttons;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> make_browse(const std::string& key);

    Prompts& prompts_;
};

// Build the dialog, show it application-modal and return at once; it deletes itself on close.
SettingsDialog* open_settings_dialog(QWidget* main_window, Prompts& prompts);

}  // namespace trelvik

#include "ui/settings_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <array>

#include "core/app_paths.h"
#include "core/numfmt.h"
#include "core/run_context.h"
#include "core/start_folder.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace trelvik {
namespace {

struct PathRow {
    const char* key;
    const char* label;
    GameFolder folder;
};

constexpr std::array<PathRow, 3> kRows{{
    {"steam_path", "Steam Pfad:", GameFolder::steam},
    {"ets2_path", "ETS2 Pfad:", GameFolder::ets2},
    {"ats_path", "ATS Pfad:", GameFolder::ats},
}};

// Rows 0 and 1 stay empty; the paths start on row 2.
constexpr int kFirstRow = 2;

// Files of earlier versions may hold a folder with "/" on Windows; the entry shows it as the system
// writes it, and Save stores it so.
std::string entry_text(const Json& config, const std::string& key) {
    auto value = config.find(key);
    if (value == config.end()) return "";
    if (!value->is_string()) return value_text(*value);
    return shown_path(path_from_utf8(value->get<std::string>()));
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* main_window, Prompts& prompts)
    : QDialog(main_window), prompts_(prompts) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Einstellungen");
    setFixedSize(760, 180);
    // A missing icon file leaves the window without one.
    setWindowIcon(logo_icon());
    setWindowModality(Qt::ApplicationModal);

    config_data = get_config();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);

    int row = kFirstRow;
    for (const PathRow& path_row : kRows) {
        auto* label = new QLabel(path_row.label, this);
        label->setContentsMargins(0, 5, 0, 5);
        grid->addWidget(label, row, 0, Qt::AlignLeft);

        auto* entry = new QLineEdit(q(entry_text(config_data, path_row.key)), this);
        entry->setStyleSheet("margin: 0px 5px;");
        grid->addWidget(entry, row, 1, 1, 2);
        path_entries[path_row.key] = entry;

        auto* browse = new QPushButton("Durchsuchen", this);
        browse->setStyleSheet("margin: 0px 5px;");
        grid->addWidget(browse, row, 3, Qt::AlignCenter);
        connect(browse, &QPushButton::clicked, this, make_browse(path_row.key));
        browse_buttons[path_row.key] = browse;
        ++row;
    }

    auto* buttons = new QWidget(this);
    auto* button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 10, 0, 10);
    button_row->setSpacing(0);
    save_button = new QPushButton("Speichern", buttons);
    cancel_button = new QPushButton("Abbrechen", buttons);
    save_button->setStyleSheet("margin: 0px 10px;");
    cancel_button->setStyleSheet("margin: 0px 10px;");
    button_row->addWidget(save_button);
    button_row->addWidget(cancel_button);
    grid->addWidget(buttons, row, 0, 1, 4, Qt::AlignCenter);
    // The rows sit at the top; spare height stays below them.
    grid->setRowStretch(row + 1, 1);

    connect(save_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { close(); });

    // Only clicks press the buttons: a focused "Durchsuchen" would open its chooser again on Space.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::NoFocus);
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    // Not QDialog's: Escape would close the dialog unsaved and Return in any path entry would click
    // the first button, the Steam row's "Durchsuchen".
    QWidget::keyPressEvent(event);
}

std::function<void()> SettingsDialog::make_browse(const std::string& key) {
    return [this, key] { browse_path(key); };
}

void SettingsDialog::browse_path(const std::string& key) {
    const auto row = std::find_if(kRows.begin(), kRows.end(), [&](const PathRow& r) { return r.key == key; });
    if (row == kRows.end()) return;
    // The chooser opens where the row's folder is, or where the Steam row's entry points.
    const auto start = chooser_start_folder(row->folder, path_entries.at(key)->text().toStdString(),
                                            path_entries.at("steam_path")->text().toStdString(),
                                            RunContext::current().home());
    if (auto folder = prompts_.choose_folder("", start)) path_entries.at(key)->setText(q(*folder));
}

void SettingsDialog::apply() {
    for (const PathRow& path_row : kRows)
        config_data[path_row.key] = path_entries.at(path_row.key)->text().toStdString();
    save_config(config_data);
    close();
}

SettingsDialog* open_settings_dialog(QWidget* main_window, Prompts& prompts) {
    auto* dialog = new SettingsDialog(main_window, prompts);
    dialog->show();
    return dialog;
}

}  // namespace trelvik

#pragma once

#include <QDialog>

#include <string>

#include "core/config.h"

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace trelvik {

// Edits the Anti-AFK text, interval and hotkey; the hotkey is captured from a key press.
class AFKDialog : public QDialog {
public:
    AFKDialog(QWidget* parent, const std::string& text, double interval);
    ~AFKDialog() override;

    void start_listening();
    // One key press during a capture: its X11 keysym name and X11 state bits.
    void on_key_press(const std::string& keysym, unsigned state);
    void apply();

    std::string afk_text;
    double afk_interval;
    std::string afk_hotkey;
    Json config;
    bool listening = false;
    QLineEdit* text_entry = nullptr;
    QLineEdit* interval_entry = nullptr;
    QPushButton* hotkey_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void stop_listening();
    void show_on_hotkey_button(const QString& text);
};

// The interval as typed: a whole decimal number with optional sign and blanks around it, else 5.
long long parse_interval(const std::string& text);

// The configuration's `afk_interval` in minutes, fractions kept: 1 when missing, 5 when it is not
// a finite number (a hand-edited file).
double read_afk_interval(const Json& config);

// The X11 keysym name and state bits of a Qt key event, on every platform.
std::pair<std::string, unsigned> x11_key_of(const QKeyEvent& event);

}  // namespace trelvik

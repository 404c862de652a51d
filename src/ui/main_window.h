#pragma once

#include <QMainWindow>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/prompts.h"
#include "ui/fleet_window.h"
#include "ui/status_view.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;

namespace trelvik {

class AntiAfk;
class CustomMenuBar;
class LabelFit;
class Presence;
class TelemetryManager;

// The program's main window, a view of the run: live status, Anti-AFK column, menu bar, the 100 ms
// update tick, and the program's one quit. Its widgets carry their names as object names.
class TelemetryUI : public QMainWindow {
public:
    // What the window shows and drives; all of it outlives the window.
    struct Context {
        Prompts& prompts;
        Presence& presence;
        AntiAfk& anti_afk;
        std::string steam_name;                 // after the Steam check
        std::function<void(int)> exit_process;  // default: ends the process at once
    };

    explicit TelemetryUI(Context context);

    void update_ui_loop();
    void toggle_dummy();
    void quit_app();
    void toggle_afk();
    void open_afk_dialog();
    // The update check announced a newer version.
    void add_update_banner();
    // Shows what a tick decided; the tick calls it only when that changed.
    void show_view(const StatusView& view);

    // The telemetry manager once it runs; until then the status reads disconnected.
    void set_telemetry_manager(TelemetryManager* manager) { telemetry_manager = manager; }
    // The dummy-data switch, for the telemetry start.
    bool dummy_enabled() const { return dummy_enabled_; }

    // Background mode: closing minimises, tells the user and puts an icon into the tray.
    void on_close();
    // with_toast: the toast is shown as the new icon's balloon (where the desktop has no service for it).
    void show_tray_icon(bool with_toast = false);
    void restore_from_tray();
    // A later start of the program asked for the window.
    void show_for_second_start();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_frames();
    void setup_menu_bar();
    void show_in_panel(QWidget* widget);
    void hide_from_panel(QWidget* widget);
    void apply_label_colours(QLabel* label, const std::string& text_colour, const std::string& background,
                             int margin_y);
    void run_tick();
    void push_presence();
    static void stop_tray_icon(QSystemTrayIcon* icon);

    Context context_;
    bool dummy_enabled_ = false;
    TelemetryManager* telemetry_manager = nullptr;
    QSystemTrayIcon* tray_icon = nullptr;
    bool quitting = false;  // a toast still on its way must not bring an icon back after the quit
    QTimer* after_id = nullptr;
    CustomMenuBar* menubar = nullptr;

    QFrame* main_frame = nullptr;
    QFrame* afk_frame = nullptr;
    QFrame* status_frame = nullptr;
    QVBoxLayout* status_layout = nullptr;
    QPushButton* log_button = nullptr;
    QPushButton* afk_button = nullptr;
    QPushButton* afk_toggle = nullptr;
    QLabel* afk_hotkey_label = nullptr;
    QLabel* running_label = nullptr;
    QLabel* eta_label = nullptr;
    QLabel* speed_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QFrame* userseparator = nullptr;
    QLabel* steam_label = nullptr;
    QLabel* update_banner = nullptr;
    QLabel* versions_label = nullptr;
    // Each label's text kept within its panel's width.
    LabelFit* running_fit = nullptr;
    LabelFit* eta_fit = nullptr;
    LabelFit* speed_fit = nullptr;
    LabelFit* steam_fit = nullptr;
    LabelFit* afk_hotkey_fit = nullptr;

    std::set<std::string> reported_tick_errors_;
    std::optional<ManagerSnapshot> shown_state_;
    std::optional<StatusView> shown_view_;
    std::string presence_state_;  // "Rang: …", read from the configuration once a second
    int ticks_to_rank_read_ = 0;
    std::string eta_text_colour_ = "#DCDCDC";
    std::string speed_text_colour_ = "#DCDCDC";
    BildCache bild_cache_;  // the fleet windows' pictures, kept for the run
};

}  // namespace trelvik

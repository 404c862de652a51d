#pragma once

#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/prompts.h"
#include "ui/fleet_window.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QVBoxLayout;

namespace trelvik {

namespace platform {
class GlobalKeyListener;
}
class CustomMenuBar;
class TelemetryManager;

// The program's main window: live status, Anti-AFK column, menu bar, the 100 ms update tick, and
// the program's one quit.
class TelemetryUI : public QMainWindow {
public:
    struct Seams {
        Prompts* prompts = nullptr;             // message boxes; default: Qt dialogs
        bool start_background_threads = true;   // telemetry start and hotkey listener
        std::function<void(int)> exit_process;  // default: ends the process at once
        std::function<double()> wall_clock;     // seconds; default: the system clock
    };

    explicit TelemetryUI(Json startup_config);
    TelemetryUI(Json startup_config, Seams seams);
    ~TelemetryUI() override;

    void setup_frames();
    void update_ui_loop();
    void start_telemetry();
    void toggle_dummy();
    void quit_app();
    void toggle_afk();
    void send_afk_if_needed();
    void open_afk_dialog();
    // Runs on a starter thread with the hotkey the window read at construction.
    void start_hotkey_listener(const std::string& hotkey);

    // Background mode: closing minimises, tells the user and puts an icon into the tray.
    void on_close();
    // with_toast: the toast is shown as the new icon's balloon (where the desktop has no service for it).
    void show_tray_icon(bool with_toast = false);
    void restore_from_tray();
    // A later start of the program asked for the window.
    void show_for_second_start();

    // For tests: a manager that the test drives itself.
    void set_telemetry_manager(TelemetryManager* manager) { telemetry_manager = manager; }

    Json config_data;
    std::optional<std::string> steam_path, ets2_path, ats_path;
    std::string steam_name, steam_id;
    std::string afk_text;
    double afk_interval = 1;  // minutes
    std::string afk_hotkey;
    bool afk_active = false;
    double last_afk_time = 0;
    std::atomic<bool> dummy_enabled{false};
    std::atomic<TelemetryManager*> telemetry_manager{nullptr};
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void steam_check();
    void add_update_banner();
    void show_in_panel(QWidget* widget);
    void hide_from_panel(QWidget* widget);
    void set_eta_text(const std::string& text);
    void apply_label_colours(QLabel* label, const std::string& text_colour, const std::string& background,
                             int margin_y);
    void run_tick();
    static void stop_tray_icon(QSystemTrayIcon* icon);

    Seams seams_;
    std::unique_ptr<Prompts> own_prompts_;
    std::unique_ptr<TelemetryManager> owned_manager_;
    std::thread telemetry_starter_;
    std::thread hotkey_starter_;
    std::unique_ptr<platform::GlobalKeyListener> listener;
    std::set<std::string> reported_tick_errors_;
    std::string eta_text_colour_ = "#DCDCDC";
    std::string speed_text_colour_ = "#DCDCDC";
    BildCache bild_cache_;  // the fleet windows' pictures, kept for the run
};

}  // namespace trelvik

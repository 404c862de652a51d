#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "antiafk/afk_dialog.h"
#include "antiafk/anti_afk.h"
#include "core/config.h"
#include "core/constants.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "presence/presence.h"
#include "telemetry/dummy_mode.h"
#include "telemetry/telemetry_manager.h"
#include "ui/fleet_window.h"
#include "ui/info_dialogs.h"
#include "ui/log_viewer.h"
#include "ui/menu_bar.h"
#include "ui/qt_text.h"
#include "ui/settings_dialog.h"
#include "ui/status_view.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

namespace trelvik {
namespace {

// Setting a style sheet re-polishes the widget even when the sheet is the same, which is most of a
// tick's cost; the tick runs 10 times a second with colours that rarely change.
void set_style_if_changed(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

void end_process_now(int code) {
    // Background threads (telemetry, uploads, listeners) are never joined.
    std::fflush(stdout);
    std::_Exit(code);
}

template <typename Widget, typename... Args>
Widget* named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TelemetryUI::TelemetryUI(Context context) : context_(std::move(context)) {
    if (!context_.exit_process) context_.exit_process = end_process_now;

    setWindowTitle(SCRIPT_NAME);
    setFixedSize(450, 245);
    setWindowIcon(logo_icon());
    apply_dark_theme(*qApp);

    setup_menu_bar();
    setup_frames();

    QPointer<TelemetryUI> self(this);
    context_.anti_afk.on_switch([self](bool active) {
        if (self) self->afk_toggle->setText(active ? "Anti-AFK deaktivieren" : "Anti-AFK aktivieren");
    });

    after_id = named<QTimer>("after_id", this);
    after_id->setSingleShot(true);
    connect(after_id, &QTimer::timeout, this, [this] { update_ui_loop(); });
    after_id->start(100);
}

void TelemetryUI::setup_menu_bar() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    menubar = new CustomMenuBar(this, "#1f1f1f");
    column->addWidget(menubar);
    menubar->add_menu("Telemetrie", {{"Telemetrie beenden", [this] { quit_app(); }}});
    menubar->add_menu("Fuhrpark", {{"Deine LKW", [this] { open_fuhrpark(this, bild_cache_); }}});
    menubar->add_menu("Hilfe", {{"Telemetrie testen", [this] { toggle_dummy(); }},
                                {"Pfade anpassen", [this] { open_settings_dialog(this, context_.prompts); }},
                                {"Versionshinweis", [this] { open_version_dialog(this); }},
                                {"Über", [this] { open_ueber_dialog(this); }}});
}

void TelemetryUI::setup_frames() {
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());

    main_frame = named<QFrame>("main_frame", centralWidget());
    // Each column keeps x 5, y 5 around it: 5 at the frame's edges, 5 + 5 between the two.
    main_frame->setContentsMargins(5, 5, 5, 5);
    auto* row = new QHBoxLayout(main_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    column->addWidget(main_frame, 1);

    status_frame = named<QFrame>("status_frame", main_frame);
    status_layout = new QVBoxLayout(status_frame);
    status_layout->setContentsMargins(4, 2, 4, 2);
    status_layout->setSpacing(0);
    status_layout->addStretch(1);
    row->addWidget(status_frame, 1);

    afk_frame = named<QFrame>("afk_frame", main_frame);
    auto* afk_column = new QVBoxLayout(afk_frame);
    afk_column->setContentsMargins(6, 0, 6, 0);
    afk_column->setSpacing(0);
    row->addWidget(afk_frame, 0);

    auto add_button = [&](const char* name, const char* text) {
        auto* button = named<QPushButton>(name, text, afk_frame);
        button->setStyleSheet("margin: 5px 0px;");
        afk_column->addWidget(button);
        return button;
    };
    log_button = add_button("log_button", "Log anzeigen");
    afk_button = add_button("afk_button", "Anti-AFK Einstellungen");
    afk_toggle = add_button("afk_toggle", "Anti-AFK aktivieren");
    connect(log_button, &QPushButton::clicked, this, [this] { show_log_window(this, context_.prompts); });
    connect(afk_button, &QPushButton::clicked, this, [this] { open_afk_dialog(); });
    connect(afk_toggle, &QPushButton::clicked, this, [this] { toggle_afk(); });
    afk_hotkey_label = named<QLabel>("afk_hotkey_label", afk_frame);
    afk_hotkey_label->setFont(ui_font(12));
    afk_hotkey_label->setAlignment(Qt::AlignCenter);
    afk_hotkey_label->setStyleSheet("margin: 5px 0px;");
    afk_column->addWidget(afk_hotkey_label);
    // As wide as the buttons make the column: a long hotkey must not squeeze the status panel.
    afk_hotkey_fit = new LabelFit(afk_hotkey_label, afk_frame);
    afk_hotkey_fit->set_text(q("Hotkey zum starten: \n" + text_or(get_config(), "afk_hotkey", "<")));
    afk_column->addStretch(1);

    running_label = named<QLabel>("running_label", "Status: Getrennt ❌", status_frame);
    running_label->setFont(ui_font(15));
    running_label->setAlignment(Qt::AlignCenter);
    running_label->setStyleSheet("margin: 2px 0px;");

    eta_label = named<QLabel>("eta_label", status_frame);
    eta_label->setFont(ui_font(13));
    eta_label->setAlignment(Qt::AlignCenter);
    eta_label->hide();

    speed_label = named<QLabel>("speed_label", "Geschwindigkeit: 0 km/h", status_frame);
    speed_label->setFont(ui_font(13));
    speed_label->setAlignment(Qt::AlignCenter);
    speed_label->hide();

    progress_bar = named<QProgressBar>("progress_bar", status_frame);
    progress_bar->setRange(0, 1000);
    progress_bar->setTextVisible(false);
    progress_bar->setFixedWidth(200);
    progress_bar->hide();

    userseparator = named<QFrame>("userseparator", status_frame);
    userseparator->setFixedHeight(4 + 2 * 5);
    userseparator->setStyleSheet("background-color: #1f1a1c; margin: 5px 0px;");

    steam_label = named<QLabel>("steam_label", status_frame);
    steam_label->setFont(ui_font(13));
    steam_label->setAlignment(Qt::AlignCenter);
    steam_label->setStyleSheet("margin: 5px 0px;");

    running_fit = new LabelFit(running_label, status_frame);
    eta_fit = new LabelFit(eta_label, status_frame);
    speed_fit = new LabelFit(speed_label, status_frame);
    steam_fit = new LabelFit(steam_label, status_frame);
    const QString signed_in = "Angemeldet als: ";
    steam_fit->set_text(signed_in + q(context_.steam_name), FitMode::ElideName, signed_in.size());

    for (QWidget* widget : {static_cast<QWidget*>(running_label), static_cast<QWidget*>(userseparator),
                            static_cast<QWidget*>(steam_label)}) {
        status_layout->insertWidget(status_layout->count() - 1, widget, 0, Qt::AlignHCenter);
    }
    userseparator->setMinimumWidth(10);
    status_layout->setAlignment(userseparator, Qt::Alignment());

    versions_label =
        named<QLabel>("versions_label", q(std::string("Version ") + SCRIPT_VERSION), centralWidget());
    versions_label->setFont(ui_font(11));
    versions_label->setAlignment(Qt::AlignCenter);
    versions_label->setStyleSheet("color: gray; margin: 5px 0px;");
    column->addWidget(versions_label);
}

void TelemetryUI::add_update_banner() {
    update_banner = named<QLabel>("update_banner", status_frame);
    update_banner->setFont(ui_font(15));
    update_banner->setAlignment(Qt::AlignCenter);
    update_banner->setStyleSheet("background-color: #EE2727; color: #E0D5D5; margin: 2px 0px;");
    // Room around the line inside the red box: the umlaut's dots reach above the font's ascent.
    update_banner->setMargin(2);
    (new LabelFit(update_banner, status_frame))->set_text("   UPDATE VERFÜGBAR  ");
    status_layout->insertWidget(status_layout->count() - 1, update_banner, 0, Qt::AlignHCenter);
    // A widget added to a window already on screen stays hidden until told.
    update_banner->show();
}

// Shown elements join the panel at the bottom; one already shown keeps its place.
void TelemetryUI::show_in_panel(QWidget* widget) {
    if (!widget->isHidden()) return;
    status_layout->removeWidget(widget);
    status_layout->insertWidget(status_layout->count() - 1, widget, 0, Qt::AlignHCenter);
    widget->show();
}

void TelemetryUI::hide_from_panel(QWidget* widget) {
    if (widget->isHidden()) return;
    widget->hide();
    status_layout->removeWidget(widget);
}

void TelemetryUI::apply_label_colours(QLabel* label, const std::string& text_colour,
                                      const std::string& background, int margin_y) {
    set_style_if_changed(label, q("color: " + text_colour + "; background-color: " + background +
                                  "; margin: " + std::to_string(margin_y) + "px 0px;"));
}

void TelemetryUI::update_ui_loop() {
    try {
        run_tick();
    } catch (const std::exception& e) {
        // Logged once per kind of failure; the status must not freeze because of one bad tick.
        if (reported_tick_errors_.insert(e.what()).second) {
            create_logger(std::string("[FEHLER] Fehler im Status-Update: ") + e.what());
        }
    }
    after_id->start(100);
}

void TelemetryUI::push_presence() {
    try {
        // The rank changes with a member check or a hand-edited file, not between two ticks.
        if (ticks_to_rank_read_-- <= 0) {
            presence_state_ = "Rang: " + value_text(get_config().value("rank", Json()));
            ticks_to_rank_read_ = 9;
        }
        context_.presence.rpc_update_safe(presence_state_, "Trelvik", "Mitglied: " + context_.steam_name,
                                          "logo-hell", "Trelvik Spedition");
    } catch (const std::exception& e) {
        // A broken connection stays broken (Discord is not asked again in this run); say so once.
        context_.presence.drop_client();
        create_logger(std::string("[WARNUNG] Discord-Update fehlgeschlagen: ") + e.what());
    }
}

void TelemetryUI::run_tick() {
    push_presence();

    // A tick that would show what is shown touches no widget.
    ManagerSnapshot state = snapshot_of(telemetry_manager);
    if (state != shown_state_) {
        StatusView view = compute_status_view(state);
        if (view != shown_view_) {
            show_view(view);
            shown_view_ = std::move(view);
        }
    }
    context_.anti_afk.tick(state.running);
    shown_state_ = std::move(state);
}

// The fits change a label only for a text they have not fitted yet.
void TelemetryUI::show_view(const StatusView& view) {
    running_fit->set_text(q(view.running_text));

    switch (view.mode) {
        case StatusView::Mode::Job:
            show_in_panel(progress_bar);
            set_style_if_changed(
                progress_bar,
                q("QProgressBar { margin: 10px 0px; } QProgressBar::chunk { background-color: " +
                  view.bar_colour + "; border-radius: 4px; }"));
            progress_bar->setValue(static_cast<int>(std::lround(view.bar_value * 1000)));
            eta_text_colour_ = "#DCDCDC";
            apply_label_colours(eta_label, eta_text_colour_, "transparent", 2);
            eta_label->setMargin(0);
            eta_fit->set_text(q(view.eta_text), FitMode::Wrap);
            show_in_panel(eta_label);
            speed_fit->set_text(q(view.speed_text));
            speed_text_colour_ = view.speed_colour;
            apply_label_colours(speed_label, speed_text_colour_, "transparent", 2);
            show_in_panel(speed_label);
            break;
        case StatusView::Mode::FreeDriving:
            eta_text_colour_ = "#1A1A1A";
            apply_label_colours(eta_label, eta_text_colour_, "#E4CE0D", 2);
            // Room around the line inside the yellow box: descenders reach below the font's descent.
            eta_label->setMargin(2);
            eta_fit->set_text(q(view.eta_text));
            show_in_panel(eta_label);
            hide_from_panel(speed_label);
            hide_from_panel(progress_bar);
            break;
        case StatusView::Mode::Disconnected:
            speed_fit->set_text("");
            apply_label_colours(eta_label, eta_text_colour_, "transparent", 2);
            eta_label->setMargin(0);
            eta_fit->set_text("");
            hide_from_panel(progress_bar);
            break;
    }
}

void TelemetryUI::toggle_afk() {
    context_.anti_afk.toggle_afk();
}

void TelemetryUI::open_afk_dialog() {
    Json reading = load_config();
    auto* dialog = new AFKDialog(this, text_or(reading, "afk_text", ""), read_afk_interval(reading));
    dialog->show();
    if (dialog->afk_text.empty()) return;
    context_.anti_afk.take_settings(dialog->afk_text, dialog->afk_interval, dialog->afk_hotkey);
    afk_hotkey_fit->set_text(q("Hotkey zum AFK senden:\n" + dialog->afk_hotkey));
    create_logger("[INFO] Anti-AFK Modul geöffnet");
}

void TelemetryUI::toggle_dummy() {
    dummy_enabled_ = !dummy_enabled_;
    if (telemetry_manager) telemetry_manager->set_dummy(dummy_enabled_);
    create_logger(dummy_mode_line(dummy_enabled_));
}

void TelemetryUI::quit_app() {
    quitting = true;
    try {
        stop_tray_icon(std::exchange(tray_icon, nullptr));
        try {
            context_.presence.close_presence();
        } catch (...) {
        }
        if (after_id) after_id->stop();
        hide();
        QApplication::processEvents();
        create_logger("App wird komplett beendet");
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Fehler beim Beenden der App: ") + e.what());
        context_.exit_process(1);
        return;
    }
    context_.exit_process(0);
}

void TelemetryUI::closeEvent(QCloseEvent* event) {
    // Closing never ends the program; it only sends the window to the background.
    event->ignore();
    on_close();
}

}  // namespace trelvik

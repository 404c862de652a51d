#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "app/app.h"
#include "core/constants.h"
#include "core/logger.h"
#include "core/run_context.h"
#include "core/startup.h"
#include "platform/instance_channel.h"
#include "platform/system.h"
#include "portal/member_check.h"
#include "presence/presence.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/qt_prompts.h"
#include "ui/single_instance.h"

namespace {

// A later start of the same user asks the running copy to show itself and ends: the exit code,
// or nothing when this start is the copy that runs.
std::optional<int> hand_over_to_running_copy(trelvik::SingleInstance& instance, trelvik::Prompts& prompts) {
    using Start = trelvik::SingleInstance::Start;
    switch (instance.start(std::chrono::seconds(2))) {
        case Start::running:
            return std::nullopt;
        case Start::handed_over:
            return 0;
        case Start::not_answering:
            prompts.show_error(trelvik::SCRIPT_NAME,
                               std::string(trelvik::SCRIPT_NAME) + " läuft bereits, reagiert aber nicht.");
            return 1;
    }
    return 1;
}

// Background threads are never joined: the process ends at once, without destructors, so the
// lock goes first.
[[noreturn]] void end_process(trelvik::SingleInstance& instance, int exit_code) {
    instance.release();
    std::fflush(stdout);
    std::_Exit(exit_code);
}

}  // namespace

int main(int argc, char** argv) {
    trelvik::platform::enable_dpi_awareness();
    QApplication app(argc, argv);
    trelvik::prepare_application(app);

    trelvik::QtPrompts prompts;
    // Before anything is logged: a second start leaves no log file of its own.
    trelvik::SingleInstance instance(trelvik::platform::instance_place("trelvik-telemetrie"));
    if (auto exit_code = hand_over_to_running_copy(instance, prompts)) return *exit_code;

    // The run's settings, read by everything below for as long as the program runs.
    trelvik::RunContext context(trelvik::platform::home_folder());
    auto startup_config = trelvik::run_start_sequence(context, prompts);
    if (!startup_config) return 1;
    if (!instance.problem().empty())
        trelvik::create_logger("[WARNUNG] Schutz vor einem zweiten Start fehlt: " + instance.problem());
    trelvik::Presence presence;
    presence.start_discord_rpc();
    trelvik::check_user(prompts);

    trelvik::App run(context, std::move(*startup_config), prompts, presence,
                     {.exit_process = [&instance](int code) { end_process(instance, code); }});
    trelvik::TelemetryUI& window = run.window();
    instance.on_requests([&window] { window.show_for_second_start(); },
                         [&window] {
                             trelvik::create_logger("[INFO] Beenden auf Wunsch des Installationsprogramms");
                             window.quit_app();
                         });
    window.show();
    // The start-up's passing work (the checks, the first upload, the Discord and TLS handshakes) is
    // over by then; what it freed goes back to the system.
    QTimer::singleShot(std::chrono::seconds(15), [] { trelvik::platform::release_unused_memory(); });
    end_process(instance, QApplication::exec());
}

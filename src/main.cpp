#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "core/startup.h"
#include "platform/system.h"
#include "portal/member_check.h"
#include "presence/presence.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/qt_prompts.h"

int main(int argc, char** argv) {
    trelvik::platform::enable_dpi_awareness();
    QApplication app(argc, argv);
    trelvik::prepare_application(app);

    trelvik::QtPrompts prompts;
    auto startup_config = trelvik::run_start_sequence(prompts, trelvik::platform::home_folder());
    if (!startup_config) return 1;
    trelvik::start_discord_rpc();
    trelvik::check_user(prompts);

    trelvik::TelemetryUI window(*startup_config);
    window.show();
    int exit_code = QApplication::exec();
    // Background threads are never joined: the process ends at once.
    std::fflush(stdout);
    std::_Exit(exit_code);
}

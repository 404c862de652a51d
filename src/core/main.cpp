#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "core/startup.h"
#include "platform/system.h"
#include "portal/member_check.h"
#include "ui/application.h"
#include "ui/interim_window.h"
#include "ui/qt_prompts.h"

int main(int argc, char** argv) {
    trelvik::platform::enable_dpi_awareness();
    QApplication app(argc, argv);
    trelvik::prepare_application(app);

    trelvik::QtPrompts prompts;
    auto startup_config = trelvik::run_start_sequence(prompts, trelvik::platform::home_folder());
    if (!startup_config) return 1;
    trelvik::check_user(prompts);
    int exit_code = trelvik::run_main_window(*startup_config);
    // Background threads (telemetry, uploads) are never joined: the process ends at once.
    std::fflush(stdout);
    std::_Exit(exit_code);
}

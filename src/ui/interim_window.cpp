#include "ui/interim_window.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <thread>

#include "core/constants.h"
#include "telemetry/plugin_installer.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {

int run_main_window(const Json& startup_config) {
    install_scs_telemetry_dll(text_or(startup_config, "ets2_path", ""), "ETS2");
    std::string ats_path = text_or(startup_config, "ats_path", "");
    if (ats_path != "notset") install_scs_telemetry_dll(ats_path, "ATS");

    QWidget window;
    window.setWindowTitle(SCRIPT_NAME);
    window.resize(450, 245);
    window.show();

    // The manager polls until the process ends; it is never destroyed, so its thread never waits
    // for an upload at exit.
    std::thread([] {
        static TelemetryManager* manager = new TelemetryManager(false);
        manager->start();
    }).detach();

    return QApplication::exec();
}

}  // namespace trelvik

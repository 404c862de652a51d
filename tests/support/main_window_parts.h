#pragma once

// What a main window is handed, made for one test, and the lookup of its widgets by name.

#include <QWidget>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "antiafk/anti_afk.h"
#include "core/config.h"
#include "core/prompts.h"
#include "presence/presence.h"
#include "ui/main_window.h"

namespace trelvik::test {

// A member's configuration as the start-up sequence completes it, Steam folder and game under home.
inline Json member_start_config(const std::filesystem::path& home) {
    return Json{{"steam_path", (home / "Steam").string()},
                {"steam_id", "76561198000000042"},
                {"steam_name", "Jörg"},
                {"ets2_path", (home / "ETS2").string()},
                {"ats_path", "notset"},
                {"afk_text", "/p"},
                {"afk_interval", 5},
                {"afk_hotkey", "f8"}};
}

// A presence without Discord, Anti-AFK from the configuration on the test's wall clock, and an exit
// that only records its code.
class MainWindowParts {
public:
    MainWindowParts(Prompts& prompts, const Json& config)
        : anti_afk(AntiAfk::from_config(config, {[this] { return now; }, nullptr})), prompts_(prompts) {}

    std::unique_ptr<TelemetryUI> make_window(std::string steam_name) {
        return std::make_unique<TelemetryUI>(
            TelemetryUI::Context{prompts_, presence, anti_afk, std::move(steam_name),
                                 [this](int code) { exit_codes.push_back(code); }});
    }

    double now = 1'000'000;  // seconds
    Presence presence;
    AntiAfk anti_afk;
    std::vector<int> exit_codes;

private:
    Prompts& prompts_;
};

// The window's widget of that name; a missing one fails the test that asks for it.
template <typename Widget>
Widget& part(const QWidget& window, const char* name) {
    auto* widget = window.findChild<Widget*>(name);
    if (!widget) throw std::runtime_error(std::string("no widget named ") + name);
    return *widget;
}

}  // namespace trelvik::test

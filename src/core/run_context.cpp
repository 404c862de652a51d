#include "core/run_context.h"

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/local_time.h"

namespace trelvik {

std::atomic<RunContext*> RunContext::current_{nullptr};

RunContext::RunContext(Settings settings, Unlisted)
    : home_(std::move(settings.home)),
      start_(settings.start),
      portal_url_(std::move(settings.portal_url)),
      website_url_(std::move(settings.website_url)),
      steam_id_(std::move(settings.steam_id)),
      steady_now_(std::move(settings.steady_now)) {
    if (!steady_now_) steady_now_ = [] { return std::chrono::steady_clock::now(); };
    if (home_.empty()) return;
    app_folder_ = home_ / "Documents" / path_from_utf8(SCRIPT_NAME);
    config_file_ = app_folder_ / "config.json";
    logs_folder_ = app_folder_ / "logs";
    log_file_ = logs_folder_ / ("log_" + format_local_time(start_, "%Y-%m-%d_%H%M%S") + ".txt");
}

RunContext::RunContext(Settings settings) : RunContext(std::move(settings), Unlisted{}) {
    previous_ = current_.exchange(this);
}

RunContext::RunContext(const std::filesystem::path& home) : RunContext(Settings{.home = home}) {}

RunContext::~RunContext() {
    current_.store(previous_);
}

RunContext& RunContext::current() {
    if (RunContext* live = current_.load()) return *live;
    static RunContext none(Settings{}, Unlisted{});
    return none;
}

RunContext::Settings RunContext::settings() const {
    return Settings{.home = home_,
                    .start = start_,
                    .portal_url = portal_url_,
                    .website_url = website_url_,
                    .steam_id = steam_id_,
                    .steady_now = steady_now_};
}

void RunContext::take_configured_steam_id(const Json& config) {
    auto stored = config.find("steam_id");
    steam_id_ = stored == config.end() ? Json("0") : *stored;
}

void RunContext::adopt_found_steam_id(const std::string& steam_id) {
    const bool none = steam_id_.is_null() || (steam_id_.is_number() && steam_id_.get<double>() == 0.0) ||
                      (steam_id_.is_string() && (steam_id_ == "" || steam_id_ == "0" || steam_id_ == "--"));
    if (none && !steam_id.empty()) steam_id_ = steam_id;
}

}  // namespace trelvik

// bench_tick [--ticks N] [--discord SOCKET_PATH]: the cost of one update tick of the main window
// (TelemetryUI::update_ui_loop, including its read of config.json) while a job is running.
// With --discord the presence is connected to a peer on that socket, as in the program.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "antiafk/anti_afk.h"
#include "bench_support.h"
#include "core/app_paths.h"
#include "core/config.h"
#include "portal/endpoints.h"
#include "presence/presence.h"
#include "presence/presence_client.h"
#include "support/member_config.h"
#include "support/telemetry_snapshot.h"
#include "telemetry/telemetry_manager.h"
#include "ui/main_window.h"

namespace {

using namespace trelvik;
using bench::Clock;

void start_job(TelemetryManager& manager) {
    TelemetrySnapshot state = test::job_snapshot();
    state.route_time = 11400;
    manager.publish(std::move(state));
}

// What one telemetry pass a second changes: speed around the colour thresholds, distance and time.
void advance_job(TelemetryManager& manager, int step) {
    static constexpr long long kSpeeds[] = {78, 82, 85, 88, 90, 92, 89, 84};
    TelemetrySnapshot state = *manager.snapshot();
    state.speed = kSpeeds[step % 8];
    state.route_distance = 245.5 - 0.02 * step;
    state.route_time = 11400 - 0.6 * step;
    manager.publish(std::move(state));
}

// Every tick in a loop; `change_every` > 0 changes the job's values before every such tick.
bench::Summary measure(QApplication& app, TelemetryUI& window, TelemetryManager& manager, int ticks,
                       int change_every, double& with_events_us) {
    QTimer& after_id = *window.findChild<QTimer*>("after_id");
    std::vector<std::int64_t> samples;
    samples.reserve(static_cast<std::size_t>(ticks));
    std::int64_t with_events_total = 0;
    for (int i = 0; i < ticks; ++i) {
        if (change_every > 0 && i % change_every == 0) advance_job(manager, i / change_every);
        auto start = Clock::now();
        window.update_ui_loop();
        auto end = Clock::now();
        // The tick re-arms its own timer; this loop is the clock now.
        after_id.stop();
        // Repaints and other queued work, as the event loop would do between two ticks.
        app.processEvents();
        auto settled = Clock::now();
        samples.push_back(bench::elapsed_ns(start, end));
        with_events_total += bench::elapsed_ns(start, settled);
    }
    with_events_us = static_cast<double>(with_events_total) / ticks / 1000.0;
    return bench::summarise(std::move(samples));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int ticks = 10000;
    std::string discord_socket;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            ticks = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--discord") == 0 && i + 1 < argc) {
            discord_socket = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_tick [--ticks N] [--discord SOCKET_PATH]\n");
            return 2;
        }
    }

    bench::TempFolder home("trelvik-bench-tick");
    // Nothing listens at the portal: the update check fails at once instead of waiting for one.
    RunContext context({.home = home.path(), .portal_url = "http://127.0.0.1:9"});
    setup_app_folders(context);
    Json config = test::demo_member_config((home.path() / "steam").string(), (home.path() / "ets2").string());
    save_config(config);

    std::shared_ptr<PresenceClient> client;
    if (!discord_socket.empty()) {
        client = std::make_shared<PresenceClient>(DISCORD_BOT_ID, std::vector<std::string>{discord_socket});
        client->connect();
    }
    Presence presence(client);

    bench::SilentPrompts prompts;
    AntiAfk anti_afk = AntiAfk::from_config(config);
    TelemetryUI window(
        TelemetryUI::Context{prompts, presence, anti_afk, text_or(config, "steam_name", ""), [](int) {}});
    window.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();

    TelemetryManager manager(context);
    start_job(manager);
    window.set_telemetry_manager(&manager);
    window.findChild<QTimer*>("after_id")->stop();

    const std::string discord = discord_socket.empty() ? "no Discord" : "Discord connected";
    std::printf("update tick, job running, %s, %d ticks per case\n", discord.c_str(), ticks);
    double events_us = 0;
    measure(app, window, manager, std::min(ticks, 500), 0, events_us);  // warm-up

    auto unchanged = measure(app, window, manager, ticks, 0, events_us);
    bench::print_summary("tick.unchanged", unchanged);
    std::printf("%-44s mean %.1f us\n", "tick.unchanged incl. event processing", events_us);
    bench::print_figure("tick.unchanged.with_events.mean", events_us, "us");

    auto changing = measure(app, window, manager, ticks, 10, events_us);
    bench::print_summary("tick.changing_each_10th", changing);
    std::printf("%-44s mean %.1f us\n", "tick.changing_each_10th incl. event processing", events_us);
    bench::print_figure("tick.changing_each_10th.with_events.mean", events_us, "us");

    window.set_telemetry_manager(nullptr);
    presence.close_presence();
    return 0;
}

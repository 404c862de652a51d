#include "ui/status_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "support/test_home.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {
namespace {

TEST(StatusView, SpeedColours) {
    const std::pair<long long, const char*> cases[] = {{80, "#DCDCDC"}, {81, "#608D19"},  {87, "#608D19"},
                                                       {88, "#E68E0C"}, {89, "#E68E0C"},  {90, "#B11717"},
                                                       {91, "#EC0909"}, {-12, "#DCDCDC"}, {0, "#DCDCDC"}};
    for (auto [speed, colour] : cases)
        EXPECT_EQ(speed_colour(speed), colour) << speed;
}

TEST(StatusView, ProgressAndBarColours) {
    struct Case {
        double total, left;
        double bar_value;
        const char* colour;
    };
    const Case cases[] = {
        {100, 50, 0.5, "#536066"},  {100, 30, 0.7, "#608D19"}, {100, 29, 0.71, "#0d914f"},
        {100, 150, 0.0, "#536066"}, {0, 10, 0.0, "#536066"},   {-5, 10, 0.0, "#536066"},
        {100, -20, 1.0, "#0d914f"},
    };
    for (const Case& c : cases) {
        ManagerSnapshot s{true, true, "ETS2", "Berlin", c.total, c.left, 600, 19, 50};
        StatusView view = compute_status_view(s);
        EXPECT_DOUBLE_EQ(view.bar_value, c.bar_value) << c.total << "/" << c.left;
        EXPECT_EQ(view.bar_colour, c.colour) << c.total << "/" << c.left;
    }
}

TEST(StatusView, KilometresRoundHalvesToEven) {
    const std::pair<double, long long> cases[] = {{12.5, 12}, {13.5, 14}, {12.51, 13}, {0.49, 0}, {-0.5, 0}};
    for (auto [km, whole] : cases)
        EXPECT_EQ(rounded_km(km), whole) << km;
}

TEST(StatusView, TextsOfTheThreeStates) {
    StatusView none = compute_status_view(ManagerSnapshot{});
    EXPECT_EQ(none.mode, StatusView::Mode::Disconnected);
    EXPECT_EQ(none.running_text, "Status: ❌ getrennt");
    ManagerSnapshot stopped{true, false, "ETS2", "Berlin", 100, 50, 600, 19, 50};
    EXPECT_EQ(compute_status_view(stopped).mode, StatusView::Mode::Disconnected);
    ManagerSnapshot other_plugin;
    other_plugin.exists = true;
    other_plugin.unsupported_revision = 9;
    StatusView other_view = compute_status_view(other_plugin);
    EXPECT_EQ(other_view.mode, StatusView::Mode::Disconnected);
    EXPECT_EQ(other_view.running_text, "Status: ❌ Plugin nicht unterstützt");

    ManagerSnapshot free{true, true, "ATS", "", 0, 0, 0, 0, 30};
    StatusView free_view = compute_status_view(free);
    EXPECT_EQ(free_view.mode, StatusView::Mode::FreeDriving);
    EXPECT_EQ(free_view.running_text, "Status: ✅ verbunden mit ATS");
    EXPECT_EQ(free_view.eta_text, "     Freie Fahrt ohne Auftrag     ");

    // A delivered job whose texts the plugin keeps.
    ManagerSnapshot delivered{true, true, "ETS2", "Frankfurt am Main", 490, 0, 0, 19, 0};
    delivered.onJob = "False";
    EXPECT_EQ(compute_status_view(delivered).mode, StatusView::Mode::FreeDriving);

    ManagerSnapshot job{true, true, "ETS2", "Frankfurt am Main", 490, 12.5, 69540, 19, 88};
    StatusView job_view = compute_status_view(job);
    EXPECT_EQ(job_view.mode, StatusView::Mode::Job);
    EXPECT_EQ(job_view.eta_text, "Ankunft ca in 1 Stunde und 1 Minuten\nnoch zu fahren:  12 km");
    EXPECT_EQ(job_view.speed_text, "Geschwindigkeit: 88 km/h");
    EXPECT_EQ(job_view.speed_colour, "#E68E0C");
}

// Passes alternate between two games whose every field differs, so a tick that took fields from two
// passes shows.
struct AlternatingGames final : TelemetrySource {
    long long passes = 0;
    void init() override {}
    std::optional<TelemetrySample> get_data() override {
        const bool ats = ++passes % 2 == 0;
        TelemetrySample s;
        s.game = ats ? 2 : 1;
        s.scale = ats ? 20 : 19;
        s.speed = ats ? 20 : 10;
        s.plannedDistanceKm = ats ? 200 : 100;
        s.routeDistance = ats ? 20000 : 10000;
        s.routeTime = ats ? 2000 : 1000;
        return s;
    }
};

class StatusViewOfARunningManager : public test::TestHome {};

TEST_F(StatusViewOfARunningManager, TickSeesOnePassWhole) {
    TelemetryManager::Seams seams;
    seams.source = std::make_unique<AlternatingGames>();
    TelemetryManager manager(context(), false, std::move(seams));

    constexpr int kPasses = 40000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kPasses; ++i)
            manager.run_pass();
        done = true;
    });
    long long ets2 = 0, ats = 0, mixed = 0;
    ManagerSnapshot first_mix;
    while (!done) {
        const ManagerSnapshot s = snapshot_of(&manager);
        if (!s.running) continue;
        const bool whole_ets2 = s.game == "ETS2" && s.scale == 19 && s.speed == 36 &&
                                s.total_distance == 100 && s.route_distance == 10 && s.route_time == 1000;
        const bool whole_ats = s.game == "ATS" && s.scale == 20 && s.speed == 72 && s.total_distance == 200 &&
                               s.route_distance == 20 && s.route_time == 2000;
        ets2 += whole_ets2;
        ats += whole_ats;
        if (!whole_ets2 && !whole_ats && mixed++ == 0) first_mix = s;
    }
    worker.join();
    EXPECT_EQ(mixed, 0) << "first: " << first_mix.game << ", scale " << first_mix.scale << ", "
                        << first_mix.speed << " km/h, " << first_mix.route_distance << " of "
                        << first_mix.total_distance << " km, " << first_mix.route_time << " s";
    // Both games seen: the ticks really ran while the passes did.
    EXPECT_GT(ets2, 0);
    EXPECT_GT(ats, 0);
}

}  // namespace
}  // namespace trelvik

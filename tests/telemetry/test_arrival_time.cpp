#include "telemetry/arrival_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry/telemetry_manager.h"

namespace trelvik {
namespace {

TEST(ArrivalTime, BothFormsFollowTheTable) {
    struct Case {
        double game_seconds, scale;
        const char* long_form;
        const char* short_form;
    };
    const Case cases[] = {
        {0, 19, "in unter einer Minute", "<60s"},
        {1121, 19, "in unter einer Minute", "<60s"},
        {1140, 19, "in 1 Minuten", "1m"},
        {68399, 19, "in 59 Minuten", "59m"},
        {68400, 19, "in 1", "1"},
        {69540, 19, "in 1 Stunde und 1 Minuten", "1h,1m"},
        {136800, 19, "in 2", "2"},
        {137939, 19, "in 2", "2"},
        {11400, 3, "in 10 Minuten", "10m"},
        {5000, 1, "in 1 Stunde und 23 Minuten", "1h,23m"},
        {90000, 1, "in 25", "25"},
        {-100, 19, "in -1 Stunde und 59 Minuten", "-1h,59m"},
        {60 * 3.5, 3.5, "in 1 Minuten", "1m"},
        {600 * 2.9, 2.9, "in 10 Minuten", "10m"},
        {3 * 3600 + 60, 1, "in 3 Stunde und 1 Minuten", "3h,1m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calculate_eta(c.game_seconds, c.scale), c.long_form) << c.game_seconds << " / " << c.scale;
        EXPECT_EQ(TelemetryManager::calculate_eta(c.game_seconds, c.scale), c.short_form)
            << c.game_seconds << " / " << c.scale;
    }
}

TEST(ArrivalTime, UnworkableInputsGiveATextInsteadOfFailing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> unknown[] = {
        {3600, 0}, {3600, nan}, {nan, 19}, {inf, 19}, {1e300, 1e-300}};
    for (auto [seconds, scale] : unknown) {
        EXPECT_EQ(calculate_eta(seconds, scale), "unbekannt") << seconds << " / " << scale;
        EXPECT_EQ(TelemetryManager::calculate_eta(seconds, scale), "unbekannt") << seconds << " / " << scale;
    }
    // Huge but finite: a plain number of hours, never an exponent or a negative minute.
    std::string text = TelemetryManager::calculate_eta(3e38, 19);
    EXPECT_EQ(text.find_first_not_of("0123456789hm,"), std::string::npos) << text;
}

}  // namespace
}  // namespace trelvik

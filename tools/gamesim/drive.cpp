#include "drive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace trelvik::gamesim {

namespace {

constexpr double kRouteLength = 490'000;     // metres
constexpr double kPlanningSpeed = 75 / 3.6;  // what the route advisor assumes, m/s
constexpr double kScale = 19;                // ETS2's game seconds per real second
constexpr double kAcceleration = 0.9;        // m/s²
constexpr double kDeceleration = 1.6;        // m/s²
constexpr double kCrawl = 1.5;               // m/s, the last metres to the loading bay
constexpr double kUnloading = 30;            // seconds standing at the destination
constexpr double kStep = 0.1;                // seconds; keeps the pace smooth at any speed-up

// Made-up map points along the motorway (x, height), placed by the share of the route driven.
struct Waypoint {
    double share, x, height;
};
constexpr std::array<Waypoint, 4> kRoute{{
    {0.00, -5820.0, 12.0},   // Hamburg
    {0.31, -6410.0, 58.0},   // Hannover
    {0.62, -6935.0, 171.0},  // Kassel
    {1.00, -7590.0, 104.0},  // Frankfurt am Main
}};

constexpr std::array<const char*, 5> kCargos{"Maschinenteile", "Papierrollen", "Tiefkühlkost", "Baustoffe",
                                             "Elektronik"};

}  // namespace

Drive::Drive(unsigned seed) : random_(seed) {
    sample_.game = 1;
    sample_.scale = kScale;
    start_job();
}

void Drive::advance(double seconds) {
    while (seconds > 0) {
        const double step = std::min(seconds, kStep);
        this->step(step);
        seconds -= step;
    }
    update_sample();
}

void Drive::start_job() {
    driving_ = true;
    travelled_ = 0;
    speed_ = 0;
    hold_ = 0;
    sample_.onJob = true;
    sample_.plannedDistanceKm = kRouteLength / 1000;
    const bool outward = job_ % 2 == 0;
    sample_.citySrc = outward ? "Hamburg" : "Frankfurt am Main";
    sample_.cityDst = outward ? "Frankfurt am Main" : "Hamburg";
    sample_.cargo = kCargos[job_ % kCargos.size()];
    update_sample();
}

void Drive::pick_target() {
    std::uniform_real_distribution<double> share(0, 1);
    if (share(random_) < 0.12) {
        // Traffic, a junction, a rest: slow down to a stop and stand for a while.
        target_ = 0;
        hold_ = std::uniform_real_distribution<double>(25, 70)(random_);
    } else {
        target_ = std::uniform_real_distribution<double>(55, 90)(random_) / 3.6;
        hold_ = std::uniform_real_distribution<double>(30, 180)(random_);
    }
}

void Drive::step(double seconds) {
    hold_ -= seconds;
    if (!driving_) {
        if (hold_ <= 0) {
            ++job_;
            start_job();
        }
        return;
    }
    if (hold_ <= 0) pick_target();

    const double remaining = kRouteLength - travelled_;
    // Brake in time to stop at the destination instead of overshooting it.
    const double arrival_limit = std::max(std::sqrt(2 * kDeceleration * remaining), kCrawl);
    const double target = std::min(target_, arrival_limit);
    if (speed_ < target) {
        speed_ = std::min(target, speed_ + kAcceleration * seconds);
    } else {
        speed_ = std::max(target, speed_ - kDeceleration * seconds);
    }
    travelled_ = std::min(kRouteLength, travelled_ + speed_ * seconds);

    if (kRouteLength - travelled_ < 1) {
        driving_ = false;
        speed_ = 0;
        hold_ = kUnloading;
        sample_.onJob = false;
        sample_.plannedDistanceKm = 0;
        sample_.citySrc.clear();
        sample_.cityDst.clear();
        sample_.cargo.clear();
    }
}

void Drive::update_sample() {
    sample_.speed = speed_;
    if (!driving_) {
        sample_.routeDistance = 0;
        sample_.routeTime = 0;
        return;
    }
    const double remaining = kRouteLength - travelled_;
    sample_.routeDistance = remaining;
    sample_.routeTime = remaining / kPlanningSpeed * kScale;

    const bool outward = job_ % 2 == 0;
    const double share = (outward ? travelled_ : remaining) / kRouteLength;
    auto next = std::find_if(kRoute.begin() + 1, kRoute.end() - 1,
                             [&](const Waypoint& w) { return share <= w.share; });
    const Waypoint& to = *next;
    const Waypoint& from = *(next - 1);
    const double t = std::clamp((share - from.share) / (to.share - from.share), 0.0, 1.0);
    sample_.coordinateX = from.x + t * (to.x - from.x);
    sample_.coordinateY = from.height + t * (to.height - from.height);
}

std::string Drive::status() const {
    char line[200];
    if (!driving_) {
        std::snprintf(line, sizeof(line), "Abladen, neuer Auftrag in %.0f s", std::max(hold_, 0.0));
    } else {
        std::snprintf(line, sizeof(line), "%s → %s (%s): noch %.1f km, %.0f km/h", sample_.citySrc.c_str(),
                      sample_.cityDst.c_str(), sample_.cargo.c_str(), sample_.routeDistance / 1000,
                      sample_.speed * 3.6);
    }
    std::string text = line;
    std::replace(text.begin(), text.end(), '.', ',');  // German decimal comma
    return text;
}

}  // namespace trelvik::gamesim

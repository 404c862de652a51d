#include "ui/status_view.h"

#include <algorithm>
#include <cmath>

#include "core/numfmt.h"
#include "telemetry/arrival_time.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {

ManagerSnapshot snapshot_of(const TelemetryManager* manager) {
    ManagerSnapshot s;
    if (!manager) return s;
    const auto state = manager->snapshot();
    s.exists = true;
    s.running = state->running;
    s.game = state->game;
    s.destCity = state->destCity;
    s.total_distance = state->total_distance;
    s.route_distance = state->route_distance;
    s.route_time = state->route_time;
    s.scale = state->scale;
    s.speed = state->speed;
    s.onJob = state->onJob;
    s.unsupported_revision = state->unsupported_revision;
    return s;
}

double job_progress(double total_distance, double route_distance) {
    if (!(total_distance > 0)) return 0;
    double progress = 1 - route_distance / total_distance;
    return std::isfinite(progress) ? progress : 0;
}

std::string bar_colour(double progress) {
    if (progress <= 0.5) return "#536066";
    if (progress <= 0.7) return "#608D19";
    return "#0d914f";
}

std::string speed_colour(long long speed) {
    if (speed > 90) return "#EC0909";
    if (speed == 90) return "#B11717";
    if (speed > 87) return "#E68E0C";
    if (speed > 80) return "#608D19";
    return "#DCDCDC";
}

long long rounded_km(double route_distance) {
    return round_to_whole(route_distance);
}

StatusView compute_status_view(const ManagerSnapshot& s) {
    StatusView view;
    if (!s.exists || !s.running) {
        view.running_text =
            s.unsupported_revision != 0 ? "Status: ❌ Plugin nicht unterstützt" : "Status: ❌ getrennt";
        return view;
    }
    view.running_text = "Status: ✅ verbunden mit " + s.game;
    // A delivered job whose texts the plugin keeps is over: the truck drives free.
    if (s.destCity.empty() || s.onJob == "False") {
        view.mode = StatusView::Mode::FreeDriving;
        view.eta_text = FREE_DRIVING_TEXT;
        return view;
    }
    view.mode = StatusView::Mode::Job;
    double progress = job_progress(s.total_distance, s.route_distance);
    view.bar_colour = bar_colour(progress);
    view.bar_value = std::clamp(progress, 0.0, 1.0);
    view.speed_colour = speed_colour(s.speed);
    view.eta_text = "Ankunft ca " + calculate_eta(s.route_time, s.scale) +
                    "\nnoch zu fahren:  " + std::to_string(rounded_km(s.route_distance)) + " km";
    view.speed_text = "Geschwindigkeit: " + std::to_string(s.speed) + " km/h";
    return view;
}

}  // namespace trelvik

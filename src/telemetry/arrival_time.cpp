#include "telemetry/arrival_time.h"

#include <charconv>
#include <cmath>

namespace trelvik {
namespace {

std::string whole_number_text(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 0);
    return std::string(buffer, end);
}

}  // namespace

bool split_arrival_time(double ingame_routetime, double scale, ArrivalTime& out) {
    // The game reports 3 in some states where it really runs at its usual 19.
    if (scale == 3) scale = 19;
    if (scale == 0 || !std::isfinite(scale) || !std::isfinite(ingame_routetime)) return false;
    double seconds = ingame_routetime / scale;
    if (!std::isfinite(seconds)) return false;
    double hours = std::floor(seconds / 3600);
    double minutes = std::floor((seconds - 3600 * hours) / 60);
    // Far beyond any real route the subtraction loses its precision; keep the minutes sensible.
    if (!(minutes >= 0 && minutes < 60)) minutes = 0;
    out.hours = whole_number_text(hours);
    out.minutes = whole_number_text(minutes);
    out.zero_hours = hours == 0;
    out.zero_minutes = minutes == 0;
    return true;
}

std::string calculate_eta(double ingame_routetime, double scale) {
    ArrivalTime t;
    if (!split_arrival_time(ingame_routetime, scale, t)) return ETA_UNKNOWN;
    if (t.zero_hours && t.zero_minutes) return "in unter einer Minute";
    if (t.zero_hours) return "in " + t.minutes + " Minuten";
    if (t.zero_minutes) return "in " + t.hours;
    return "in " + t.hours + " Stunde und " + t.minutes + " Minuten";
}

}  // namespace trelvik

#pragma once

#include <string>

namespace trelvik {

// Hours and whole minutes of real time until arrival, from the route's game seconds and the game's
// time scale. Nothing for a scale of 0 or values that are not finite.
struct ArrivalTime {
    std::string hours, minutes;  // whole numbers as decimal text
    bool zero_hours = false, zero_minutes = false;
};
bool split_arrival_time(double ingame_routetime, double scale, ArrivalTime& out);

// The long German form shown after "Ankunft ca ": "in 1 Stunde und 23 Minuten", "in 2", ...
std::string calculate_eta(double ingame_routetime, double scale);

// What both forms say when the time cannot be worked out (a scale of 0).
inline constexpr const char* ETA_UNKNOWN = "unbekannt";

}  // namespace trelvik

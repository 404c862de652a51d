#pragma once

#include <cstdint>
#include <string>

namespace trelvik {

class TelemetryManager;

// The fields of one manager snapshot that a tick shows.
struct ManagerSnapshot {
    bool exists = false;
    bool running = false;
    std::string game = "--";
    std::string destCity;
    double total_distance = 0;
    double route_distance = 0;
    double route_time = 0;
    double scale = 0;
    long long speed = 0;
    std::string onJob = "0";
    std::uint32_t unsupported_revision = 0;

    bool operator==(const ManagerSnapshot&) const = default;
};

ManagerSnapshot snapshot_of(const TelemetryManager* manager);

// What one tick shows; the window only applies it.
struct StatusView {
    enum class Mode { Disconnected, Job, FreeDriving };
    Mode mode = Mode::Disconnected;
    std::string running_text;
    std::string eta_text;
    std::string speed_text;
    std::string speed_colour;
    std::string bar_colour;
    double bar_value = 0;  // 0 to 1

    bool operator==(const StatusView&) const = default;
};

StatusView compute_status_view(const ManagerSnapshot& snapshot);

// 1 - left / planned, or 0 for a planned distance of 0 or less; not clamped.
double job_progress(double total_distance, double route_distance);
std::string bar_colour(double progress);
std::string speed_colour(long long speed_kmh);
// Kilometres left as a whole number, exact halves to the even neighbour.
long long rounded_km(double route_distance);

inline constexpr const char* FREE_DRIVING_TEXT = "     Freie Fahrt ohne Auftrag     ";

}  // namespace trelvik

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/config.h"
#include "telemetry/telemetry_source.h"

namespace trelvik {

// A value that one thread replaces whole while others read it.
template <typename T>
class Published {
public:
    explicit Published(T value) : value_(std::move(value)) {}
    T load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

// Polls the game once a second on a thread of its own, publishes the job's state in fields that
// other threads read without further locking, and uploads every reading of a job with a destination.
class TelemetryManager {
public:
    struct Seams {
        std::unique_ptr<TelemetrySource> source;                     // default: the game's shared memory
        std::function<std::chrono::steady_clock::time_point()> now;  // default: steady_clock::now
        std::function<double(double, double)> uniform;               // default: a seeded uniform generator
    };

    explicit TelemetryManager(bool use_dummy = false);
    TelemetryManager(bool use_dummy, Seams seams);
    ~TelemetryManager();
    TelemetryManager(const TelemetryManager&) = delete;
    TelemetryManager& operator=(const TelemetryManager&) = delete;

    void start();
    void set_dummy(bool active);

    // The short arrival text sent with each upload: "1h,23m", "59m", "<60s", "2".
    static std::string calculate_eta(double ingame_routetime, double scale);

    // One pass of the polling loop; returns how long to wait before the next.
    std::chrono::milliseconds run_pass();

    std::atomic<bool> running{false};
    Published<std::string> game{"--"};
    std::atomic<long long> speed{0};
    std::atomic<double> scale{0};
    std::atomic<double> total_distance{0};
    std::atomic<double> route_distance{0};
    std::atomic<double> reaming_distance{0};
    std::atomic<double> route_time{0};
    Published<Json> eta{Json(0)};
    Published<std::string> onJob{"0"};
    Published<std::string> city{""};
    Published<std::string> destCity{""};
    Published<std::string> cargo{""};
    std::atomic<double> coordX{0};
    std::atomic<double> coordY{0};
    std::atomic<double> speedmph{0};
    std::atomic<double> speedkmh{0};
    std::atomic<bool> use_dummy{false};

private:
    void live_pass(const std::optional<TelemetrySample>& sample, std::string& step);
    void dummy_pass(std::string& step);
    void upload(std::string& step);
    void reset_after_disconnect();
    void loop();

    Seams seams_;
    std::optional<std::chrono::steady_clock::time_point> last_valid_;

    std::mutex thread_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace trelvik

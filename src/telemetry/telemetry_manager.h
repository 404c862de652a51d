#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/run_context.h"
#include "portal/endpoints.h"
#include "telemetry/telemetry_snapshot.h"
#include "telemetry/telemetry_source.h"

namespace trelvik {

// What the manager reads the game, time and chance through; tests give their own.
struct TelemetryManagerSeams {
    std::unique_ptr<TelemetrySource> source;                     // default: the game's shared memory
    std::function<std::chrono::steady_clock::time_point()> now;  // default: the run's steady clock
    std::function<double(double, double)> uniform;               // default: a seeded uniform generator
    std::chrono::milliseconds upload_timeout = PORTAL_TIMEOUT;
};

// Polls the game once a second on a thread of its own, publishes the job's state of each pass as one
// snapshot, and uploads every reading of a job with a destination.
class TelemetryManager {
public:
    using Seams = TelemetryManagerSeams;

    // The manager of `run`: its uploads send run's Steam ID to run's portal.
    explicit TelemetryManager(const RunContext& run, bool use_dummy = false, Seams seams = {});
    ~TelemetryManager();
    TelemetryManager(const TelemetryManager&) = delete;
    TelemetryManager& operator=(const TelemetryManager&) = delete;

    void start();
    void set_dummy(bool active);

    // The short arrival text sent with each upload: "1h,23m", "59m", "<60s", "2".
    static std::string calculate_eta(double ingame_routetime, double scale);

    // One pass of the polling loop; returns how long to wait before the next.
    std::chrono::milliseconds run_pass();

    // The latest pass's state, whole: fields read from one snapshot never come from two passes.
    std::shared_ptr<const TelemetrySnapshot> snapshot() const;
    // Replaces the published state at once; each pass ends so, and tests show a state with it.
    void publish(TelemetrySnapshot state);

    std::atomic<bool> use_dummy{false};

private:
    void live_pass(const std::optional<TelemetrySample>& sample, std::uint32_t unsupported_revision,
                   std::string& step);
    void dummy_pass(std::string& step);
    void upload(const TelemetrySnapshot& state, std::string& step);
    void loop();

    const RunContext& run_;
    Seams seams_;
    mutable std::mutex state_mutex_;
    std::shared_ptr<const TelemetrySnapshot> state_ = std::make_shared<const TelemetrySnapshot>();
    std::optional<std::chrono::steady_clock::time_point> last_valid_;

    std::mutex thread_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace trelvik

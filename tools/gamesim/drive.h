#pragma once

#include <random>
#include <string>

#include "telemetry/telemetry_sample.h"

namespace trelvik::gamesim {

// A truck driving jobs between Hamburg and Frankfurt am Main, back and forth: speed rising and
// falling with stops on the way, route distance counting down with the distance driven, route time
// the game time still needed at the planning speed.
class Drive {
public:
    explicit Drive(unsigned seed);

    // Moves on by this many real seconds of driving.
    void advance(double seconds);

    const TelemetrySample& sample() const { return sample_; }
    // A short German line about where the truck is, for the console.
    std::string status() const;

private:
    void step(double seconds);
    void start_job();
    void pick_target();
    void update_sample();

    std::mt19937 random_;
    TelemetrySample sample_;
    unsigned job_ = 0;
    bool driving_ = false;
    double travelled_ = 0;  // metres
    double speed_ = 0;      // m/s
    double target_ = 0;     // m/s
    double hold_ = 0;       // seconds until the next change of pace (or the end of unloading)
};

}  // namespace trelvik::gamesim

#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace trelvik::test {

// Ticks on the UI thread every 10 ms and keeps the longest gap between two ticks: the longest time
// the UI thread was held up since the meter started, including a call that has just returned.
class UiStallMeter {
public:
    UiStallMeter() {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(10);
    }

    std::chrono::milliseconds worst() {
        tick();
        return std::chrono::milliseconds(worst_);
    }

private:
    void tick() {
        const qint64 now = clock_.elapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }

    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

}  // namespace trelvik::test

#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace trelvik::test {

// Polls until the condition holds or `bound` has passed; true when it held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound,
                std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

inline bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace trelvik::test

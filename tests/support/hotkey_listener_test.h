#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "antiafk/hotkey_listener.h"
#include "core/ui_dispatch.h"
#include "platform/key_listener.h"
#include "support/eventually.h"
#include "support/test_home.h"
#include "support/user_keys.h"

namespace trelvik::test {

using platform::GlobalKeyEvent;

// The hotkey listener handing what it means for the UI thread to a collection instead.
class HotkeyListenerTest : public TestHome {
protected:
    // hand_over: none collects what is handed over.
    std::unique_ptr<platform::GlobalKeyListener> start(const std::string& hotkey, HandOver hand_over = {}) {
        return start_hotkey_listener(hotkey, [this] { ++toggles_; }, hand_over ? hand_over : collect());
    }
    // The hotkey's own handler on a listener that also watches for the sentinel key: once the
    // sentinel has come through, so has every key before it.
    std::unique_ptr<platform::GlobalKeyListener> listen(const std::string& hotkey) {
        return with_sentinel(make_hotkey_handler(hotkey, [this] { ++toggles_; }, collect()));
    }
    // Watches for the sentinel beside a listener that cannot: each listener takes the keys in the
    // order they were typed.
    std::unique_ptr<platform::GlobalKeyListener> watch() { return with_sentinel({}); }
    // The user presses the sentinel; true once every listener still running has taken it.
    bool settle() {
        std::vector<std::pair<std::shared_ptr<std::atomic<int>>, int>> running;
        for (const auto& weak : sentinel_counts_) {
            if (auto count = weak.lock()) running.emplace_back(count, count->load());
        }
        user.type({"F12"});
        return eventually(
            [&] {
                return std::all_of(running.begin(), running.end(),
                                   [](const auto& count) { return *count.first > count.second; });
            },
            std::chrono::seconds(5));
    }
    std::size_t posted() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Runs what was posted, as the UI thread would; returns how often the toggle ran.
    int run_posted() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
        return std::exchange(toggles_, 0);
    }
    static long count_of(const std::string& line) {
        const auto lines = log_messages();
        return std::count(lines.begin(), lines.end(), line);
    }

    UserKeys user;

private:
    HandOver collect() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    std::unique_ptr<platform::GlobalKeyListener> with_sentinel(
        std::function<void(const GlobalKeyEvent&)> handler) {
        auto sentinels = std::make_shared<std::atomic<int>>(0);
        sentinel_counts_.push_back(sentinels);
        return platform::start_global_key_listener([handler, sentinels](const GlobalKeyEvent& event) {
            if (handler) handler(event);
            if (event.keysym_name == "F12" && event.press && !event.self_typed) ++*sentinels;
        });
    }

protected:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    int toggles_ = 0;
    // One count per listener, gone with it.
    std::vector<std::weak_ptr<std::atomic<int>>> sentinel_counts_;
};

}  // namespace trelvik::test

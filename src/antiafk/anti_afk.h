#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"

namespace trelvik {

namespace platform {
class KeyboardSynth;
}
class AfkSequence;

// The Anti-AFK switch and sender: while on, types afk_text into the game's chat once per interval
// through the clipboard and synthesised keys, a send at a time, on the UI thread's event loop
// (AfkSequence). The window's button, the hotkey and the window's update tick call it, all on the
// UI thread.
class AntiAfk {
public:
    // Wall-clock seconds with fraction.
    using WallClock = std::function<double()>;

    struct Seams {
        WallClock wall_clock;                         // default: the system clock
        platform::KeyboardSynth* keyboard = nullptr;  // default: the platform's synthesiser
    };

    AntiAfk(std::string afk_text, double afk_interval, std::string afk_hotkey);
    AntiAfk(std::string afk_text, double afk_interval, std::string afk_hotkey, Seams seams);
    // The settings of a configuration object, with the defaults for keys it lacks.
    static AntiAfk from_config(const Json& config);
    static AntiAfk from_config(const Json& config, Seams seams);

    AntiAfk(const AntiAfk&) = delete;
    AntiAfk& operator=(const AntiAfk&) = delete;
    AntiAfk(AntiAfk&&) noexcept;
    AntiAfk& operator=(AntiAfk&&) noexcept;
    ~AntiAfk();

    // Switches the mode, logs it and tells the watchers; the next eligible send goes out at once.
    void toggle_afk();
    // Starts a send when a whole interval has passed since the last attempt and no send runs; the
    // log line comes when the send is over.
    void send_afk_if_needed();
    // The update tick's turn: the sender runs only while the mode is on and the game is connected.
    void tick(bool game_running);

    // Settings the settings dialog hands over; the switch and the interval's start stay.
    void take_settings(std::string afk_text, double afk_interval, std::string afk_hotkey);

    // Called with the new state after every switch.
    void on_switch(std::function<void(bool active)> watcher);

    bool afk_active() const { return afk_active_; }
    bool sending() const;
    const std::string& afk_text() const { return afk_text_; }
    double afk_interval() const { return afk_interval_; }  // minutes
    const std::string& afk_hotkey() const { return afk_hotkey_; }

private:
    std::string afk_text_;
    double afk_interval_;
    std::string afk_hotkey_;
    bool afk_active_ = false;
    double last_afk_time_ = 0;  // 0: never
    Seams seams_;
    std::unique_ptr<AfkSequence> sequence_;  // made at the first send
    std::vector<std::function<void(bool)>> watchers_;
};

}  // namespace trelvik

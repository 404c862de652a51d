#include "antiafk/anti_afk.h"

#include <chrono>
#include <utility>

#include "antiafk/afk_dialog.h"
#include "antiafk/afk_sequence.h"
#include "core/logger.h"
#include "core/numfmt.h"
#include "platform/keyboard_synth.h"

namespace trelvik {
namespace {

// A hand-edited file may hold a number where a text belongs; it is taken as its text.
std::string setting_text(const Json& config, const char* key, const char* fallback) {
    auto it = config.find(key);
    return it == config.end() || it->is_null() ? fallback : value_text(*it);
}

double system_wall_clock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

AntiAfk::AntiAfk(std::string afk_text, double afk_interval, std::string afk_hotkey)
    : AntiAfk(std::move(afk_text), afk_interval, std::move(afk_hotkey), Seams{}) {}

AntiAfk::AntiAfk(std::string afk_text, double afk_interval, std::string afk_hotkey, Seams seams)
    : afk_text_(std::move(afk_text)),
      afk_interval_(afk_interval),
      afk_hotkey_(std::move(afk_hotkey)),
      seams_(std::move(seams)) {
    if (!seams_.wall_clock) seams_.wall_clock = system_wall_clock;
}

AntiAfk::AntiAfk(AntiAfk&&) noexcept = default;
AntiAfk& AntiAfk::operator=(AntiAfk&&) noexcept = default;
AntiAfk::~AntiAfk() = default;

AntiAfk AntiAfk::from_config(const Json& config) {
    return from_config(config, Seams{});
}

AntiAfk AntiAfk::from_config(const Json& config, Seams seams) {
    return AntiAfk(setting_text(config, "afk_text", "Hallo!"), read_afk_interval(config),
                   setting_text(config, "afk_hotkey", "<"), std::move(seams));
}

void AntiAfk::toggle_afk() {
    afk_active_ = !afk_active_;
    for (const auto& watcher : watchers_)
        watcher(afk_active_);
    create_logger(std::string("[INFO] Anti-AFK ") + (afk_active_ ? "aktiviert" : "deaktiviert"));
    last_afk_time_ = 0;
}

void AntiAfk::send_afk_if_needed() {
    if (sending()) return;
    const double now = seams_.wall_clock();
    if (now - last_afk_time_ < afk_interval_ * 60) return;
    // Set first, so that a failed attempt also waits a whole interval.
    last_afk_time_ = now;
    if (!sequence_)
        sequence_ =
            std::make_unique<AfkSequence>(seams_.keyboard ? *seams_.keyboard : platform::keyboard_synth());
    // The report names the text that went out, whatever the settings are by then.
    sequence_->start(afk_text_, [text = afk_text_](const std::string* failure) {
        if (failure) {
            create_logger("[WARNUNG] Fehler beim Anti-AFK senden: " + *failure);
        } else {
            create_logger("[INFO] Anti-AFK Text gesendet: " + text);
        }
    });
}

bool AntiAfk::sending() const {
    return sequence_ && sequence_->running();
}

void AntiAfk::tick(bool game_running) {
    if (afk_active_ && game_running) send_afk_if_needed();
}

void AntiAfk::take_settings(std::string afk_text, double afk_interval, std::string afk_hotkey) {
    afk_text_ = std::move(afk_text);
    afk_interval_ = afk_interval;
    afk_hotkey_ = std::move(afk_hotkey);
}

void AntiAfk::on_switch(std::function<void(bool active)> watcher) {
    watchers_.push_back(std::move(watcher));
}

}  // namespace trelvik

#include "antiafk/hotkey_listener.h"

#include <exception>
#include <utility>

#include "antiafk/hotkey.h"
#include "core/logger.h"
#include "core/ui_dispatch.h"

namespace trelvik {

std::function<void(const platform::GlobalKeyEvent&)> make_hotkey_handler(const std::string& afk_hotkey,
                                                                         std::function<void()> toggle_afk,
                                                                         HandOver hand_over) {
    const std::string hotkey_str = lower_case(afk_hotkey);
    if (!hand_over) hand_over = [](std::function<void()> task) { post_to_ui(std::move(task)); };
    auto activate = [hotkey_str, toggle_afk = std::move(toggle_afk), hand_over = std::move(hand_over)] {
        create_logger("Hotkey erkannt: " + hotkey_str);
        hand_over(toggle_afk);
    };

    std::function<void(const platform::GlobalKeyEvent&)> on_key;
    if (auto combination = parse_hotkey_combination(hotkey_str)) {
        on_key = [matcher = HotkeyMatcher(std::move(*combination)),
                  activate](const platform::GlobalKeyEvent& event) mutable {
            if (matcher.feed(event)) activate();
        };
    } else {
        on_key = [hotkey_str, activate](const platform::GlobalKeyEvent& event) {
            // A held key would otherwise switch Anti-AFK on and off with every repeat; a key without
            // character and name must not match an empty hotkey.
            if (!event.press || event.repeat) return;
            const std::string pressed = single_key_text(event);
            if (!pressed.empty() && pressed == hotkey_str) activate();
        };
    }

    // The listener thread must survive whatever the handlers throw.
    return [on_key = std::move(on_key)](const platform::GlobalKeyEvent& event) {
        // Not even shown to the matcher: a Ctrl the sender holds for its paste is not the user's.
        if (event.self_typed) return;
        try {
            on_key(event);
        } catch (const std::exception& e) {
            create_logger(std::string("[FEHLER] Hotkey-Listener Fehler: ") + e.what());
        } catch (...) {
            create_logger("[FEHLER] Hotkey-Listener Fehler: unbekannter Fehler");
        }
    };
}

std::unique_ptr<platform::GlobalKeyListener> start_hotkey_listener(const std::string& afk_hotkey,
                                                                   std::function<void()> toggle_afk,
                                                                   HandOver hand_over) {
    try {
        return platform::start_global_key_listener(
            make_hotkey_handler(afk_hotkey, std::move(toggle_afk), std::move(hand_over)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace trelvik

// The Anti-AFK hotkey listener on the system's real keyboard hook: X RECORD on Linux, the low-level
// keyboard hook on Windows (under Wine in scripts/test-windows.sh). Keys come from the user's side
// (support/user_keys.h) and from the program's own synthesiser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

#include "antiafk/afk_dialog.h"
#include "antiafk/afk_sequence.h"
#include "antiafk/hotkey.h"
#include "antiafk/hotkey_listener.h"
#include "core/ui_dispatch.h"
#include "platform/error.h"
#include "platform/keyboard_synth.h"
#include "support/eventually.h"
#include "support/hotkey_listener_test.h"

// Xlib's event-type macro, from the user-key support on Linux, would replace QEvent's name.
#undef KeyPress

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using HotkeyListenerTest = test::HotkeyListenerTest;

TEST(KeyboardSynth, TypedKeysReachTheFocusedWindow) {
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    platform::keyboard_synth().tap("y");
    platform::keyboard_synth().combo({"shift", "a"});
    platform::keyboard_synth().tap("<");
    platform::keyboard_synth().tap("enter");
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == "yA<"; }, 5000)) << edit.text().toStdString();
}

TEST_F(HotkeyListenerTest, DefaultLessKeyTogglesOnTheUiThread) {
    auto listener = start("<");
    ASSERT_NE(listener, nullptr);
    auto watcher = watch();
    user.type({"comma"});  // the comma key gives "less" only with Shift on this layout
    user.type({"less"});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::eventually([&] { return posted() >= 1; }, 3s));
    EXPECT_EQ(toggles_, 0) << "the toggle must wait for the UI thread";
    EXPECT_EQ(run_posted(), 1);
    EXPECT_EQ(count_of("Hotkey erkannt: <"), 1);
}

TEST_F(HotkeyListenerTest, CombinationNeedsItsModifier) {
    auto listener = listen("Ctrl+Y");
    ASSERT_NE(listener, nullptr);
    user.type({"y"});
    user.type({"Shift_L", "y"});
    user.type({"Control_L", "y"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(run_posted(), 1);
    EXPECT_EQ(count_of("Hotkey erkannt: ctrl+y"), 1);
}

// What the settings dialog stores for a combination is what the listener matches: Ctrl+Alt, which
// is AltGr on many layouts, names the key by the same rule on both sides.
TEST_F(HotkeyListenerTest, CapturedCombinationIsTheOneThatFires) {
    QLineEdit edit;
    std::string stored;
    struct Capture : QObject {
        std::string* stored;
        explicit Capture(std::string* target) : stored(target) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) {
                const auto [name, state] = x11_key_of(*static_cast<QKeyEvent*>(event));
                const HotkeyCapture capture = capture_hotkey(name, state);
                if (!capture.ignored) *stored = capture.stored;
            }
            return false;
        }
    } capture(&stored);
    edit.installEventFilter(&capture);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    user.type({"Control_L", "Alt_L", "q"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored.empty(); }, 5000));
    EXPECT_NE(stored.find("ctrl+"), std::string::npos) << stored;

    auto listener = listen(stored);
    ASSERT_NE(listener, nullptr);
    user.type({"Control_L", "Alt_L", "q"});
    ASSERT_TRUE(settle());
    EXPECT_EQ(run_posted(), 1) << stored;
}

// With "y" or "enter" as the hotkey, every send would switch Anti-AFK straight off again.
TEST_F(HotkeyListenerTest, SendersOwnKeystrokesNeverFireTheUsersDo) {
    struct Case {
        const char* hotkey;
        std::initializer_list<const char*> user_keys;
    };
    const Case cases[] = {{"y", {"y"}}, {"enter", {"Return"}}, {"ctrl+v", {"Control_L", "v"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotkey);
        auto listener = listen(c.hotkey);
        ASSERT_NE(listener, nullptr);
        platform::keyboard_synth().tap(AFK_CHAT_KEY);
        platform::keyboard_synth().combo(AFK_PASTE_KEYS);
        platform::keyboard_synth().tap(AFK_SEND_KEY);
        ASSERT_TRUE(settle());
        EXPECT_EQ(posted(), 0u) << "the sender's own keys fired the hotkey";
        user.type(c.user_keys);
        ASSERT_TRUE(settle());
        EXPECT_EQ(run_posted(), 1) << "the user's key did not fire the hotkey";
        EXPECT_EQ(count_of(std::string("Hotkey erkannt: ") + c.hotkey), 1);
    }
}

TEST_F(HotkeyListenerTest, HandlerFailureIsLoggedAndListeningGoesOn) {
    std::atomic<int> attempts = 0;
    auto listener = start("<", [&](std::function<void()>) {
        if (++attempts == 1) throw Error("Fenster weg");
    });
    ASSERT_NE(listener, nullptr);
    auto watcher = watch();
    user.type({"less"});
    user.type({"less"});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::eventually([&] { return attempts >= 2; }, 3s));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(count_of("[FEHLER] Hotkey-Listener Fehler: Fenster weg"), 1);
    EXPECT_EQ(count_of("Hotkey erkannt: <"), 2);
}

}  // namespace
}  // namespace trelvik

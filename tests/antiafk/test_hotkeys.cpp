#include "antiafk/hotkey.h"
#include "antiafk/hotkey_listener.h"
#include "core/ui_dispatch.h"
#include "platform/error.h"
#include "platform/key_listener.h"
#include "platform/keyboard_synth.h"
#include "platform/linux/own_key_events.h"
#include "support/eventually.h"
#include "support/hotkey_listener_test.h"
#include "support/test_home.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trelvik {
namespace {

using platform::GlobalKeyEvent;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// Capture, parser and matcher: no display needed.

struct CaptureCase {
    const char* keysym;
    unsigned state;
    const char* stored;
    const char* button_text;
    const char* debug_line;
};

TEST(HotkeyCapture, StoresDisplaysAndLogsTheKey) {
    const CaptureCase cases[] = {
        {"y", 4, "ctrl+y", "Hotkey: Ctrl+y", "[DEBUG] event.state=0b100, keysym=y, combo=ctrl+y"},
        {"A", 1, "shift+a", "Hotkey: Shift+a", "[DEBUG] event.state=0b1, keysym=A, combo=shift+a"},
        {"F8", 0, "f8", "Hotkey: f8", "[DEBUG] event.state=0b0, keysym=F8, combo=f8"},
        {"less", 0, "<", "Hotkey: <", "[DEBUG] event.state=0b0, keysym=less, combo=<"},
        // Ctrl+Alt is AltGr on many layouts: no "alt".
        {"y", 12, "ctrl+y", "Hotkey: Ctrl+y", "[DEBUG] event.state=0b1100, keysym=y, combo=ctrl+y"},
        {"x", 9, "alt+shift+x", "Hotkey: Alt+Shift+x",
         "[DEBUG] event.state=0b1001, keysym=x, combo=alt+shift+x"},
        {"plus", 4, "ctrl++", "Hotkey: Ctrl++", "[DEBUG] event.state=0b100, keysym=plus, combo=ctrl++"},
        {"ssharp", 0, "ß", "Hotkey: ß", "[DEBUG] event.state=0b0, keysym=ssharp, combo=ß"},
        {"Return", 1, "shift+enter", "Hotkey: Shift+enter",
         "[DEBUG] event.state=0b1, keysym=Return, combo=shift+enter"},
        // Caps Lock (2) and Num Lock (16) bits are no modifiers.
        {"y", 18, "y", "Hotkey: y", "[DEBUG] event.state=0b10010, keysym=y, combo=y"},
        // The words are replaced inside key names too.
        {"Shift_Lock", 0, "shift_lock", "Hotkey: Shift_lock",
         "[DEBUG] event.state=0b0, keysym=Shift_Lock, combo=shift_lock"},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(std::string(c.keysym) + " state " + std::to_string(c.state));
        const HotkeyCapture capture = capture_hotkey(c.keysym, c.state);
        EXPECT_FALSE(capture.ignored);
        EXPECT_EQ(capture.stored, c.stored);
        EXPECT_EQ(capture.button_text, c.button_text);
        EXPECT_EQ(capture.debug_line, c.debug_line);
    }
}

// AltGr alone is a modifier too, and a key without a name would be stored as an empty hotkey.
TEST(HotkeyCapture, IgnoresLoneModifierKeysAndKeysWithoutName) {
    for (const char* keysym :
         {"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "ISO_Level3_Shift", ""}) {
        SCOPED_TRACE(keysym);
        EXPECT_TRUE(capture_hotkey(keysym, 4).ignored);
    }
    EXPECT_FALSE(capture_hotkey("Meta_L", 1).ignored);
}

TEST(HotkeyText, LowerCaseCoversKeyboardLetters) {
    EXPECT_EQ(lower_case("CTRL+Y"), "ctrl+y");
    EXPECT_EQ(lower_case("ÄÖÜẞ"), "äöüß");
    EXPECT_EQ(lower_case("ŁŹ ΣЖЁ"), "łź σжё");
    EXPECT_EQ(lower_case("<°€"), "<°€");
    EXPECT_EQ(lower_case(std::string("A\xFF"
                                     "B")),
              std::string("a\xFF"
                          "b"));  // broken UTF-8 kept as it is
    // An overlong "A" is broken UTF-8, not a letter.
    EXPECT_EQ(lower_case("\xC1\x81"), "\xC1\x81");
}

TEST(HotkeyParser, AcceptsEveryStoredForm) {
    struct Case {
        const char* text;
        HotkeyCombination expected;
    };
    const Case cases[] = {
        {"<", {{}, "<"}},
        {"f8", {{}, "f8"}},
        {"ctrl+y", {{"ctrl"}, "y"}},
        {"alt+ctrl+shift+x", {{"alt", "ctrl", "shift"}, "x"}},
        {"shift+alt+x", {{"alt", "shift"}, "x"}},
        {"ctrl++", {{"ctrl"}, "+"}},
        {"+", {{}, "+"}},
        {"shift+enter", {{"shift"}, "enter"}},
        {"ctrl+ß", {{"ctrl"}, "ß"}},
        {"Ctrl+Y", {{"ctrl"}, "y"}},
        {"dead_circumflex", {{}, "dead_circumflex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_hotkey_combination(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(HotkeyParser, RejectsWhatIsNoCombination) {
    for (const char* text : {"", "ctrl+", "strg+y", "y+x", "ctrl+ctrl+y", "ctrl", "alt+shift", "++", "+y",
                             " ", "ctrl+ ", "f-8", "ctrl+\t"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        EXPECT_FALSE(parse_hotkey_combination(text).has_value());
    }
}

TEST(HotkeyKeys, CanonicalAndSingleKeyTexts) {
    struct Case {
        const char* keysym;
        const char* character;
        const char* canonical;
        const char* single;
    };
    const Case cases[] = {
        {"less", "<", "<", "<"},
        {"Y", "Y", "y", "y"},
        {"Adiaeresis", "Ä", "ä", "ä"},
        {"Return", "", "enter", "return"},
        {"F8", "", "f8", "f8"},
        {"Control_R", "", "ctrl", "control_r"},
        {"Shift_L", "", "shift", "shift_l"},
        {"Meta_L", "", "alt", "meta_l"},
        {"ISO_Level3_Shift", "", "iso_level3_shift", "iso_level3_shift"},
        {"space", " ", "space", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        GlobalKeyEvent event{c.keysym, c.character, 0, 1, true, false};
        EXPECT_EQ(canonical_key(event), c.canonical);
        EXPECT_EQ(single_key_text(event), c.single);
    }
}

// One step of a scripted keyboard: key code, keysym name at that moment, press or release.
struct Step {
    unsigned keycode;
    const char* keysym;
    bool press;
    const char* character = "";
};

std::vector<int> fired_at(const char* hotkey, const std::vector<Step>& steps) {
    HotkeyMatcher matcher(parse_hotkey_combination(hotkey).value());
    std::vector<int> fired;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const GlobalKeyEvent event{steps[i].keysym,  steps[i].character, 0,
                                   steps[i].keycode, steps[i].press,     false};
        if (matcher.feed(event)) fired.push_back(static_cast<int>(i));
    }
    return fired;
}

constexpr unsigned kCtrl = 37, kShift = 50, kAlt = 64, kY = 29, kComma = 59, kX = 53, kEqual = 21, kLsgt = 94;

TEST(HotkeyMatcher, FiresOncePerPressOfTheKeyWithItsModifiersHeld) {
    struct Case {
        const char* name;
        const char* hotkey;
        std::vector<Step> steps;
        std::vector<int> fired;
    };
    const Case cases[] = {
        {"plain key", "<", {{kLsgt, "less", true}, {kLsgt, "less", false}, {kLsgt, "less", true}}, {0, 2}},
        {"auto-repeat while held",
         "ctrl+y",
         {{kCtrl, "Control_L", true},
          {kY, "y", true},
          {kY, "y", true},
          {kY, "y", true},
          {kY, "y", false},
          {kY, "y", true}},
         {1, 5}},
        {"without its modifier", "ctrl+y", {{kY, "y", true}, {kY, "y", false}}, {}},
        {"modifier released first",
         "ctrl+y",
         {{kCtrl, "Control_L", true}, {kCtrl, "Control_L", false}, {kY, "y", true}},
         {}},
        {"modifier pressed after the key", "ctrl+y", {{kY, "y", true}, {kCtrl, "Control_L", true}}, {}},
        {"modifiers in any order",
         "alt+ctrl+shift+x",
         {{kShift, "Shift_L", true}, {kAlt, "Meta_L", true}, {kCtrl, "Control_R", true}, {kX, "X", true}},
         {3}},
        {"a further modifier held",
         "ctrl+y",
         {{kAlt, "Alt_L", true}, {kCtrl, "Control_L", true}, {kY, "y", true}},
         {2}},
        // Shift turns comma into less; after Shift is up the release is named "comma".
        {"release named differently",
         "shift+<",
         {{kShift, "Shift_L", true},
          {kComma, "less", true},
          {kShift, "Shift_L", false},
          {kComma, "comma", false},
          {kShift, "Shift_L", true},
          {kComma, "less", true}},
         {1, 5}},
        {"single character matched by the text typed", "=", {{kEqual, "equal", true, "="}}, {0}},
        {"plus key", "ctrl++", {{kCtrl, "Control_L", true}, {kEqual, "plus", true, "+"}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fired_at(c.hotkey, c.steps), c.fired);
    }
}

TEST(HotkeyMatcher, RepeatFlagAloneDoesNotFire) {
    HotkeyMatcher matcher(parse_hotkey_combination("f8").value());
    // The listener started while F8 was auto-repeating: its first press seen is a repeat.
    EXPECT_FALSE(matcher.feed({"F8", "", 0, 74, true, true}));
    EXPECT_FALSE(matcher.feed({"F8", "", 0, 74, false, false}));
    EXPECT_TRUE(matcher.feed({"F8", "", 0, 74, true, false}));
}

TEST(OwnKeyEvents, TakesOnlyTheEventRightAfterOurRequest) {
    // One recorded item: a FakeInput request (ours or another client's) or a key event, and for an
    // event whether it counts as ours.
    struct Item {
        enum { our_request, other_request, event } kind;
        unsigned keycode;
        bool press;
        bool own = false;
    };
    struct Case {
        const char* name;
        std::vector<Item> stream;
    };
    const Case cases[] = {
        {"our press and release",
         {{Item::our_request, kY, true},
          {Item::event, kY, true, true},
          {Item::our_request, kY, false},
          {Item::event, kY, false, true}}},
        {"another client's request", {{Item::other_request, kY, true}, {Item::event, kY, true}}},
        {"a key without any request", {{Item::event, kY, true}}},
        {"only one event per request",
         {{Item::our_request, kY, true}, {Item::event, kY, true, true}, {Item::event, kY, true}}},
        // Releasing a key that is not down makes no event; the user's next one is not taken for it.
        {"request without its event",
         {{Item::our_request, kY, false}, {Item::event, kX, true}, {Item::event, kY, false}}},
        {"another client in between",
         {{Item::our_request, kY, true}, {Item::other_request, kY, true}, {Item::event, kY, true}}},
        {"event of another key", {{Item::our_request, kY, true}, {Item::event, kX, true}}},
        {"press for a release", {{Item::our_request, kY, false}, {Item::event, kY, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::OwnKeyEvents own;
        for (std::size_t i = 0; i < c.stream.size(); ++i) {
            const Item& item = c.stream[i];
            if (item.kind == Item::event) {
                EXPECT_EQ(own.is_own(item.keycode, item.press), item.own) << "item " << i;
            } else {
                own.request(item.kind == Item::our_request, item.keycode, item.press);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Against the X server of the test session.

// Every event a raw listener sees, for checking what was typed. The user's F12 is the sentinel: it
// is counted, not kept, and once it has come through, so has every key typed before it (the server
// hands all keys to the recording in the order it took them).
class Recorder {
public:
    Recorder()
        : listener_(platform::start_global_key_listener([this](const GlobalKeyEvent& e) { add(e); })) {}

    // Types the sentinel; the events before it, or nothing when it did not come through in time.
    std::optional<std::vector<GlobalKeyEvent>> settle() {
        const int expected = ++sentinels_sent_;
        sentinel_keys_.type({"F12"});
        if (!test::eventually([&] { return sentinels_seen_ >= expected; }, 5s)) return std::nullopt;
        return events();
    }
    std::vector<GlobalKeyEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The server holds back what it recorded until it next sends anything to anyone; a round trip
    // makes it send.
    void flush() { XSync(sentinel_keys_.display(), False); }

private:
    void add(const GlobalKeyEvent& event) {
        std::lock_guard lock(mutex_);
        if (event.keysym_name == "F12" && !event.self_typed) {
            if (!event.press) ++sentinels_seen_;
            return;
        }
        events_.push_back(event);
    }

    test::UserKeys sentinel_keys_;
    int sentinels_sent_ = 0;
    std::atomic<int> sentinels_seen_ = 0;
    std::mutex mutex_;
    std::vector<GlobalKeyEvent> events_;
    std::unique_ptr<platform::GlobalKeyListener> listener_;
};

// Waits until the held key has repeated at least once.
bool repeated(Recorder& recorder) {
    return test::eventually(
        [&] {
            recorder.flush();
            const auto events = recorder.events();
            return std::any_of(events.begin(), events.end(),
                               [](const GlobalKeyEvent& e) { return e.repeat; });
        },
        5s);
}

using RawKeys = test::UserKeys;

struct Seen {
    std::string keysym;
    bool press;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const std::vector<GlobalKeyEvent>& events) {
    std::vector<Seen> out;
    for (const GlobalKeyEvent& e : events)
        out.push_back({e.keysym_name, e.press});
    return out;
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << (s.press ? "+" : "-") << s.keysym;
}

TEST(KeyboardSynth, TapAndComboReachTheServerAsOneGesture) {
    Recorder recorder;
    platform::keyboard_synth().tap("y");
    platform::keyboard_synth().combo({"ctrl", "v"});
    platform::keyboard_synth().tap("enter");
    const auto settled = recorder.settle();
    ASSERT_TRUE(settled);
    const auto& events = *settled;
    const std::vector<Seen> expected = {{"y", true},      {"y", false},     {"Control_L", true},
                                        {"v", true},      {"v", false},     {"Control_L", false},
                                        {"Return", true}, {"Return", false}};
    EXPECT_EQ(seen(events), expected);
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].character, "y");
    EXPECT_EQ(events[0].keycode, events[1].keycode);
    EXPECT_EQ(events[3].state & 4, 4u) << "v is pressed while Control is down";
    EXPECT_EQ(events[6].character, "");
}

TEST(GlobalKeyListener, MarksThisProcesssOwnKeystrokesOnly) {
    RawKeys user;  // another connection, as another program or the user's keyboard
    Recorder recorder;
    platform::keyboard_synth().tap("y");
    user.type({"y"});
    platform::keyboard_synth().combo({"ctrl", "v"});
    user.type({"Control_L", "v"});
    const auto events = recorder.settle();
    ASSERT_TRUE(events);
    std::vector<std::string> marked;
    for (const GlobalKeyEvent& e : *events)
        marked.push_back((e.press ? "+" : "-") + e.keysym_name + (e.self_typed ? " (own)" : ""));
    EXPECT_EQ(marked, (std::vector<std::string>{"+y (own)", "-y (own)", "+y", "-y", "+Control_L (own)",
                                                "+v (own)", "-v (own)", "-Control_L (own)", "+Control_L",
                                                "+v", "-v", "-Control_L"}));
}

TEST(KeyboardSynth, AddsShiftForAnUpperLevelCharacter) {
    Recorder recorder;
    platform::keyboard_synth().tap(">");  // Shift+period on the US layout
    const std::vector<Seen> expected = {
        {"Shift_L", true}, {"greater", true}, {"greater", false}, {"Shift_L", false}};
    const auto events = recorder.settle();
    ASSERT_TRUE(events);
    EXPECT_EQ(seen(*events), expected);
}

TEST(KeyboardSynth, RefusesKeysTheLayoutLacksAndTypesNothing) {
    Recorder recorder;
    for (const char* key : {"keine_taste", "Greek_alpha", "€"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(platform::keyboard_synth().tap(key), Error);
    }
    // A bad key anywhere in a combination stops the whole gesture.
    EXPECT_THROW(platform::keyboard_synth().combo({"ctrl", "Greek_alpha"}), Error);
    platform::keyboard_synth().tap("y");
    const auto events = recorder.settle();
    ASSERT_TRUE(events);
    EXPECT_EQ(seen(*events), (std::vector<Seen>{{"y", true}, {"y", false}}));
}

// A key code without any keysym, put to use for the length of a test.
class SpareKey {
public:
    SpareKey(Display* display, const char* keysym) : display_(display) {
        int min_code = 0, max_code = 0;
        XDisplayKeycodes(display_, &min_code, &max_code);
        for (int code = max_code; code >= min_code && code_ == 0; --code) {
            int per_code = 0;
            KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(code), 1, &per_code);
            if (std::all_of(syms, syms + per_code, [](KeySym s) { return s == NoSymbol; })) code_ = code;
            XFree(syms);
        }
        if (code_ == 0) throw std::runtime_error("no spare key code");
        set(XStringToKeysym(keysym));
    }
    ~SpareKey() { set(NoSymbol); }
    unsigned code() const { return static_cast<unsigned>(code_); }

private:
    void set(KeySym keysym) {
        XChangeKeyboardMapping(display_, code_, 1, &keysym, 1);
        XSync(display_, False);
    }
    Display* display_;
    int code_ = 0;
};

TEST(KeyboardSynth, FollowsAKeymapChangeWhileRunning) {
    RawKeys keys;
    Recorder recorder;
    // Both sides have read the keyboard map before it changes.
    platform::keyboard_synth().tap("y");
    const auto before = recorder.settle();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 2u);
    EXPECT_THROW(platform::keyboard_synth().tap("yen"), Error);

    SpareKey spare(keys.display(), "yen");
    // The change reaches the other connections as an event; a refused tap types nothing.
    ASSERT_TRUE(test::eventually(
        [] {
            try {
                platform::keyboard_synth().tap("yen");
                return true;
            } catch (const Error&) {
                return false;
            }
        },
        5s));
    const auto events = recorder.settle();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 4u);
    EXPECT_EQ((*events)[2].keycode, spare.code());
    EXPECT_EQ((*events)[2].keysym_name, "yen");
    EXPECT_EQ((*events)[2].character, "¥");
}

TEST(GlobalKeyListener, MarksAutoRepeatOfAHeldKey) {
    RawKeys keys;
    Recorder recorder;
    const KeyCode f8 = keys.code("F8");
    keys.press(f8);
    ASSERT_TRUE(repeated(recorder)) << "the server did not repeat the key";
    keys.release(f8);
    const auto settled = recorder.settle();
    ASSERT_TRUE(settled);
    const auto& events = *settled;
    ASSERT_GE(events.size(), 3u);
    EXPECT_FALSE(events.front().repeat);
    EXPECT_FALSE(events.back().press);
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_TRUE(events[i].press && events[i].repeat) << "event " << i;
    }
}

TEST(GlobalKeyListener, StopsWhenDestroyedAndCannotStartWithoutDisplay) {
    std::atomic<int> calls = 0;
    {
        auto listener = platform::start_global_key_listener([&](const GlobalKeyEvent&) { ++calls; });
        ASSERT_NE(listener, nullptr);
    }
    // A listener that runs sees the key and the sentinel after it; the stopped one saw nothing.
    Recorder running;
    platform::keyboard_synth().tap("y");
    const auto events = running.settle();
    ASSERT_TRUE(events);
    EXPECT_EQ(seen(*events), (std::vector<Seen>{{"y", true}, {"y", false}}));
    EXPECT_EQ(calls, 0);

    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_THROW(platform::start_global_key_listener([](const GlobalKeyEvent&) {}), Error);
    setenv("DISPLAY", display.c_str(), 1);
}

using HotkeyListenerTest = test::HotkeyListenerTest;

TEST_F(HotkeyListenerTest, HeldKeyFiresOncePerPressInBothModes) {
    Recorder recorder;
    auto combination = listen("space");
    auto single_key = listen(" ");  // no combination: matched by the space bar's character
    ASSERT_NE(combination, nullptr);
    ASSERT_NE(single_key, nullptr);
    const auto space = user.code("space");
    user.press(space);
    ASSERT_TRUE(repeated(recorder)) << "the server did not repeat the key";
    user.release(space);
    user.press(space);
    user.release(space);
    ASSERT_TRUE(settle());
    EXPECT_EQ(run_posted(), 4);
    EXPECT_EQ(count_of("Hotkey erkannt: space"), 2);
    EXPECT_EQ(count_of("Hotkey erkannt:  "), 2);
}

TEST_F(HotkeyListenerTest, StartWithoutDisplayGivesNothingSilently) {
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    auto listener = start("<");
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(listener, nullptr);
    EXPECT_TRUE(test::log_messages().empty());
}

}  // namespace
}  // namespace trelvik

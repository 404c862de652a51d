// Anti-AFK's send into windows of other programs (afk_peers.h), each needing the chat key, the text
// and the line break in that order: those that read the clipboard at once, as games do, and those
// that ask for it and handle further keys until the answer comes.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "afk_peers.h"
#include "antiafk/anti_afk.h"
#include "core/app_paths.h"
#include "core/config.h"
#include "platform/keyboard_synth.h"
#include "support/test_home.h"
#include "support/ui_stall_meter.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

struct PeerReport {
    bool ready = false;                 // the peer's window has the keyboard focus
    std::vector<std::string> received;  // what it held after each change
};

PeerReport read_report(const std::filesystem::path& file) {
    PeerReport report;
    if (!std::filesystem::exists(file)) return report;
    const std::string text = test::read_file(file);
    // Whole lines only: the peer may be writing the last one.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "bereit") report.ready = true;
        if (line.starts_with('"')) report.received.push_back(Json::parse(line).get<std::string>());
    }
    return report;
}

std::string shown(const std::vector<std::string>& received) {
    std::string text;
    for (const std::string& state : received)
        text += Json(state).dump() + " ";
    return text;
}

class AfkPeerTest : public test::TestHome {};

TEST_F(AfkPeerTest, ChatKeyTextAndLineBreakArriveInThatOrder) {
    const std::string text = "/p Grüße";
    for (const test::AfkPeer& peer : test::afk_peers()) {
        SCOPED_TRACE(peer.name);
        const auto file = home / "peer.txt";
        std::filesystem::remove(file);
        const auto process = test::start_afk_peer(peer, file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return read_report(file).ready; }, 30000)) << "no keyboard focus";

        std::filesystem::remove(LOG_FILE);
        AntiAfk afk(text, 5, "<");
        afk.toggle_afk();
        test::UiStallMeter meter;
        afk.tick(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !afk.sending(); }, 5000));
        const auto worst = meter.worst();

        // Once the window holds the text and a line break, in whatever order they came; what it
        // holds then is judged below.
        const auto complete = [&](const std::vector<std::string>& received) {
            const auto holds = [&](const std::string& part) {
                return std::any_of(received.begin(), received.end(),
                                   [&](const std::string& state) { return state.find(part) != state.npos; });
            };
            return holds(text) && holds("\n");
        };
        (void)QTest::qWaitFor([&] { return complete(read_report(file).received); }, 5000);
        const auto received = read_report(file).received;
        ASSERT_FALSE(received.empty()) << "the window received nothing";
        EXPECT_EQ(received.back(), "y" + text + "\n") << shown(received);
        // That nothing waits on the UI thread is proven by the sequence's own tests; this bound only
        // catches a hang, as a shared machine's noise makes a tight one flaky. The figure is printed.
        std::printf("%s: longest stall of the UI thread %lld ms\n", peer.name.c_str(),
                    static_cast<long long>(worst.count()));
        EXPECT_LT(worst, 1000ms) << "the UI thread stood still";
        EXPECT_EQ(test::log_messages(), (std::vector<std::string>{"[INFO] Anti-AFK aktiviert",
                                                                  "[INFO] Anti-AFK Text gesendet: " + text}));
    }
}

// Another program was in the way when the text went to the clipboard: a paste would put that
// program's text (the user's own) into the chat, so nothing is typed and the attempt has failed.
TEST_F(AfkPeerTest, ClipboardThatDidNotTakeTheTextTypesNothing) {
    struct Keys : platform::KeyboardSynth {
        void combo(const std::vector<std::string>& keys) override {
            typed.insert(typed.end(), keys.begin(), keys.end());
        }
        std::vector<std::string> typed;
    } keys;
    const auto blocker = test::block_clipboard(home);
    std::filesystem::remove(LOG_FILE);
    AntiAfk afk("/p Grüße", 5, "<", {{}, &keys});
    afk.toggle_afk();
    afk.tick(true);
    EXPECT_FALSE(afk.sending());
    EXPECT_EQ(keys.typed, std::vector<std::string>{});
    EXPECT_EQ(
        test::log_messages(),
        (std::vector<std::string>{"[INFO] Anti-AFK aktiviert",
                                  "[WARNUNG] Fehler beim Anti-AFK senden: Zwischenablage nicht gesetzt"}));
}

}  // namespace
}  // namespace trelvik

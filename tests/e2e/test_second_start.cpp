// A second start of the real program beside the running one: it hands over and ends, says so when
// the running copy does not answer, and a crashed copy does not stand in the way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/constants.h"
#include "devportal/portal_server.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/member_config.h"
#include "support/test_home.h"
#include "support/x11_desktop.h"

namespace trelvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::Desktop;

const std::string kSteamId = test::DEMO_STEAM_ID;
const std::string kShown = "[INFO] Zweiter Start: Hauptfenster wird angezeigt";
const std::string kStarted = "=== Trelvik Telemetrie gestartet ===";

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound) {
    return test::eventually(condition, bound, 50ms);
}

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.open()) << "no X display; run the tests with scripts/test-session.sh";
        std::string pattern = (fs::temp_directory_path() / "trelvik-second-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        home = work / "home";
        // A runtime folder of the test's own, private as the system makes it: nothing a copy of
        // another test left there gets in the way.
        runtime = work / "runtime";
        fs::create_directories(runtime);
        ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);

        test::write_file(work / "steam" / "config" / "loginusers.vdf", test::demo_login_users());
        fs::create_directories(work / "ets2");
        test::write_file(
            home / "Documents" / "Trelvik Telemetrie" / "config.json",
            test::demo_member_config((work / "steam").string(), (work / "ets2").string()).dump(4));

        portal = std::make_unique<devportal::PortalServer>(
            devportal::Options{(work / "portal.sqlite").string(), 8765});
        ASSERT_NO_THROW(portal->start()) << "the reference portal cannot listen on 127.0.0.1:8765";
        tray = start("trayer", {"trayer"});
        ASSERT_TRUE(eventually([&] { return desktop.tray_host_running() && desktop.tray_panel(); }, 10s))
            << "trayer did not take the system tray";
    }

    void TearDown() override {
        // A stopped copy would not hear the end.
        for (auto& copy : copies) {
            if (copy) copy->signal(SIGCONT);
        }
        copies.clear();
        tray.reset();
        if (portal) portal->stop();
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    std::unique_ptr<test::ChildProcess> start(const std::string& name, std::vector<std::string> argv) {
        return std::make_unique<test::ChildProcess>(
            std::move(argv),
            std::vector<std::string>{"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string()},
            test::ChildStreams{.output_file = (work / (name + ".txt")).string(),
                               .error_file = (work / (name + ".stderr")).string()});
    }

    // A start of the program, its output in "<name>.txt"; ended with the test at the latest.
    test::ChildProcess& start_program(const std::string& name) {
        copies.push_back(start(name, {TRELVIK_PROGRAM}));
        return *copies.back();
    }

    std::string output(const std::string& name) const { return test::read_file(work / (name + ".txt")); }

    std::vector<fs::path> log_files() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry :
             fs::directory_iterator(home / "Documents" / "Trelvik Telemetrie" / "logs", ec)) {
            if (std::regex_match(entry.path().filename().string(),
                                 std::regex(R"(log_\d{4}-\d{2}-\d{2}_\d{6}\.txt)")))
                files.push_back(entry.path());
        }
        return files;
    }

    // The newest log, one entry a line.
    std::vector<std::string> log() const {
        auto files = log_files();
        if (files.empty()) return {};
        return test::log_messages(test::read_file(*std::max_element(files.begin(), files.end())));
    }
    long count(const std::string& line) const {
        const auto lines = log();
        return std::count(lines.begin(), lines.end(), line);
    }
    std::string log_text() const {
        std::string text;
        for (const auto& line : log())
            text += line + "\n";
        return text;
    }

    // The program's main window once it shows; 0 when none does.
    Window main_window() {
        std::optional<Window> window;
        EXPECT_TRUE(eventually([&] { return (window = desktop.top_level(SCRIPT_NAME)).has_value(); }, 30s))
            << log_text();
        return window.value_or(0);
    }

    std::vector<Window> tray_icons() {
        return desktop.docked_icons(desktop.tray_panel().value_or(0), "trelvik-telemetrie");
    }

    // Closed, the window goes to the tray; without a window manager the test takes it off the screen.
    void send_to_tray(Window window) {
        desktop.ask_to_close(window);
        ASSERT_TRUE(eventually([&] { return tray_icons().size() == 1; }, 10s)) << log_text();
        desktop.iconify(window);
        ASSERT_TRUE(eventually([&] { return !desktop.viewable(window); }, 5s));
    }

    Desktop desktop;
    fs::path work, home, runtime;
    std::unique_ptr<devportal::PortalServer> portal;
    std::unique_ptr<test::ChildProcess> tray;
    std::vector<std::unique_ptr<test::ChildProcess>> copies;
};

TEST_F(SecondStart, HandsOverToTheRunningCopyAndEnds) {
    test::ChildProcess& first = start_program("first");
    const Window window = main_window();
    ASSERT_NE(window, 0u);

    // From the tray: the window comes back and the icon goes.
    ASSERT_NO_FATAL_FAILURE(send_to_tray(window));
    EXPECT_EQ(start_program("second").wait_for_exit(10s), std::optional<int>(0)) << output("second");
    EXPECT_TRUE(eventually([&] { return desktop.viewable(window); }, 5s)) << log_text();
    EXPECT_TRUE(eventually([&] { return tray_icons().empty(); }, 5s));
    EXPECT_EQ(count("[INFO] App aus dem Tray wiederhergestellt"), 1) << log_text();

    // On the screen already: it stays there.
    EXPECT_EQ(start_program("third").wait_for_exit(10s), std::optional<int>(0)) << output("third");
    EXPECT_TRUE(eventually([&] { return count(kShown) == 2; }, 5s)) << log_text();
    EXPECT_TRUE(desktop.viewable(window));

    // The later starts wrote nothing, made no window or icon of their own and left the first running.
    EXPECT_EQ(log_files().size(), 1u);
    EXPECT_EQ(output("second"), "");
    EXPECT_EQ(output("third"), "");
    EXPECT_EQ(desktop.top_levels(SCRIPT_NAME), std::vector<Window>{window});
    EXPECT_TRUE(tray_icons().empty());
    EXPECT_FALSE(first.wait_for_exit(0ms));
}

TEST_F(SecondStart, OfTwoStartsAtOnceOneRuns) {
    test::ChildProcess& one = start_program("one");
    test::ChildProcess& other = start_program("other");
    std::optional<int> ended;
    ASSERT_TRUE(eventually(
        [&] { return (ended = one.wait_for_exit(0ms)) || (ended = other.wait_for_exit(0ms)); }, 30s));
    EXPECT_EQ(ended, std::optional<int>(0));
    // The one that runs may have been asked before its window was there: then it only answered.
    ASSERT_NE(main_window(), 0u);
    EXPECT_FALSE(one.wait_for_exit(0ms) && other.wait_for_exit(0ms));
    // The one that ended logged nothing (each log line also goes to its output).
    EXPECT_EQ(output(one.wait_for_exit(0ms) ? "one" : "other"), "");
    EXPECT_EQ(log_files().size(), 1u);
    EXPECT_EQ(desktop.top_levels(SCRIPT_NAME).size(), 1u);
}

TEST_F(SecondStart, HungCopyIsReportedAndNothingIsLogged) {
    test::ChildProcess& first = start_program("first");
    const Window window = main_window();
    ASSERT_NE(window, 0u);
    first.signal(SIGSTOP);

    test::ChildProcess& second = start_program("second");
    std::vector<Window> boxes;
    ASSERT_TRUE(eventually(
        [&] {
            boxes = desktop.top_levels(SCRIPT_NAME);
            std::erase(boxes, window);
            return boxes.size() == 1;
        },
        15s))
        << "no message box";
    EXPECT_FALSE(second.wait_for_exit(0ms));
    ASSERT_TRUE(eventually([&] { return desktop.focus() == boxes[0]; }, 5s))
        << "the message box has no focus";
    desktop.press_key(XK_Return);
    EXPECT_EQ(second.wait_for_exit(10s), std::optional<int>(1));
    EXPECT_EQ(log_files().size(), 1u);
    EXPECT_EQ(output("second"), "");

    // Going on, the first copy answers again; the request the second start left waiting is
    // carried out as well.
    first.signal(SIGCONT);
    EXPECT_EQ(start_program("third").wait_for_exit(10s), std::optional<int>(0)) << output("third");
    EXPECT_TRUE(eventually([&] { return count(kShown) == 2; }, 5s)) << log_text();
}

TEST_F(SecondStart, KilledCopyDoesNotBlockTheNextStart) {
    test::ChildProcess& first = start_program("first");
    ASSERT_NE(main_window(), 0u);
    first.signal(SIGKILL);
    ASSERT_EQ(first.wait_for_exit(5s), std::optional<int>(128 + SIGKILL));
    const auto left = [&] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(runtime))
            files.push_back(entry.path().filename());
        return files;
    }();
    EXPECT_FALSE(left.empty()) << "a killed copy leaves its lock and socket behind";
    ASSERT_TRUE(eventually([&] { return !desktop.top_level(SCRIPT_NAME); }, 5s));

    // Both starts may fall into one second, and so into one log file name.
    for (const auto& file : log_files())
        fs::remove(file);
    start_program("next");
    ASSERT_NE(main_window(), 0u);
    EXPECT_TRUE(eventually([&] { return log_files().size() == 1 && count(kStarted) > 0; }, 10s));
    for (const auto& line : log())
        EXPECT_FALSE(test::starts_with(line, "[WARNUNG] Schutz")) << line;

    // It took over the channel as well.
    EXPECT_EQ(start_program("later").wait_for_exit(10s), std::optional<int>(0)) << output("later");
    EXPECT_TRUE(eventually([&] { return count(kShown) == 1; }, 5s)) << log_text();
}

// The Windows installer asks the running copy on its channel to quit before it replaces the files:
// the copy answers and ends as from the tray's "Beenden"; other requests change nothing.
TEST_F(SecondStart, QuitRequestOnTheChannelEndsTheRunningCopy) {
    test::ChildProcess& first = start_program("first");
    ASSERT_NE(main_window(), 0u);
    const auto ask = [&](const std::string& request) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (runtime / "trelvik-telemetrie.socket").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[64];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<size_t>(got));
        }
        ::close(fd);
        return answer;
    };

    EXPECT_EQ(ask("weg\n"), "");
    EXPECT_FALSE(first.wait_for_exit(1s));
    EXPECT_EQ(ask("beenden\n"), "ok\n");
    EXPECT_EQ(first.wait_for_exit(20s), std::optional<int>(0)) << log_text();
    const auto lines = log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[INFO] Beenden auf Wunsch des Installationsprogramms") << log_text();
    EXPECT_EQ(lines.back(), "App wird komplett beendet");
    EXPECT_EQ(tray_icons().size(), 0u);
    // Nothing left for the next start to mistake for a running copy.
    EXPECT_FALSE(fs::exists(runtime / "trelvik-telemetrie.lock"));
    EXPECT_FALSE(fs::exists(runtime / "trelvik-telemetrie.socket"));
}

}  // namespace
}  // namespace trelvik

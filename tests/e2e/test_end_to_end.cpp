// The real program, driven the way a driver uses it: real keys and mouse clicks on the test display,
// with the reference portal, the game simulator, a Discord peer and a tray host as its counterparts.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "devportal/portal_server.h"
#include "platform/credentials.h"
#include "platform/keyboard_synth.h"
#include "platform/system.h"
#include "support/child_process.h"
#include "support/discord_peer.h"
#include "support/eventually.h"
#include "support/member_config.h"
#include "support/test_home.h"
#include "support/x11_desktop.h"

namespace trelvik {
namespace {

using test::Desktop;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

const std::string kSteamId = test::DEMO_STEAM_ID;
const std::string kRule = "========================";
const std::string kUploadStart = "[INFO] ####### Telemetrie Speicherung  ########";
const std::string kUploadEnd = "[INFO] ########################################";
const std::string kQuitLine = "App wird komplett beendet";

// The program is polled from outside; every 50 ms is often enough.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound) {
    return test::eventually(condition, bound, 50ms);
}
using test::starts_with;

// A child process with its standard output (and error) in files; ended with the test at the latest.
std::unique_ptr<test::ChildProcess> start_process(std::vector<std::string> argv, const fs::path& output,
                                                  const fs::path& home, std::vector<std::string> env = {}) {
    env.insert(env.begin(), "HOME=" + home.string());
    return std::make_unique<test::ChildProcess>(
        std::move(argv), std::move(env),
        test::ChildStreams{.output_file = output.string(), .error_file = output.string() + ".stderr"});
}

void type_text(const std::string& text) {
    auto& keyboard = platform::keyboard_synth();
    for (char c : text)
        keyboard.tap(std::string(1, c));
}

// The log of one start, with what the manager's thread wrote picked out.
struct StartLog {
    std::vector<std::string> lines;

    // Everything up to the telemetry manager's start must come exactly so; the presence thread's one
    // line may fall anywhere after the banner and is taken out first.
    void expect_start(std::vector<std::string> expected, const std::string& presence) const {
        std::vector<std::string> rest = lines;
        const auto banner = std::find(rest.begin(), rest.end(), kRule);
        ASSERT_NE(banner, rest.end()) << "no banner";
        const auto banner_end = std::find(banner + 1, rest.end(), kRule);
        auto line = std::find(rest.begin(), rest.end(), presence);
        ASSERT_NE(line, rest.end()) << "missing: " << presence;
        EXPECT_GT(line - rest.begin(), banner_end - rest.begin()) << "before the banner: " << presence;
        EXPECT_EQ(std::count(rest.begin(), rest.end(), presence), 1);
        rest.erase(line);
        ASSERT_GE(rest.size(), expected.size());
        rest.resize(expected.size());
        EXPECT_EQ(rest, expected);
    }

    // The telemetry thread's lines after the manager's start.
    std::vector<std::string> telemetry() const {
        std::vector<std::string> result;
        auto start = std::find(lines.begin(), lines.end(), "[INFO] TelemetryManager gestartet");
        for (auto line = start; line != lines.end(); ++line) {
            if (starts_with(*line, "[INFO] Telemetrie ") || starts_with(*line, "[INFO] ####") ||
                starts_with(*line, "[DEBUG] ") || starts_with(*line, "[POST] "))
                result.push_back(*line);
        }
        return result;
    }

    long count(const std::string& wanted) const { return std::count(lines.begin(), lines.end(), wanted); }
    bool has(const std::string& wanted) const { return count(wanted) > 0; }
    bool has_prefix(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return starts_with(l, prefix); });
    }
};

// Everything one start of the program works with: the test display, a work folder with the home, the
// reference portal on its compiled-in port, a tray host; the game simulator and the program once
// started. Made once per suite, whose cases then check one behaviour each, in their order.
class Stage {
public:
    // Ends with `ready` set, or with the failure that kept it from getting there.
    void open() {
        ASSERT_TRUE(desktop.open()) << "no X display; run the tests with scripts/test-session.sh";
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(runtime && *runtime) << "XDG_RUNTIME_DIR is not set; run with scripts/test-session.sh";
        runtime_dir = runtime;
        std::string pattern = (fs::temp_directory_path() / "trelvik-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        home = work / "home";
        fs::create_directories(home);
        test::write_file(work / "steam" / "config" / "loginusers.vdf", test::demo_login_users());
        fs::create_directories(work / "ets2");

        portal = std::make_unique<devportal::PortalServer>(
            devportal::Options{(work / "portal.sqlite").string(), 8765});
        try {
            portal->start();
        } catch (const std::exception& e) {
            FAIL() << "the reference portal cannot listen on 127.0.0.1:8765 (is another portal running?): "
                   << e.what();
        }
        ASSERT_FALSE(fs::exists("/dev/shm/SCSTelemetry"))
            << "/dev/shm/SCSTelemetry exists: another game simulator (or a killed one's block) is in the way";

        tray = start_process({"trayer"}, work / "trayer.txt", home);
        ASSERT_TRUE(eventually([&] { return desktop.tray_host_running() && desktop.tray_panel(); }, 10s))
            << "trayer did not take the system tray";
        ready = true;
    }

    ~Stage() {
        program.reset();
        simulator.reset();
        // A killed simulator leaves the game's block behind, as a killed game does.
        ::shm_unlink("/SCSTelemetry");
        tray.reset();
        if (portal) portal->stop();
        try {
            platform::credential_store().remove();
        } catch (const std::exception&) {
        }
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    // extra_env holds "NAME=value" entries that replace the inherited ones of that name.
    void start_program(const std::vector<std::string>& extra_env = {}) {
        program = start_process({TRELVIK_PROGRAM}, work / "program.txt", home, extra_env);
    }

    void start_simulator() {
        simulator =
            start_process({TRELVIK_GAMESIM, "--drive", "--speedup", "20"}, work / "gamesim.txt", home);
        const auto output = [&] { return test::read_file(work / "gamesim.txt"); };
        ASSERT_TRUE(eventually([&] { return output().find("Neuer Auftrag") != std::string::npos; }, 10s))
            << output();
    }

    fs::path log_folder() const { return home / "Documents" / "Trelvik Telemetrie" / "logs"; }

    // The start's one log file, read whole.
    std::string log_text() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(log_folder(), ec)) {
            if (std::regex_match(entry.path().filename().string(),
                                 std::regex(R"(log_\d{4}-\d{2}-\d{2}_\d{6}\.txt)")))
                return test::read_file(entry.path());
        }
        return "";
    }

    StartLog log() const { return {test::log_messages(log_text())}; }

    bool wait_for_line(const std::string& line, std::chrono::milliseconds bound = 10s) {
        return eventually([&] { return log().has(line); }, bound);
    }

    // A folder chooser of the first start, answered by typing the path into its focused name field.
    void choose_folder(const std::string& title, const std::optional<fs::path>& folder) {
        std::optional<Window> dialog;
        ASSERT_TRUE(eventually([&] { return (dialog = desktop.top_level(title)).has_value(); }, 30s))
            << "no dialog \"" << title << "\"\n"
            << log_text();
        ASSERT_TRUE(eventually([&] { return desktop.focus() == *dialog; }, 5s)) << title << " has no focus";
        if (folder) {
            type_text(folder->string());
            platform::keyboard_synth().tap("enter");
        } else {
            platform::keyboard_synth().tap("esc");
        }
        ASSERT_TRUE(eventually([&] { return !desktop.viewable(*dialog); }, 10s)) << title << " stays open";
    }

    Window main_window() {
        std::optional<Window> window;
        EXPECT_TRUE(eventually([&] { return (window = desktop.top_level(SCRIPT_NAME)).has_value(); }, 30s))
            << log_text();
        return window.value_or(0);
    }

    // Closing the window: the log says so, the toast fails without a notification service, the
    // window asks to be minimised and its icon docks into the tray.
    Window close_to_tray(Window window) {
        desktop.watch_window_manager_requests();
        desktop.ask_to_close(window);
        EXPECT_TRUE(wait_for_line("[INFO] Hauptfenster geschlossen, Telemetrie läuft weiter"));
        EXPECT_TRUE(eventually([&] { return desktop.iconify_requested(window); }, 5s));
        std::vector<Window> icons;
        const Window panel = desktop.tray_panel().value_or(0);
        EXPECT_TRUE(eventually(
            [&] { return (icons = desktop.docked_icons(panel, "trelvik-telemetrie")).size() == 1; }, 10s))
            << icons.size() << " icons\n"
            << log_text();
        EXPECT_TRUE(eventually(
            [&] { return log().has_prefix("[WARNUNG] Hinweis konnte nicht angezeigt werden: "); }, 10s));
        EXPECT_FALSE(log().has_prefix("[FEHLER] Tray-Icon"));
        return icons.empty() ? 0 : icons.front();
    }

    // Right-clicks the tray icon and picks an entry of its menu by its place.
    void pick_from_tray_menu(Window icon, int entry, int entries) {
        const auto before = desktop.viewable_popups("trelvik-telemetrie");
        const auto at = desktop.box(icon);
        desktop.click(icon, at.width / 2, at.height / 2, Button3);
        std::optional<Window> menu;
        ASSERT_TRUE(eventually(
            [&] {
                for (Window window : desktop.viewable_popups("trelvik-telemetrie")) {
                    if (std::find(before.begin(), before.end(), window) == before.end()) menu = window;
                }
                return menu.has_value();
            },
            5s))
            << "the tray icon shows no menu";
        const auto box = desktop.box(*menu);
        desktop.click(*menu, box.width / 2, box.height * (2 * entry + 1) / (2 * entries));
    }

    std::optional<int> wait_for_exit() { return program->wait_for_exit(5s); }

    // Every log entry also went to standard output, and none of them is an error.
    void expect_clean_log() {
        const std::string text = log_text();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(test::read_file(work / "program.txt"), text);
        for (const std::string& line : log().lines)
            EXPECT_FALSE(starts_with(line, "[FEHLER]") || starts_with(line, "[LOGGER FEHLER]")) << line;
    }

    Desktop desktop;
    fs::path runtime_dir, work, home;
    std::unique_ptr<devportal::PortalServer> portal;
    std::unique_ptr<test::ChildProcess> tray, simulator, program;
    bool ready = false;
};

// One stage per suite.
class OneStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stage = std::make_unique<Stage>();
        stage->open();
    }
    static void TearDownTestSuite() { stage.reset(); }
    void SetUp() override { ASSERT_TRUE(stage && stage->ready) << "the stage could not be set up"; }

    static inline std::unique_ptr<Stage> stage;
};

std::string banner_system() {
    return "Betriebssystem: " + platform::os_description() + " (" + std::to_string(sizeof(void*) * 8) +
           "bit)";
}

std::string plugin_line(const fs::path& ets2) {
    const fs::path shipped = fs::path(TRELVIK_PROGRAM).parent_path() / "scs-telemetry.dll";
    if (fs::exists(shipped))
        return "[INFO] scs-telemetry.dll wurde nach " + (ets2 / "bin" / "win_x64" / "plugins").string() +
               " kopiert.";
    return "[WARNUNG] Plugin: '" + shipped.string() + "' existiert nicht!";
}

// The same group again and again; the last may have been cut short by the quit.
void expect_upload_groups(const std::vector<std::string>& lines, const std::vector<std::regex>& group,
                          std::size_t at_least) {
    ASSERT_GE(lines.size(), group.size() * at_least);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], group[i % group.size()])) << "line " << i << ": " << lines[i];
}

std::regex literal(const std::string& text) {
    return std::regex(std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
}

// The first start: the folder choosers, then one run of the program until it is quit from its menu.
class FirstStart : public OneStart {
protected:
    static void SetUpTestSuite() {
        OneStart::SetUpTestSuite();
        if (!stage->ready) return;
        discord = std::make_unique<test::DiscordPeer>((stage->runtime_dir / "discord-ipc-0").string());
        stage->ready = discord->listening();
        if (stage->ready) stage->start_program();
    }
    static void TearDownTestSuite() {
        OneStart::TearDownTestSuite();
        discord.reset();
    }

    static inline std::unique_ptr<test::DiscordPeer> discord;
    static inline Window window = 0;
};

TEST_F(FirstStart, AsksForTheFoldersAndOpensTheWindow) {
    Stage& s = *stage;
    ASSERT_NO_FATAL_FAILURE(s.choose_folder("Steam Ordner auswählen", s.work / "steam"));
    ASSERT_NO_FATAL_FAILURE(s.choose_folder("Euro Truck Simulator Ordner auswählen", s.work / "ets2"));
    ASSERT_NO_FATAL_FAILURE(s.choose_folder("American Truck Simulator Ordner auswählen", std::nullopt));
    window = s.main_window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(s.desktop.box(window).width, 450);
    EXPECT_EQ(s.desktop.box(window).height, 245);
}

// The game starts after the program, as it mostly does.
TEST_F(FirstStart, UploadsOnceTheGameRuns) {
    Stage& s = *stage;
    ASSERT_TRUE(s.wait_for_line("[INFO] TelemetryManager gestartet")) << s.log_text();
    ASSERT_NO_FATAL_FAILURE(s.start_simulator());
    ASSERT_TRUE(eventually([&] { return s.log().count(kUploadEnd) >= 2; }, 15s)) << s.log_text();
}

// The presence shows the rank once the member check stored it.
TEST_F(FirstStart, PresenceShowsTheRankOfTheMemberCheck) {
    Stage& s = *stage;
    auto activity_with_rank = [&]() -> std::optional<Json> {
        for (const auto& frame : discord->frames()) {
            if (!frame.body.is_object()) continue;
            const Json shown = frame.body.value(Json::json_pointer("/args/activity"), Json::object());
            if (frame.opcode == 1 && frame.body.value("cmd", "") == "SET_ACTIVITY" &&
                shown.value("state", "") == "Rang: Fahrer")
                return frame.body;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return activity_with_rank().has_value(); }, 12s));
    const auto frames = discord->frames();
    EXPECT_EQ(frames.at(0).opcode, 0u);
    EXPECT_EQ(frames.at(0).body, (Json{{"v", 1}, {"client_id", build::DISCORD_APP_ID}}));
    const Json activity = *activity_with_rank();
    EXPECT_EQ(activity["args"]["pid"], s.program->pid());
    EXPECT_TRUE(activity["nonce"].is_string());
    EXPECT_EQ(activity["args"]["activity"],
              (Json{{"state", "Rang: Fahrer"},
                    {"details", "Mitglied: Demo Fahrer"},
                    {"assets", {{"large_image", "logo-hell"}, {"large_text", "Trelvik Spedition"}}}}));
}

// The hotkey switches Anti-AFK on, which types its text at once into the running game, and off.
TEST_F(FirstStart, HotkeySwitchesAntiAfkWhichTypesAtOnce) {
    Stage& s = *stage;
    ASSERT_TRUE(s.desktop.press_key(XK_less));
    ASSERT_TRUE(s.wait_for_line("[INFO] Anti-AFK Text gesendet: /p")) << s.log_text();
    ASSERT_TRUE(s.desktop.press_key(XK_less));
    ASSERT_TRUE(s.wait_for_line("[INFO] Anti-AFK deaktiviert")) << s.log_text();
    std::vector<std::string> afk;
    for (const auto& line : s.log().lines) {
        if (line.find("Hotkey") != std::string::npos || line.find("Anti-AFK") != std::string::npos)
            afk.push_back(line);
    }
    EXPECT_EQ(afk, (std::vector<std::string>{"Hotkey erkannt: <", "[INFO] Anti-AFK aktiviert",
                                             "[INFO] Anti-AFK Text gesendet: /p", "Hotkey erkannt: <",
                                             "[INFO] Anti-AFK deaktiviert"}));
}

// Closed, the program goes on in the tray; its menu brings the window back. Without a window
// manager nobody honours the request to minimise, so the test does what one would.
TEST_F(FirstStart, ClosedWindowGoesToTheTrayWhoseMenuBringsItBack) {
    Stage& s = *stage;
    ASSERT_NE(window, 0u);
    const Window icon = s.close_to_tray(window);
    ASSERT_NE(icon, 0u);
    s.desktop.iconify(window);
    ASSERT_TRUE(eventually([&] { return !s.desktop.viewable(window); }, 5s));
    ASSERT_NO_FATAL_FAILURE(s.pick_from_tray_menu(icon, 0, 2));
    ASSERT_TRUE(s.wait_for_line("[INFO] App aus dem Tray wiederhergestellt")) << s.log_text();
    EXPECT_TRUE(eventually([&] { return s.desktop.viewable(window); }, 5s));
    EXPECT_TRUE(eventually(
        [&] { return s.desktop.docked_icons(*s.desktop.tray_panel(), "trelvik-telemetrie").empty(); }, 5s));
}

// Quit through the menu while uploads go on.
TEST_F(FirstStart, QuitFromTheMenuEndsTheProgram) {
    Stage& s = *stage;
    ASSERT_NE(window, 0u);
    s.desktop.click(window, 30, 14);
    // The drop-down's background (#333333 on the display's 24-bit TrueColor) beside its entry.
    ASSERT_TRUE(eventually([&] { return s.desktop.pixel(window, 4, 39) == 0x333333; }, 5s))
        << "the menu \"Telemetrie\" does not open";
    s.desktop.click(window, 30, 39);
    EXPECT_EQ(s.wait_for_exit(), std::optional<int>(0)) << s.log_text();
    // A lock left behind names this process's ID, which the system may give the next start.
    EXPECT_FALSE(fs::exists(s.runtime_dir / "trelvik-telemetrie.lock"));
}

TEST_F(FirstStart, LogsTheStartInOrderAndNoError) {
    Stage& s = *stage;
    const StartLog started = s.log();
    started.expect_start(
        {"[INFO] Config gespeichert", "[INFO] Config gespeichert", "[INFO] Config gespeichert",
         "[INFO] Config gespeichert", kRule, banner_system(), "SteamID: " + kSteamId,
         "Steam-Name: Demo Fahrer", "UserID: 0", std::string("Telemetrie-Version: ") + SCRIPT_VERSION, kRule,
         "=== Trelvik Telemetrie gestartet ===", "[INFO] Config geladen", "SteamID: " + kSteamId,
         "[INFO] API_KEY erfolgreich überprüft.", "[INFO] Config gespeichert", plugin_line(s.work / "ets2"),
         "Die Trelvik Telemetrie hat die neuste Version", "[INFO] TelemetryManager gestartet"},
        "[INFO] Discord Client verbunden ✅");
    ASSERT_FALSE(started.lines.empty());
    EXPECT_EQ(started.lines.back(), kQuitLine);
    s.expect_clean_log();
}

// The very first run already uploads under the account the Steam prompt found.
TEST_F(FirstStart, UploadsUnderTheAccountTheSteamPromptFound) {
    Stage& s = *stage;
    auto telemetry = s.log().telemetry();
    ASSERT_FALSE(telemetry.empty());
    EXPECT_EQ(telemetry.front(), "[INFO] Telemetrie verbunden ✅ (ETS2)");
    telemetry.erase(telemetry.begin());
    expect_upload_groups(
        telemetry,
        {literal(kUploadStart), literal("[DEBUG] SteamID : " + kSteamId),
         std::regex(R"(\[POST\] \[INFO\] Gespeichert\. Trucky AuftragsID: #\d+)"), literal(kUploadEnd)},
        2);
    EXPECT_GE(s.portal->job_count(), 2);
}

TEST_F(FirstStart, QuitTakesThePresenceDown) {
    EXPECT_TRUE(eventually(
        [&] {
            const auto frames = discord->frames();
            return !frames.empty() && frames.back().opcode == 2;
        },
        5s));
}

TEST_F(FirstStart, ConfigurationHoldsTheAnswersAndTheMemberCheck) {
    Stage& s = *stage;
    EXPECT_EQ(Json::parse(test::read_file(s.home / "Documents" / "Trelvik Telemetrie" / "config.json")),
              (Json{{"steam_path", (s.work / "steam").string()},
                    {"steam_id", kSteamId},
                    {"steam_name", "Demo Fahrer"},
                    {"ets2_path", (s.work / "ets2").string()},
                    {"ats_path", "notset"},
                    {"afk_text", "/p"},
                    {"afk_interval", 5},
                    {"afk_hotkey", "<"},
                    {"rank", "Fahrer"},
                    {"uID", 1}}));
}

// A later start with what the first one left behind, the game already running: one run until it
// is quit from the tray.
class LaterStart : public OneStart {
protected:
    static void SetUpTestSuite() {
        OneStart::SetUpTestSuite();
        if (!stage->ready) return;
        test::write_file(
            stage->home / "Documents" / "Trelvik Telemetrie" / "config.json",
            test::demo_member_config((stage->work / "steam").string(), (stage->work / "ets2").string())
                .dump(4));
        stage->start_simulator();
        stage->ready = !::testing::Test::HasFatalFailure();
        if (stage->ready) stage->start_program();
    }
};

TEST_F(LaterStart, AsksNothingAndUploads) {
    Stage& s = *stage;
    const Window window = s.main_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return s.log().count(kUploadEnd) >= 3; }, 20s)) << s.log_text();

    // Quit from the tray while uploads go on.
    const Window icon = s.close_to_tray(window);
    ASSERT_NE(icon, 0u);
    ASSERT_NO_FATAL_FAILURE(s.pick_from_tray_menu(icon, 1, 2));
    EXPECT_EQ(s.wait_for_exit(), std::optional<int>(0)) << s.log_text();
}

TEST_F(LaterStart, LogsTheStartInOrderAndNoError) {
    Stage& s = *stage;
    const StartLog started = s.log();
    started.expect_start(
        {"=== Trelvik Telemetrie gestartet ===", "[INFO] Config geladen", kRule, banner_system(),
         "SteamID: " + kSteamId, "Steam-Name: Demo Fahrer", "UserID: 1",
         std::string("Telemetrie-Version: ") + SCRIPT_VERSION, kRule,
         "=== Trelvik Telemetrie gestartet ===", "[INFO] Config geladen", "SteamID: " + kSteamId,
         "[INFO] API_KEY erfolgreich überprüft.", "[INFO] Config gespeichert", plugin_line(s.work / "ets2"),
         "Die Trelvik Telemetrie hat die neuste Version", "[INFO] TelemetryManager gestartet"},
        "[WARNUNG] Discord RPC nicht verfügbar: Kein Discord-Client gefunden");
    ASSERT_FALSE(started.lines.empty());
    EXPECT_EQ(started.lines.back(), kQuitLine);
    s.expect_clean_log();
}

// Every stored job is in the portal with the JSON types the program sent.
TEST_F(LaterStart, StoresEveryJobWithItsTypes) {
    Stage& s = *stage;
    auto telemetry = s.log().telemetry();
    ASSERT_FALSE(telemetry.empty());
    EXPECT_EQ(telemetry.front(), "[INFO] Telemetrie verbunden ✅ (ETS2)");
    telemetry.erase(telemetry.begin());
    expect_upload_groups(
        telemetry,
        {literal(kUploadStart), literal("[DEBUG] SteamID : " + kSteamId),
         std::regex(R"(\[POST\] \[INFO\] Gespeichert\. Trucky AuftragsID: #\d+)"), literal(kUploadEnd)},
        3);

    std::vector<long long> ids;
    for (const auto& line : telemetry) {
        if (starts_with(line, "[POST] [INFO] Gespeichert."))
            ids.push_back(std::stoll(line.substr(line.find('#') + 1)));
    }
    ASSERT_GE(ids.size(), 3u);
    // An upload cut short by the quit may have been stored without its answer being logged.
    EXPECT_GE(s.portal->job_count(), static_cast<long long>(ids.size()));
    EXPECT_LE(s.portal->job_count(), static_cast<long long>(ids.size()) + 1);
    const std::set<std::string> cities{"Hamburg", "Frankfurt am Main"};
    const std::set<std::string> cargos{"Maschinenteile", "Papierrollen", "Tiefkühlkost", "Baustoffe",
                                       "Elektronik"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE("job #" + std::to_string(ids[i]));
        if (i > 0) {
            EXPECT_EQ(ids[i], ids[i - 1] + 1);
        }
        const auto job = s.portal->job(ids[i]);
        ASSERT_TRUE(job);
        EXPECT_EQ((*job)["steam_id"], kSteamId);
        EXPECT_EQ((*job)["uID"], 1);
        EXPECT_EQ((*job)["game"], "ETS2");
        ASSERT_TRUE((*job)["city"].is_string() && (*job)["destCity"].is_string() &&
                    (*job)["cargo"].is_string());
        EXPECT_TRUE(cities.contains((*job)["city"].get<std::string>())) << (*job)["city"];
        EXPECT_TRUE(cities.contains((*job)["destCity"].get<std::string>())) << (*job)["destCity"];
        EXPECT_NE((*job)["city"], (*job)["destCity"]);
        EXPECT_TRUE(cargos.contains((*job)["cargo"].get<std::string>())) << (*job)["cargo"];
        ASSERT_TRUE((*job)["distance"].is_number_float()) << (*job)["distance"];
        EXPECT_GE((*job)["distance"].get<double>(), 0);
        EXPECT_LE((*job)["distance"].get<double>(), 490);
        // The arrival time is a text while on the way and the number 0 once the route is done.
        EXPECT_TRUE((*job)["time"].is_string() || (*job)["time"] == 0) << (*job)["time"];
        ASSERT_TRUE((*job)["kmh"].is_number_integer()) << (*job)["kmh"];
        EXPECT_GE((*job)["kmh"].get<long long>(), 0);
        EXPECT_LE((*job)["kmh"].get<long long>(), 100);
        ASSERT_TRUE((*job)["coordX"].is_number_float() && (*job)["coordY"].is_number_float());
        EXPECT_GE((*job)["coordX"].get<double>(), -7590);
        EXPECT_LE((*job)["coordX"].get<double>(), -5820);
    }
}

// A game killed where it stood leaves its block with the last reading: the program notices that the
// game renders no more, says so, shows the game as gone and stops uploading.
class KilledGame : public OneStart {};

TEST_F(KilledGame, IsDisconnectedWithinTwentySeconds) {
    Stage& s = *stage;
    test::write_file(
        s.home / "Documents" / "Trelvik Telemetrie" / "config.json",
        test::demo_member_config((s.work / "steam").string(), (s.work / "ets2").string()).dump(4));
    ASSERT_NO_FATAL_FAILURE(s.start_simulator());
    ASSERT_NO_FATAL_FAILURE(s.start_program());
    ASSERT_NE(s.main_window(), 0u);
    ASSERT_TRUE(eventually([&] { return s.log().count(kUploadEnd) >= 2; }, 20s)) << s.log_text();

    s.simulator->signal(SIGKILL);
    ASSERT_TRUE(s.simulator->wait_for_exit(5s));
    const auto killed = Clock::now();
    ASSERT_TRUE(fs::exists("/dev/shm/SCSTelemetry"));
    ASSERT_TRUE(eventually([&] { return s.log().has("[INFO] Telemetrie getrennt ❌"); }, 25s)) << s.log_text();
    EXPECT_LE(Clock::now() - killed, 20s);
    EXPECT_EQ(s.log().count("[WARNUNG] Spiel antwortet nicht mehr: Telemetrie seit 15 s unverändert"), 1);

    // Nothing goes up any more; the upload under way at the moment may still end.
    std::this_thread::sleep_for(3s);
    const auto lines = s.log().lines;
    const auto gone = std::find(lines.begin(), lines.end(), "[INFO] Telemetrie getrennt ❌");
    EXPECT_EQ(std::find(gone, lines.end(), kUploadStart), lines.end()) << s.log_text();
}

// Standard output held in a file while a test runs and given back at its end, also when it fails.
class CapturedStdout {
public:
    CapturedStdout() { testing::internal::CaptureStdout(); }
    ~CapturedStdout() {
        if (!taken_) std::cout << take();
    }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    std::string take() {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

// The regular files below a folder that contain the text; symbolic links are not followed.
std::vector<fs::path> files_containing(const fs::path& root, const std::string& text, int& scanned) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        ++scanned;
        if (test::read_file(it->path()).find(text) != std::string::npos) found.push_back(it->path());
    }
    return found;
}

// The member's API key reaches the program in the portal's answer and leaves it only in request
// bodies to the portal: no file, no output and no line of the portal's request log holds it, and
// the program opens no connection to any other address.
class Secrets : public OneStart {};

TEST_F(Secrets, ApiKeyStaysOutOfFilesAndOutputAndOnlyThePortalIsContacted) {
    Stage& s = *stage;
    // The portal once more, now logging each request's method, path and status to our output.
    s.portal->stop();
    CapturedStdout portal_output;
    s.portal = std::make_unique<devportal::PortalServer>(
        devportal::Options{(s.work / "portal.sqlite").string(), 8765, SCRIPT_VERSION, true});
    ASSERT_NO_THROW(s.portal->start());
    const std::string key = s.portal->members().at(0).api_key;
    ASSERT_GE(key.size(), 16u) << "a short key could turn up by chance";

    const fs::path config = s.home / "Documents" / "Trelvik Telemetrie" / "config.json";
    test::write_file(
        config, test::demo_member_config((s.work / "steam").string(), (s.work / "ets2").string()).dump(4));
    ASSERT_NO_FATAL_FAILURE(s.start_simulator());
    // Every address the program connects or sends to, noted by a preloaded library. The sanitizer
    // runtime must then let another library come before it.
    const fs::path connections = s.work / "connections.txt";
    const char* asan = std::getenv("ASAN_OPTIONS");
    ASSERT_NO_FATAL_FAILURE(s.start_program(
        {std::string("LD_PRELOAD=") + TRELVIK_CONNECT_RECORDER, "TRELVIK_CONNECT_LOG=" + connections.string(),
         "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
             "verify_asan_link_order=0"}));
    const Window window = s.main_window();
    ASSERT_NE(window, 0u);
    auto stored = [&] {
        const auto lines = s.log().lines;
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return starts_with(line, "[POST] [INFO] Gespeichert.");
        });
    };
    ASSERT_TRUE(eventually([&] { return stored() >= 2; }, 20s)) << s.log_text();
    const Window icon = s.close_to_tray(window);
    ASSERT_NE(icon, 0u);
    ASSERT_NO_FATAL_FAILURE(s.pick_from_tray_menu(icon, 1, 2));
    EXPECT_EQ(s.wait_for_exit(), std::optional<int>(0)) << s.log_text();
    s.portal->stop();
    const std::string request_log = portal_output.take();

    // The key did travel: the answer brought it, and the portal stores a job only for a body that
    // carries the member's key.
    EXPECT_TRUE(s.log().has("[INFO] API_KEY erfolgreich überprüft."));
    EXPECT_GE(s.portal->job_count(), 2);

    int scanned = 0;
    std::vector<fs::path> holders = files_containing(s.home, key, scanned);
    // What the program may write outside its home: the session's XDG folders (the keyring there
    // keeps its secrets encrypted).
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const char* folder = std::getenv(var);
        if (!folder || !*folder) continue;
        for (auto& file : files_containing(folder, key, scanned))
            holders.push_back(file);
    }
    EXPECT_TRUE(holders.empty()) << "the key is in " << holders.front();
    EXPECT_TRUE(fs::exists(config));
    EXPECT_FALSE(s.log_text().empty());
    EXPECT_GE(scanned, 2);
    for (const fs::path& output : {s.work / "program.txt", s.work / "program.txt.stderr"}) {
        ASSERT_TRUE(fs::exists(output));
        EXPECT_EQ(test::read_file(output).find(key), std::string::npos) << output;
    }

    EXPECT_EQ(request_log.find(key), std::string::npos);
    static const std::regex request_line(R"(((GET|POST) (/\S*) (\d{3})) 127\.0\.0\.1:\d+)");
    std::vector<std::string> requests;
    std::istringstream lines(request_log);
    for (std::string line; std::getline(lines, line);) {
        if (std::smatch m; std::regex_match(line, m, request_line)) requests.push_back(m[1]);
    }
    for (const char* seen : {"POST /Telemetry/auth.php 200", "GET /Telemetry/download/version.json 200",
                             "POST /Telemetry/telemetry.php 200"}) {
        EXPECT_NE(std::find(requests.begin(), requests.end(), seen), requests.end()) << seen << "\n"
                                                                                     << request_log;
    }

    // Every connection to the portal, and kept: the start's requests share one, the uploads of the
    // telemetry thread another (the portal keeps an idle connection longer than the second between
    // two uploads); an upload cut short by the quit may have connected without its request being
    // logged.
    std::vector<std::string> peers = test::log_messages(test::read_file(connections));
    ASSERT_FALSE(peers.empty()) << "the preloaded recorder noted nothing";
    for (const std::string& peer : peers)
        EXPECT_EQ(peer, "127.0.0.1 8765");
    EXPECT_GE(requests.size(), 4u);
    EXPECT_LE(peers.size(), 3u) << requests.size() << " requests";
}

}  // namespace
}  // namespace trelvik

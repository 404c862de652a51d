// The Windows program as a driver gets it: the zip of scripts/build-windows.sh unpacked into a
// folder of its own and started under Wine on the test display, with the reference portal on
// loopback, the Windows game simulator publishing Local\SCSTelemetry and a Discord peer on the
// named pipe. Run by scripts/test-windows.sh inside its Wine session (WINEPREFIX, USER set); the
// Windows build's folder comes in TRELVIK_WINDOWS_BUILD.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "devportal/portal_server.h"
#include "platform/keyboard_synth.h"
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
using test::starts_with;

const std::string kSteamId = test::DEMO_STEAM_ID;
const std::string kUploadEnd = "[INFO] ########################################";
// The update box once ended every other start: the program is started this often with it.
constexpr int kNewerVersionStarts = 20;
// Wine names a program's X windows after its executable.
const std::string kInstance = "trelvik-telemetrie.exe";

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound) {
    return test::eventually(condition, bound, 100ms);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A Linux path as the Windows program sees it through Wine's drive Z:.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

class WindowsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        build = env("TRELVIK_WINDOWS_BUILD");
        if (build.empty())
            GTEST_SKIP() << "TRELVIK_WINDOWS_BUILD is not set; scripts/test-windows.sh sets it";
        ASSERT_FALSE(env("WINEPREFIX").empty()) << "run through scripts/test-windows.sh";
        ASSERT_TRUE(desktop.open()) << "no X display";

        std::string pattern = (fs::temp_directory_path() / "trelvik-wine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work = pattern;
        const std::string program_folder = windows_path(work / "Meine Programme");

        // The zip as a driver unpacks it, into any folder.
        std::vector<fs::path> zips;
        for (const auto& entry : fs::directory_iterator(build)) {
            if (std::regex_match(entry.path().filename().string(),
                                 std::regex(R"(trelvik-telemetrie-[0-9.]+-win64\.zip)")))
                zips.push_back(entry.path());
        }
        ASSERT_EQ(zips.size(), 1u) << "one zip in " << build;
        fs::create_directories(work / "Meine Programme");
        test::ChildProcess unzip(
            {"unzip", "-q", zips[0].string(), "-d", (work / "Meine Programme").string()});
        ASSERT_EQ(unzip.wait_for_exit(60s), 0);
        program = work / "Meine Programme" / zips[0].stem() / "trelvik-telemetrie.exe";
        ASSERT_TRUE(fs::exists(program)) << program;

        test::write_file(work / "steam" / "config" / "loginusers.vdf", test::demo_login_users());
        fs::create_directories(work / "ets2");
        documents = fs::path(env("WINEPREFIX")) / "drive_c" / "users" / env("USER") / "Documents";
        ASSERT_TRUE(fs::is_directory(documents)) << documents;
        test::write_file(
            documents / "Trelvik Telemetrie" / "config.json",
            test::demo_member_config(windows_path(work / "steam"), windows_path(work / "ets2")).dump(4));

        portal = std::make_unique<devportal::PortalServer>(
            devportal::Options{(work / "portal.sqlite").string(), 8765});
        ASSERT_NO_THROW(portal->start()) << "the reference portal cannot listen on 127.0.0.1:8765";

        tray = std::make_unique<test::ChildProcess>(std::vector<std::string>{"trayer"},
                                                    std::vector<std::string>{}, "",
                                                    (work / "trayer.txt").string());
        ASSERT_TRUE(eventually([&] { return desktop.tray_host_running() && desktop.tray_panel(); }, 10s))
            << "trayer did not take the system tray";
    }

    void TearDown() override {
        program_run.reset();
        simulator.reset();
        holder.reset();
        discord.reset();
        tray.reset();
        if (portal) portal->stop();
        std::error_code ec;
        if (!work.empty()) fs::remove_all(work, ec);
        if (!documents.empty()) fs::remove_all(documents / "Trelvik Telemetrie", ec);
    }

    // Runs a command line as Windows passes it, unquoted: the installer takes its folder from the
    // rest of the line after /D=, blanks included.
    std::optional<int> run_command_line(const std::string& line, const std::string& name,
                                        std::chrono::milliseconds bound) {
        const fs::path batch = work / (name + ".bat");
        test::write_file(batch, "@" + line + "\r\n@exit /b %errorlevel%\r\n");
        return wine({"cmd", "/c", windows_path(batch)}, name + ".txt")->wait_for_exit(bound);
    }

    // A value in the user's registry as `reg query` prints it; nothing when there is none.
    std::optional<std::string> registry_value(const std::string& key, const std::string& name) {
        const std::string out = "reg-" + std::to_string(++registry_queries) + ".txt";
        if (wine({"reg", "query", key, "/v", name}, out)->wait_for_exit(60s) != 0) return std::nullopt;
        // "    <name>    REG_<type>    <value>"
        const std::string start = "    " + name + "    REG_";
        std::istringstream in(output(out));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!starts_with(line, start)) continue;
            const auto value = line.find("    ", start.size());
            return value == std::string::npos ? "" : line.substr(value + 4);
        }
        return std::nullopt;
    }

    // A program of the Windows build tree, which finds its DLLs through WINEPATH.
    std::unique_ptr<test::ChildProcess> helper(const std::vector<std::string>& args,
                                               const std::string& output) {
        return wine(args, output, {"WINEPATH=" + env("TRELVIK_WINDOWS_BUILD_PATH")});
    }
    // The unpacked program, on its own.
    std::unique_ptr<test::ChildProcess> wine(const std::vector<std::string>& args, const std::string& output,
                                             std::vector<std::string> environment = {"WINEPATH="}) {
        std::vector<std::string> command{"wine"};
        command.insert(command.end(), args.begin(), args.end());
        environment.push_back("QT_PLUGIN_PATH=");
        return std::make_unique<test::ChildProcess>(command, environment, "", (work / output).string());
    }

    std::string output(const std::string& name) const { return test::read_file(work / name); }

    fs::path log_folder() const { return documents / "Trelvik Telemetrie" / "logs"; }

    // The texts a window of that title shows, one control a line, as window_texts.exe reads them.
    std::string texts(const std::string& title) {
        const std::string out = "texts-" + std::to_string(++text_reads) + ".txt";
        helper({(build / "bin" / "window_texts.exe").string(), title}, out)->wait_for_exit(60s);
        return output(out);
    }
    bool shows(const std::string& title, const std::string& text) {
        return texts(title).find(text) != std::string::npos;
    }

    // The one-copy guard's lock in the Wine user's temporary folder.
    fs::path lock_file() const {
        return fs::path(env("WINEPREFIX")) / "drive_c" / "users" / env("USER") / "Temp" /
               "trelvik-telemetrie.lock";
    }

    // The newest start's log: a start that failed and was tried again leaves its own behind.
    std::string log_text() const {
        std::error_code ec;
        fs::path newest;
        for (const auto& entry : fs::directory_iterator(log_folder(), ec)) {
            if (std::regex_match(entry.path().filename().string(),
                                 std::regex(R"(log_\d{4}-\d{2}-\d{2}_\d{6}\.txt)")) &&
                entry.path().filename() > newest.filename())
                newest = entry.path();
        }
        return newest.empty() ? "" : test::read_file(newest);
    }
    std::vector<std::string> log() const { return test::log_messages(log_text()); }
    bool logged(const std::string& line) const {
        const auto lines = log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    long count(const std::string& line) const {
        const auto lines = log();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool wait_for_line(const std::string& line, std::chrono::milliseconds bound = 20s) const {
        return eventually([&] { return logged(line); }, bound);
    }

    // The frames the Discord peer printed, one JSON object a line.
    std::vector<Json> discord_frames() const {
        std::vector<Json> frames;
        std::istringstream in(output("discord.txt"));
        for (std::string line; std::getline(in, line);) {
            Json frame = Json::parse(line, nullptr, false);
            if (frame.is_object()) frames.push_back(frame);
        }
        return frames;
    }

    std::optional<Window> window(const std::string& title, std::chrono::milliseconds bound = 30s) {
        std::optional<Window> found;
        eventually([&] { return (found = desktop.top_level(title)).has_value(); }, bound);
        return found;
    }

    // Starts the unpacked program and waits for its member check, its main window and that many
    // uploads.
    void start_program(long uploads) {
        program_run = wine({program.string()}, "program.txt");
        const auto ready = [&] { return count(kUploadEnd) >= uploads && window(SCRIPT_NAME, 0ms); };
        ASSERT_TRUE(wait_for_line("[INFO] API_KEY erfolgreich überprüft.", 60s) &&
                    eventually([&] { return ready() || program_run->wait_for_exit(0ms); }, 30s) && ready())
            << log_text() << output("program.txt");
    }

    // Whether the window shows a pixel of that colour (0xRRGGBB) on a grid of 3 pixels.
    bool shows_colour(Window window, unsigned long colour) {
        const auto b = desktop.box(window);
        for (int y = 0; y < b.height; y += 3) {
            for (int x = 0; x < b.width; x += 3) {
                if (desktop.pixel(window, x, y) == colour) return true;
            }
        }
        return false;
    }

    // Clicks a button of the main window by its place in the window as the layout puts it.
    void click(Window window, int x, int y) { desktop.click(window, x, y); }

    // The first start's folder chooser, answered as a driver does: the folder's path typed into its
    // name field, or Escape. Wine's chooser has a title of its own; it is the program's largest window.
    void choose_folder(const std::optional<fs::path>& folder) {
        std::optional<Window> chooser;
        ASSERT_TRUE(eventually(
            [&] {
                for (Window shown : desktop.shown_windows(kInstance)) {
                    if (!chooser || desktop.box(shown).width > desktop.box(*chooser).width) chooser = shown;
                }
                return chooser.has_value();
            },
            60s))
            << log_text();
        // The name field, left of the file type and above the buttons.
        const auto box = desktop.box(*chooser);
        desktop.click(*chooser, box.width * 57 / 100, box.height - 41);
        if (folder) {
            for (char c : windows_path(*folder))
                platform::keyboard_synth().tap(std::string(1, c));
            platform::keyboard_synth().tap("enter");
        } else {
            platform::keyboard_synth().tap("esc");
        }
        ASSERT_TRUE(eventually([&] { return !desktop.viewable(*chooser); }, 20s)) << "the chooser stays open";
    }

    test::Desktop desktop;
    fs::path build, work, program, documents;
    std::unique_ptr<devportal::PortalServer> portal;
    std::unique_ptr<test::ChildProcess> tray, discord, simulator, holder, program_run;
    int registry_queries = 0;
    int text_reads = 0;
};

TEST_F(WindowsEndToEnd, UnpackedZipRunsAgainstPortalGameAndDiscord) {
    discord =
        helper({(build / "bin" / "discord_peer.exe").string(), "\\\\.\\pipe\\discord-ipc-0"}, "discord.txt");
    ASSERT_TRUE(eventually([&] { return starts_with(output("discord.txt"), "bereit"); }, 60s))
        << "the Discord peer does not listen";
    const std::string simulator_exe = (build / "bin" / "trelvik-gamesim.exe").string();
    simulator = helper({simulator_exe, "--drive", "--speedup", "20"}, "gamesim.txt");
    ASSERT_TRUE(
        eventually([&] { return output("gamesim.txt").find("Neuer Auftrag") != std::string::npos; }, 60s))
        << output("gamesim.txt");
    // A second telemetry tool, as many drivers run one: it keeps the game's block open.
    holder = helper({simulator_exe, "--hold"}, "holder.txt");
    ASSERT_TRUE(eventually([&] { return starts_with(output("holder.txt"), "Block offen"); }, 60s))
        << output("holder.txt");

    // The start, the member check and the uploads, in the log of the Wine user's Documents folder.
    ASSERT_NO_FATAL_FAILURE(start_program(2));
    EXPECT_TRUE(fs::exists(lock_file()));
    const auto lines = log();
    static const std::regex system_line(R"(Betriebssystem: Windows (\d+|\d+\.\d+|Vista) \(64bit\))");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return std::regex_match(line, system_line);
    })) << log_text();
    EXPECT_TRUE(logged("[INFO] Telemetrie verbunden ✅ (ETS2)")) << log_text();
    EXPECT_TRUE(logged("[INFO] Discord Client verbunden ✅")) << log_text();
    for (const std::string& line : lines)
        EXPECT_FALSE(starts_with(line, "[FEHLER]")) << line;

    std::vector<long long> ids;
    for (const auto& line : lines) {
        if (starts_with(line, "[POST] [INFO] Gespeichert. Trucky AuftragsID: #"))
            ids.push_back(std::stoll(line.substr(line.find('#') + 1)));
    }
    ASSERT_GE(ids.size(), 2u) << log_text();
    for (long long id : ids) {
        SCOPED_TRACE("job #" + std::to_string(id));
        const auto job = portal->job(id);
        ASSERT_TRUE(job);
        EXPECT_EQ((*job)["steam_id"], kSteamId);
        EXPECT_EQ((*job)["uID"], 1);
        EXPECT_EQ((*job)["game"], "ETS2");
        EXPECT_TRUE((*job)["city"].is_string() && (*job)["destCity"].is_string() &&
                    (*job)["cargo"].is_string());
        EXPECT_TRUE((*job)["distance"].is_number_float()) << (*job)["distance"];
        EXPECT_TRUE((*job)["time"].is_string() || (*job)["time"] == 0) << (*job)["time"];
        EXPECT_TRUE((*job)["kmh"].is_number_integer()) << (*job)["kmh"];
        EXPECT_TRUE((*job)["coordX"].is_number_float() && (*job)["coordY"].is_number_float());
    }

    // Presence over the named pipe: the handshake, then the activity with the member's rank.
    ASSERT_TRUE(eventually(
        [&] {
            for (const Json& frame : discord_frames()) {
                if (frame.value("opcode", -1) == 1 &&
                    frame.value(Json::json_pointer("/body/cmd"), std::string()) == "SET_ACTIVITY" &&
                    frame.value(Json::json_pointer("/body/args/activity/state"), std::string()) ==
                        "Rang: Fahrer")
                    return true;
            }
            return false;
        },
        20s))
        << output("discord.txt");
    const auto frames = discord_frames();
    EXPECT_EQ(frames.at(0).value("opcode", -1), 0);
    EXPECT_EQ(frames.at(0).value("body", Json()), (Json{{"v", 1}, {"client_id", build::DISCORD_APP_ID}}));
    // After a second start the peer holds the frames of both: the activity is looked for, not counted to.
    const auto activity = std::find_if(frames.begin(), frames.end(), [](const Json& frame) {
        return frame.value(Json::json_pointer("/body/cmd"), std::string()) == "SET_ACTIVITY";
    });
    ASSERT_NE(activity, frames.end());
    EXPECT_TRUE(activity->value(Json::json_pointer("/body/args/pid"), Json()).is_number_integer())
        << *activity;

    // The main window; the hotkey pressed on the display while it has the focus switches Anti-AFK.
    const auto main_window = window(SCRIPT_NAME);
    ASSERT_TRUE(main_window) << log_text();
    click(*main_window, 200, 120);
    ASSERT_TRUE(desktop.press_key(XK_less));
    ASSERT_TRUE(wait_for_line("[INFO] Anti-AFK aktiviert")) << log_text();
    ASSERT_TRUE(wait_for_line("[INFO] Anti-AFK Text gesendet: /p")) << log_text();
    ASSERT_TRUE(desktop.press_key(XK_less));
    ASSERT_TRUE(wait_for_line("[INFO] Anti-AFK deaktiviert")) << log_text();
    EXPECT_EQ(count("Hotkey erkannt: <"), 2) << log_text();

    // The README's picture: scripts/test-windows.sh --screenshot.
    if (const std::string picture = env("TRELVIK_SCREENSHOT"); !picture.empty()) {
        test::ChildProcess shot({"import", "-window", std::to_string(*main_window), picture});
        EXPECT_EQ(shot.wait_for_exit(30s), 0);
    }

    // The game killed while the other tool holds its block: on Windows the block then lives on with
    // the last reading. The program notices that the game renders no more and stops uploading.
    simulator->signal(SIGKILL);
    ASSERT_TRUE(simulator->wait_for_exit(10s));
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for_line("[INFO] Telemetrie getrennt ❌", 30s)) << log_text();
    EXPECT_LE(std::chrono::steady_clock::now() - killed, 20s);
    EXPECT_EQ(count("[WARNUNG] Spiel antwortet nicht mehr: Telemetrie seit 15 s unverändert"), 1)
        << log_text();
    std::this_thread::sleep_for(3s);
    const auto after_kill = log();
    const auto gone = std::find(after_kill.begin(), after_kill.end(), "[INFO] Telemetrie getrennt ❌");
    EXPECT_EQ(std::find(gone, after_kill.end(), "[INFO] ####### Telemetrie Speicherung  ########"),
              after_kill.end())
        << log_text();

    // The fleet window from the menu and the log viewer from its button, as windows of their own.
    click(*main_window, 115, 15);
    click(*main_window, 115, 40);
    const auto fleet = window("Dein Fuhrpark");
    ASSERT_TRUE(fleet) << log_text();
    // Windows of their own open where Wine puts them, over the main window.
    desktop.raise(*main_window);
    click(*main_window, 360, 54);
    std::string log_name;
    for (const auto& entry : fs::directory_iterator(log_folder()))
        log_name = entry.path().filename().string();
    const auto log_viewer = window("Log - " + log_name);
    ASSERT_TRUE(log_viewer) << log_text();

    // Closed, the main window goes to the notification area; the other two stay. Without a window
    // manager nobody honours the request to minimise, so the test does what one would.
    desktop.ask_to_close(*main_window);
    ASSERT_TRUE(wait_for_line("[INFO] Hauptfenster geschlossen, Telemetrie läuft weiter")) << log_text();
    desktop.iconify(*main_window);
    // The panel's own windows and an icon not yet laid out are 0 or 1 pixel wide: a click there
    // reaches nothing.
    const Window panel = desktop.tray_panel().value_or(0);
    std::vector<Window> icons;
    const auto docked = [&] {
        icons = desktop.docked_icons(panel, "");
        std::erase_if(icons, [&](Window icon) {
            const auto b = desktop.box(icon);
            return b.width < 8 || b.height < 8;
        });
        return !icons.empty();
    };
    ASSERT_TRUE(eventually(docked, 20s)) << log_text();
    // The toast is the balloon of the one icon: no second icon of its own, also while it shows. Wine's
    // explorer.exe draws each icon in a window of its own inside the tray's socket.
    for (int look = 0; look < 6; ++look) {
        const auto drawn = desktop.docked_icons(panel, "explorer.exe");
        EXPECT_EQ(drawn.size(), 1u) << "look " << look;
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_FALSE(desktop.viewable(*main_window));
    EXPECT_TRUE(desktop.viewable(*fleet));
    EXPECT_TRUE(desktop.viewable(*log_viewer));

    // Quit from the icon's menu: its second entry. A click that reaches the icon before Wine has it
    // ready for input is lost, as a user's would be: like the user, the test right-clicks again.
    const auto before = desktop.viewable_popups(kInstance);
    std::optional<Window> menu;
    const auto menu_shows = [&] {
        for (Window popup : desktop.viewable_popups(kInstance)) {
            if (std::find(before.begin(), before.end(), popup) == before.end()) menu = popup;
        }
        return menu.has_value();
    };
    for (int attempt = 0; attempt < 4 && !menu; ++attempt) {
        docked();
        for (Window icon : icons) {
            const auto at = desktop.box(icon);
            desktop.click(icon, at.width / 2, at.height / 2, Button3);
            if (eventually(menu_shows, 3s)) break;
        }
    }
    ASSERT_TRUE(menu) << "no icon shows the menu (" << icons.size() << " docked)\n" << log_text();
    const auto box = desktop.box(*menu);
    desktop.click(*menu, box.width / 2, box.height * 3 / 4);
    EXPECT_EQ(program_run->wait_for_exit(20s), std::optional<int>(0)) << log_text();
    EXPECT_EQ(log().back(), "App wird komplett beendet");
    // Wine gives a later process the ID this lock names.
    EXPECT_FALSE(fs::exists(lock_file()));
}

// The portal names a newer version: the box comes while the main window is being built, the driver
// dismisses it, and the window shows the banner. Each start is a new program on a new log.
TEST_F(WindowsEndToEnd, NewerVersionBoxIsDismissedAndTheBannerShown) {
    portal->set_latest_version("9.9.9");
    // TRELVIK_NEWER_VERSION_STARTS=100 measures the rate of failed starts; each start is judged on its own.
    const std::string wanted = env("TRELVIK_NEWER_VERSION_STARTS");
    const int starts = wanted.empty() ? kNewerVersionStarts : std::stoi(wanted);
    int failed = 0;
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        std::error_code ec;
        fs::remove_all(log_folder(), ec);
        const std::string out = "newer-" + std::to_string(start) + ".txt";
        bool ran_through = false;
        [&] {
            program_run = wine({program.string()}, out);
            ASSERT_TRUE(wait_for_line("[UPDATE INFO] Ein Update für die Trelvik Telemetrie ist verfügbar!", 60s))
                << log_text() << output(out);
            // The window is not shown yet: the one window of that title is the box.
            const auto box = window(SCRIPT_NAME);
            ASSERT_TRUE(box) << log_text();
            click(*box, 10, 10);
            ASSERT_TRUE(desktop.press_key(XK_Return));
            std::optional<Window> main_window;
            ASSERT_TRUE(eventually(
                [&] {
                    // A program that ended shows nothing more.
                    if (program_run->wait_for_exit(0ms)) return true;
                    const auto shown = desktop.top_levels(SCRIPT_NAME);
                    if (shown.size() != 1 || shown[0] == *box) return false;
                    main_window = shown[0];
                    return true;
                },
                30s))
                << log_text() << output(out);
            ASSERT_TRUE(main_window) << "the program ended\n" << log_text() << output(out);
            ASSERT_TRUE(eventually([&] { return shows_colour(*main_window, 0xEE2727); }, 20s)) << log_text();
            // A few ticks of the window, then the program is still there.
            std::this_thread::sleep_for(2s);
            ASSERT_FALSE(program_run->wait_for_exit(0ms)) << log_text() << output(out);
            EXPECT_FALSE(logged("Die Trelvik Telemetrie hat die neuste Version")) << log_text();
            ran_through = true;
        }();
        if (!ran_through) {
            ++failed;
            if (const auto code = program_run->wait_for_exit(5s))
                std::cout << "start " << start << ": the program ended with " << *code << "\n";
        }
        program_run->signal(SIGKILL);
        ASSERT_TRUE(program_run->wait_for_exit(20s));
        ASSERT_TRUE(eventually([&] { return !window(SCRIPT_NAME, 0ms); }, 20s));
    }
    std::cout << failed << " of " << starts << " starts failed\n";
    EXPECT_EQ(failed, 0);
}

// A second start of the same program brings the running copy's window back and ends; a killed
// copy does not stand in the way of the next start.
TEST_F(WindowsEndToEnd, SecondStartHandsOverAndAKilledCopyDoesNotBlock) {
    const auto log_files = [&] {
        std::error_code ec;
        long files = 0;
        for (auto it = fs::directory_iterator(log_folder(), ec); !ec && it != fs::directory_iterator(); ++it)
            ++files;
        return files;
    };
    ASSERT_NO_FATAL_FAILURE(start_program(0));
    const auto main_window = window(SCRIPT_NAME);
    ASSERT_TRUE(main_window) << log_text();
    desktop.ask_to_close(*main_window);
    ASSERT_TRUE(wait_for_line("[INFO] Hauptfenster geschlossen, Telemetrie läuft weiter")) << log_text();
    desktop.iconify(*main_window);
    ASSERT_TRUE(eventually([&] { return !desktop.viewable(*main_window); }, 10s));

    const long logs = log_files();
    auto second = wine({program.string()}, "second.txt");
    EXPECT_EQ(second->wait_for_exit(60s), std::optional<int>(0)) << output("second.txt");
    EXPECT_TRUE(wait_for_line("[INFO] Zweiter Start: Hauptfenster wird angezeigt")) << log_text();
    EXPECT_TRUE(eventually([&] { return desktop.viewable(*main_window); }, 20s)) << log_text();
    EXPECT_EQ(log_files(), logs);
    EXPECT_EQ(output("second.txt"), "");

    program_run->signal(SIGKILL);
    ASSERT_TRUE(program_run->wait_for_exit(20s));
    ASSERT_TRUE(eventually([&] { return !window(SCRIPT_NAME, 0ms); }, 20s));
    // The next start gets past the guard: it starts its own log, which only the running copy does.
    program_run = wine({program.string()}, "next.txt");
    EXPECT_TRUE(eventually([&] { return log_files() > logs; }, 60s)) << output("next.txt");
}

// The installer as a company rolls it out: silently, into a folder with a blank in its name, with
// the start entry; the installed program started through its Start-menu entry; the same version
// installed again over the running program; removed silently while it runs again.
TEST_F(WindowsEndToEnd, InstallerInstallsUpgradesTheRunningProgramAndUninstalls) {
    fs::path installer = env("TRELVIK_WINDOWS_INSTALLER");
    if (installer.empty()) {
        for (const auto& entry : fs::directory_iterator(build)) {
            if (std::regex_match(entry.path().filename().string(),
                                 std::regex(R"(trelvik-telemetrie-[0-9.]+-win64-setup\.exe)")))
                installer = entry.path();
        }
    }
    ASSERT_TRUE(fs::exists(installer)) << "no installer in " << build;
    const std::string ca = env("TRELVIK_TEST_CA");
    const auto signed_by_test_ca = [&](const fs::path& file) {
        test::ChildProcess verify({"osslsigncode", "verify", "-CAfile", ca, "-in", file.string()}, {}, "",
                                  (work / "verify.txt").string());
        return verify.wait_for_exit(60s) == 0;
    };

    const fs::path folder = work / "Meine Programme" / "Trelvik Telemetrie";
    const std::string install_line = windows_path(installer) + " /S /DESKTOP=1 /AUTOSTART=1 /D=" + windows_path(folder);
    ASSERT_EQ(run_command_line(install_line, "install", 300s), std::optional<int>(0)) << output("install.txt");

    const fs::path installed = folder / "trelvik-telemetrie.exe";
    const auto left_over = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name == ".installation" || name.ends_with(".trelvik-alt")) found.push_back(name);
        }
        return found;
    };
    for (const char* file : {"trelvik-telemetrie.exe", "uninstall.exe", "Qt6Core.dll", "platforms/qwindows.dll",
                             "translations/qt_de.qm"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    EXPECT_EQ(left_over(), std::vector<std::string>{});
    if (!ca.empty()) {
        EXPECT_TRUE(signed_by_test_ca(installer)) << output("verify.txt");
        EXPECT_TRUE(signed_by_test_ca(installed)) << output("verify.txt");
        EXPECT_TRUE(signed_by_test_ca(folder / "uninstall.exe")) << output("verify.txt");
    }

    // The Start-menu entry and the desktop shortcut asked for.
    const fs::path profile = fs::path(env("WINEPREFIX")) / "drive_c" / "users" / env("USER");
    const fs::path start_menu_entry =
        profile / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Trelvik Telemetrie.lnk";
    const fs::path desktop_shortcut = profile / "Desktop" / "Trelvik Telemetrie.lnk";
    ASSERT_TRUE(fs::exists(start_menu_entry));
    EXPECT_TRUE(fs::exists(desktop_shortcut));
    auto link = helper({(build / "bin" / "link_target.exe").string(), windows_path(start_menu_entry)}, "link.txt");
    ASSERT_EQ(link->wait_for_exit(60s), std::optional<int>(0)) << output("link.txt");
    std::string target = output("link.txt");
    while (!target.empty() && (target.back() == '\n' || target.back() == '\r'))
        target.pop_back();
    EXPECT_EQ(lower(target), lower(windows_path(installed)));

    // The entry in the list of installed apps and the start entry, in the user's own hive.
    const std::string uninstall_key = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trelvik Telemetrie)";
    const std::string run_key = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)";
    const std::string quoted_uninstaller = "\"" + windows_path(folder / "uninstall.exe") + "\"";
    const std::vector<std::pair<std::string, std::string>> entry{
        {"DisplayName", "Trelvik Telemetrie"},
        {"DisplayVersion", SCRIPT_VERSION},
        {"Publisher", "Trelvik Spedition"},
        {"DisplayIcon", windows_path(installed) + ",0"},
        {"InstallLocation", windows_path(folder)},
        {"UninstallString", quoted_uninstaller},
        {"QuietUninstallString", quoted_uninstaller + " /S"},
    };
    for (const auto& [name, value] : entry)
        EXPECT_EQ(registry_value(uninstall_key, name), std::optional<std::string>(value)) << name;
    const auto size = registry_value(uninstall_key, "EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_GT(std::stoul(*size, nullptr, 16), 10'000ul) << *size;  // KiB, the Qt DLLs alone weigh more
    const std::string start_entry = "\"" + windows_path(installed) + "\"";
    EXPECT_EQ(registry_value(run_key, "Trelvik Telemetrie"), std::optional<std::string>(start_entry));

    // A copy that cannot quit yet, as while it asks for the Steam folder on a first start: the
    // installer is told so at once, gives up with its exit code and leaves the files as they were.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(installed.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const fs::path config = documents / "Trelvik Telemetrie" / "config.json";
    fs::rename(config, work / "config.json");
    program_run = wine({target}, "first-start.txt");
    // Wine's folder chooser has a title of its own.
    ASSERT_TRUE(eventually([&] { return !desktop.shown_windows(kInstance).empty(); }, 60s))
        << output("first-start.txt");
    const auto first_inode = inode();
    const std::string reinstall_line = windows_path(installer) + " /S /D=" + windows_path(folder);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(run_command_line(reinstall_line, "refused", 300s), std::optional<int>(2)) << output("refused.txt");
    // Not after the 20 s it gives a copy that has promised to quit.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 15s);
    EXPECT_EQ(inode(), first_inode);
    EXPECT_EQ(left_over(), std::vector<std::string>{});

    // The same through the installer's pages, as a driver meets it: the folder of the installation as
    // it was installed, the user addressed as on every page, and at "Installieren" the box that says
    // what to do, below the line that says how long the installer waits.
    auto pages = wine({installer.string()}, "pages.txt");
    const std::string setup_title = "Installation von " + std::string(SCRIPT_NAME);
    const auto setup = window(setup_title, 60s);
    ASSERT_TRUE(setup) << output("pages.txt");
    const auto go_on_to = [&](const std::string& shown) {
        const auto at = desktop.box(*setup);
        desktop.click(*setup, at.width - 136, at.height - 21);
        return eventually([&] { return shows(setup_title, shown); }, 30s);
    };
    // The folder field, a line of its own: no backslash after the folder.
    ASSERT_TRUE(go_on_to(windows_path(folder) + "\n")) << texts(setup_title);
    ASSERT_TRUE(
        go_on_to("Wählen Sie aus, was zusätzlich eingerichtet werden soll. Ein Eintrag im Startmenü wird "
                 "immer angelegt."))
        << texts(setup_title);
    ASSERT_TRUE(
        go_on_to("Schließen Sie die Auswahl im Fenster von Trelvik Telemetrie ab oder brechen Sie sie ab"))
        << texts(setup_title);
    EXPECT_TRUE(
        shows(setup_title, "Trelvik Telemetrie wird gebeten, sich zu beenden (höchstens 25 Sekunden) …"))
        << texts(setup_title);
    pages->signal(SIGKILL);
    ASSERT_TRUE(pages->wait_for_exit(20s));
    EXPECT_EQ(inode(), first_inode);

    // The driver finishes the folder choice: the copy starts and runs on, the request forgotten.
    ASSERT_NO_FATAL_FAILURE(choose_folder(work / "steam"));
    ASSERT_NO_FATAL_FAILURE(choose_folder(work / "ets2"));
    ASSERT_NO_FATAL_FAILURE(choose_folder(std::nullopt));
    ASSERT_TRUE(wait_for_line("[INFO] TelemetryManager gestartet", 60s)) << log_text();
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(program_run->wait_for_exit(0ms)) << log_text();
    EXPECT_FALSE(logged("[INFO] Beenden auf Wunsch des Installationsprogramms")) << log_text();
    program_run->signal(SIGKILL);
    ASSERT_TRUE(program_run->wait_for_exit(20s));
    ASSERT_TRUE(eventually([&] { return desktop.shown_windows(kInstance).empty(); }, 20s));
    fs::rename(work / "config.json", config);

    // Started as the entry starts it, with no help from the build tree: member check and upload.
    simulator = helper({(build / "bin" / "trelvik-gamesim.exe").string(), "--drive", "--speedup", "20"},
                       "gamesim.txt");
    program = target;
    ASSERT_NO_FATAL_FAILURE(start_program(1));

    // The same version again over the running program, the folder from the earlier installation: the
    // program is asked to quit, the files are new, the start entry stays although the second run did
    // not ask for it.
    const auto before = inode();
    ASSERT_EQ(run_command_line(windows_path(installer) + " /S", "reinstall", 300s), std::optional<int>(0))
        << output("reinstall.txt");
    EXPECT_EQ(program_run->wait_for_exit(30s), std::optional<int>(0)) << log_text();
    EXPECT_TRUE(logged("[INFO] Beenden auf Wunsch des Installationsprogramms")) << log_text();
    EXPECT_FALSE(fs::exists(lock_file()));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(left_over(), std::vector<std::string>{});
    EXPECT_EQ(registry_value(run_key, "Trelvik Telemetrie"), std::optional<std::string>(start_entry));
    EXPECT_TRUE(fs::exists(start_menu_entry));
    EXPECT_TRUE(fs::exists(desktop_shortcut));
    std::error_code ec;
    fs::remove_all(log_folder(), ec);
    ASSERT_NO_FATAL_FAILURE(start_program(0));

    // Removed while it runs: it is asked to quit; what is the user's stays. The uninstaller runs on
    // from a copy of itself, so its end is seen in the folder.
    ASSERT_EQ(wine({(folder / "uninstall.exe").string(), "/S"}, "uninstall.txt")->wait_for_exit(60s),
              std::optional<int>(0));
    EXPECT_EQ(program_run->wait_for_exit(30s), std::optional<int>(0)) << log_text();
    EXPECT_TRUE(eventually([&] { return !fs::exists(folder); }, 60s)) << "left in the folder: " << [&] {
        std::string names;
        for (const auto& file : fs::recursive_directory_iterator(folder, ec))
            names += file.path().string() + " ";
        return names;
    }();
    EXPECT_FALSE(fs::exists(start_menu_entry));
    EXPECT_FALSE(fs::exists(desktop_shortcut));
    EXPECT_FALSE(registry_value(uninstall_key, "DisplayName"));
    EXPECT_FALSE(registry_value(run_key, "Trelvik Telemetrie"));
    EXPECT_TRUE(fs::is_regular_file(documents / "Trelvik Telemetrie" / "config.json"));
    EXPECT_FALSE(fs::is_empty(log_folder()));
}

}  // namespace
}  // namespace trelvik

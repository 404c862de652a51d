// The home folder and the system's name as the program finds them at start. On Windows this runs
// under Wine for a user named "Jürgen" (scripts/test-windows.sh), so the profile folder's path is
// not ASCII.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "core/app_paths.h"
#include "core/config.h"
#include "core/logger.h"
#include "core/startup.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

namespace fs = std::filesystem;

// Where the system keeps the user's profile, as its shell says.
fs::path profile_from_environment() {
#ifdef _WIN32
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    return profile ? fs::path(profile) : fs::path();
#else
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) : fs::path();
#endif
}

// The program's folders, its log and its configuration in the real home folder, whatever its name.
TEST(HomeFolder, HoldsTheProgramsFoldersLogAndConfiguration) {
    const fs::path home = platform::home_folder();
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(fs::equivalent(home, profile_from_environment())) << path_to_utf8(home);

    RunContext run(home);
    setup_app_folders(run);
    const fs::path folder = home / "Documents" / "Trelvik Telemetrie";
    EXPECT_EQ(APP_FOLDER, folder);
    create_logger("[INFO] Ordner von " + path_to_utf8(home.filename()));
    Json config = Json::object();
    config["steam_path"] = path_to_utf8(home / "Steam");
    save_config(config);
    EXPECT_EQ(load_config()["steam_path"], path_to_utf8(home / "Steam"));

    const std::string line = "[INFO] Ordner von " + path_to_utf8(home.filename());
    const auto lines = test::log_messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Paths from Qt's dialogs and older configuration files come with "/" on Windows too; shown, they
// use the system's separator only.
TEST(ShownPath, UsesTheSystemsSeparator) {
#ifdef _WIN32
    EXPECT_EQ(shown_path(path_from_utf8("C:/Program Files (x86)/Steam") / "bin" / "win_x64"),
              "C:\\Program Files (x86)\\Steam\\bin\\win_x64");
    EXPECT_EQ(shown_path(path_from_utf8("//Server/Freigabe/Spiele")), "\\\\Server\\Freigabe\\Spiele");
#else
    EXPECT_EQ(shown_path(path_from_utf8("/home/jürgen/.steam") / "bin"), "/home/jürgen/.steam/bin");
    // A backslash is a character of the name here.
    EXPECT_EQ(shown_path(path_from_utf8("/tmp/a\\b")), "/tmp/a\\b");
#endif
    EXPECT_EQ(shown_path(path_from_utf8("notset")), "notset");
}

TEST(SystemBanner, NamesTheSystemAndThePointerWidth) {
    const std::string text = system_banner_text();
    static const std::regex line(R"((Windows (\d+|\d+\.\d+|Vista)|Linux \S+) \(64bit\))");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

}  // namespace
}  // namespace trelvik

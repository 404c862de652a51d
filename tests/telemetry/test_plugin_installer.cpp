#include "telemetry/plugin_installer.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

// A folder as Qt's folder chooser gives it, and as older configuration files hold it: with "/",
// on Windows too.
std::string chooser_form(const std::filesystem::path& folder) {
    const std::u8string text = folder.generic_u8string();
    return std::string(text.begin(), text.end());
}

class PluginInstallerTest : public test::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        plugin = home / "scs-telemetry.dll";
        test::write_file(plugin, "plugin-bytes");
    }
    std::filesystem::path plugin_folder(const std::string& game_folder) {
        return home / game_folder / "bin" / "win_x64" / "plugins";
    }
    std::filesystem::path plugin;
};

TEST_F(PluginInstallerTest, CopiesIntoAFreshGameFolderOnce) {
    // A folder of its own for each: on Windows "ets2" and "ETS2" name the same folder.
    int number = 0;
    for (const char* game : {"ETS2", "ats", "ets2"}) {
        const std::string folder = "Spiel " + std::to_string(++number);
        std::filesystem::remove(LOG_FILE);
        EXPECT_TRUE(install_scs_telemetry_dll_from(plugin, path_to_utf8(home / folder), game)) << game;
        EXPECT_EQ(test::read_file(plugin_folder(folder) / "scs-telemetry.dll"), "plugin-bytes");
        EXPECT_EQ(test::log_messages(),
                  std::vector<std::string>{"[INFO] scs-telemetry.dll wurde nach " +
                                           path_to_utf8(plugin_folder(folder)) + " kopiert."});
    }
}

// A game folder stored with "/" and joined with the plugin's sub-path would read
// "C:/…/ETS2\bin\win_x64\plugins" on Windows; the log names it with "\" alone.
TEST_F(PluginInstallerTest, LogNamesTheFolderWithTheSystemsSeparator) {
    EXPECT_TRUE(install_scs_telemetry_dll_from(plugin, chooser_form(home / "ETS2"), "ETS2"));
    const std::string folder = path_to_utf8(plugin_folder("ETS2"));
    if (std::filesystem::path::preferred_separator == '\\') {
        EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
    }
    EXPECT_EQ(test::log_messages(),
              std::vector<std::string>{"[INFO] scs-telemetry.dll wurde nach " + folder + " kopiert."});
}

TEST_F(PluginInstallerTest, ExistingPluginIsNeverReplaced) {
    test::write_file(plugin_folder("ETS2") / "scs-telemetry.dll", "eigene Version");
    EXPECT_TRUE(install_scs_telemetry_dll_from(plugin, path_to_utf8(home / "ETS2"), "ETS2"));
    EXPECT_EQ(test::read_file(plugin_folder("ETS2") / "scs-telemetry.dll"), "eigene Version");
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));
}

TEST_F(PluginInstallerTest, RefusalsAndFailures) {
    EXPECT_FALSE(install_scs_telemetry_dll_from(plugin, path_to_utf8(home / "LKW"), "LKW"));
    EXPECT_FALSE(std::filesystem::exists(home / "LKW"));

    auto missing = home / "fehlt" / "scs-telemetry.dll";
    EXPECT_FALSE(install_scs_telemetry_dll_from(missing, chooser_form(home / "ATS"), "ATS"));
    EXPECT_TRUE(std::filesystem::is_directory(plugin_folder("ATS")));

    test::write_file(home / "Datei", "kein Ordner");
    EXPECT_FALSE(install_scs_telemetry_dll_from(plugin, chooser_form(home / "Datei"), "ETS2"));

    // Something else of the plugin's name in the plugin folder: the copy fails, also for root.
    std::filesystem::create_directories(plugin_folder("Ordner") / "scs-telemetry.dll");
    EXPECT_FALSE(install_scs_telemetry_dll_from(plugin, chooser_form(home / "Ordner"), "ETS2"));

    EXPECT_EQ(test::log_messages(),
              (std::vector<std::string>{
                  "[WARNUNG] Ungültiges Spiel: LKW",
                  "[WARNUNG] Plugin: '" + path_to_utf8(missing) + "' existiert nicht!",
                  "[FEHLER] Plugin-Ordner " + path_to_utf8(plugin_folder("Datei")) +
                      " konnte nicht angelegt werden: ein Teil des Pfads ist kein Ordner",
                  "[FEHLER] Kopieren des Plugin nicht möglich: '" +
                      path_to_utf8(plugin_folder("Ordner") / "scs-telemetry.dll") +
                      "': unzulässiger Name oder Vorgang",
              }));
}

TEST_F(PluginInstallerTest, ShippedPluginIsLookedUpBesideTheProgram) {
    // The repository ships no plugin, so the build tree has none.
    ASSERT_FALSE(std::filesystem::exists(resource_path("scs-telemetry.dll")));
    EXPECT_FALSE(install_scs_telemetry_dll(path_to_utf8(home / "ETS2")));
    EXPECT_EQ(
        test::log_messages(),
        std::vector<std::string>{"[WARNUNG] Plugin: '" + path_to_utf8(resource_path("scs-telemetry.dll")) +
                                 "' existiert nicht!"});
}

}  // namespace
}  // namespace trelvik

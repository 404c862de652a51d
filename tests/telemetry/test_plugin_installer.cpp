#include "telemetry/plugin_installer.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

class PluginInstallerTest : public test::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        plugin = home / "scs-telemetry.dll";
        test::write_file(plugin, "plugin-bytes");
    }
    std::filesystem::path plugin_folder(const std::string& game) {
        return home / game / "bin" / "win_x64" / "plugins";
    }
    std::filesystem::path plugin;
};

TEST_F(PluginInstallerTest, CopiesIntoAFreshGameFolderOnce) {
    for (const char* game : {"ETS2", "ats", "ets2"}) {
        std::filesystem::remove(LOG_FILE);
        std::string folder = (home / game).string();
        EXPECT_TRUE(install_scs_telemetry_dll_from(plugin, folder, game)) << game;
        EXPECT_EQ(test::read_file(plugin_folder(game) / "scs-telemetry.dll"), "plugin-bytes");
        EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] scs-telemetry.dll wurde nach " +
                                                                 plugin_folder(game).string() + " kopiert."});
    }
}

TEST_F(PluginInstallerTest, ExistingPluginIsNeverReplaced) {
    test::write_file(plugin_folder("ETS2") / "scs-telemetry.dll", "eigene Version");
    EXPECT_TRUE(install_scs_telemetry_dll_from(plugin, (home / "ETS2").string(), "ETS2"));
    EXPECT_EQ(test::read_file(plugin_folder("ETS2") / "scs-telemetry.dll"), "eigene Version");
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));
}

TEST_F(PluginInstallerTest, RefusalsAndFailures) {
    EXPECT_FALSE(install_scs_telemetry_dll_from(plugin, (home / "LKW").string(), "LKW"));
    EXPECT_FALSE(std::filesystem::exists(home / "LKW"));

    auto missing = home / "fehlt" / "scs-telemetry.dll";
    EXPECT_FALSE(install_scs_telemetry_dll_from(missing, (home / "ATS").string(), "ATS"));
    EXPECT_TRUE(std::filesystem::is_directory(plugin_folder("ATS")));

    test::write_file(home / "Datei", "kein Ordner");
    EXPECT_FALSE(install_scs_telemetry_dll_from(plugin, (home / "Datei").string(), "ETS2"));

    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "[WARNUNG] Ungültiges Spiel: LKW");
    EXPECT_EQ(log[1], "[WARNUNG] Plugin: '" + missing.string() + "' existiert nicht!");
    EXPECT_EQ(log[2].rfind("[FEHLER] Plugin-Ordner ", 0), 0u) << log[2];
}

TEST_F(PluginInstallerTest, ShippedPluginIsLookedUpBesideTheProgram) {
    // The repository ships no plugin, so the build tree has none.
    ASSERT_FALSE(std::filesystem::exists(resource_path("scs-telemetry.dll")));
    EXPECT_FALSE(install_scs_telemetry_dll((home / "ETS2").string()));
    EXPECT_EQ(test::log_messages(),
              std::vector<std::string>{"[WARNUNG] Plugin: '" + resource_path("scs-telemetry.dll").string() +
                                       "' existiert nicht!"});
}

}  // namespace
}  // namespace trelvik

#include "core/startup.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/constants.h"
#include "support/scripted_prompts.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

using test::ScriptedPrompts;

const std::string kSteamPrompt = "Steam Ordner auswählen";
const std::string kEts2Prompt = "Euro Truck Simulator Ordner auswählen";
const std::string kAtsPrompt = "American Truck Simulator Ordner auswählen";
const std::string kBannerLine = "========================";

class StartSequenceTest : public test::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // The sequence sets the folders up itself; start from a home without them.
        std::filesystem::remove_all(home / "Documents");
        steam = (home / "Steam").string();
        test::write_file(home / "Steam" / "config" / "loginusers.vdf",
                         "\"users\"\n{\n\t\"76561198000000042\"\n\t{\n\t\t\"PersonaName\"\t\"Straße\"\n"
                         "\t\t\"MostRecent\"\t\"1\"\n\t}\n}\n");
    }

    std::optional<Json> start(ScriptedPrompts& prompts) { return run_start_sequence(context(), prompts); }

    std::vector<std::string> banner(const std::string& id, const std::string& name, const std::string& uid) {
        return {kBannerLine,      "Betriebssystem: " + system_banner_text(),
                "SteamID: " + id, "Steam-Name: " + name,
                "UserID: " + uid, std::string("Telemetrie-Version: ") + SCRIPT_VERSION,
                kBannerLine};
    }

    std::string steam;
};

TEST_F(StartSequenceTest, FirstRunAsksForTheThreeFoldersThenWritesTheBanner) {
    ScriptedPrompts prompts({steam, "/spiele/ets2", "/spiele/ats"});
    auto config = start(prompts);
    ASSERT_TRUE(config);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{kSteamPrompt, kEts2Prompt, kAtsPrompt}));
    EXPECT_TRUE(prompts.shown.empty());

    std::vector<std::string> expected_log(4, "[INFO] Config gespeichert");
    auto banner_lines = banner("76561198000000042", "Straße", "0");
    expected_log.insert(expected_log.end(), banner_lines.begin(), banner_lines.end());
    EXPECT_EQ(test::log_messages(), expected_log);

    EXPECT_EQ(test::read_file(CONFIG_FILE),
              "{\n"
              "    \"steam_path\": \"" +
                  steam +
                  "\",\n"
                  "    \"steam_id\": \"76561198000000042\",\n"
                  "    \"steam_name\": \"Stra\\u00dfe\",\n"
                  "    \"ets2_path\": \"/spiele/ets2\",\n"
                  "    \"ats_path\": \"/spiele/ats\",\n"
                  "    \"afk_text\": \"/p\",\n"
                  "    \"afk_interval\": 5,\n"
                  "    \"afk_hotkey\": \"<\"\n"
                  "}");
    EXPECT_EQ(*config, get_config());
    // The portal refuses uploads under "0": this first run already sends the account found.
    EXPECT_EQ(STEAM_ID(), Json("76561198000000042"));
}

// The choosers open in the usual Steam folder and in the games' folders below the Steam folder the
// user chose, or the usual one's: not in the working folder, which may be the program's own.
TEST_F(StartSequenceTest, ChoosersOpenInTheSteamAndGameFolders) {
    const auto usual_steam = home / ".local" / "share" / "Steam";
    const auto ats = usual_steam / "steamapps" / "common" / "American Truck Simulator";
    const auto ets2 = home / "Steam" / "steamapps" / "common" / "Euro Truck Simulator 2";
    std::filesystem::create_directories(ats);
    std::filesystem::create_directories(ets2);
    ScriptedPrompts prompts({steam, "/spiele/ets2", std::nullopt});
    ASSERT_TRUE(start(prompts));
    EXPECT_EQ(prompts.start_folders, (std::vector<std::filesystem::path>{usual_steam, ets2, ats}));
}

TEST_F(StartSequenceTest, AnIdTheFileHeldStaysTheUploadIdWhenThePromptFindsAnother) {
    test::write_file(CONFIG_FILE, R"({"steam_id": "76561190000000001"})");
    ScriptedPrompts prompts({steam, "/spiele/ets2", "/spiele/ats"});
    auto config = start(prompts);
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["steam_id"], "76561198000000042");
    EXPECT_EQ(STEAM_ID(), Json("76561190000000001"));
}

TEST_F(StartSequenceTest, CancelledSteamPromptEndsWithoutAnyTrace) {
    ScriptedPrompts prompts({std::nullopt});
    EXPECT_FALSE(start(prompts));
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"error Fehler: Kein Steam-Ordner ausgewählt!"});
    EXPECT_FALSE(std::filesystem::exists(CONFIG_FILE));
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));
}

TEST_F(StartSequenceTest, CancelledEts2PromptKeepsTheSteamKeys) {
    ScriptedPrompts prompts({steam, std::nullopt});
    EXPECT_FALSE(start(prompts));
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"error Fehler: Kein ETS2 Ordner ausgewählt!"});
    EXPECT_EQ(get_config(),
              (Json{{"steam_path", steam}, {"steam_id", "76561198000000042"}, {"steam_name", "Straße"}}));

    // The next start asks only for what is missing.
    ScriptedPrompts again({"/spiele/ets2", std::nullopt});
    ASSERT_TRUE(start(again));
    EXPECT_EQ(again.asked, (std::vector<std::string>{kEts2Prompt, kAtsPrompt}));
    EXPECT_EQ(get_config()["ats_path"], "notset");
}

TEST_F(StartSequenceTest, SteamFolderWithoutAccountsStoresNumberZeroAndUnknown) {
    std::filesystem::remove_all(home / "Steam" / "config");
    ScriptedPrompts prompts({steam, "/spiele/ets2", "/spiele/ats"});
    ASSERT_TRUE(start(prompts));
    Json config = get_config();
    EXPECT_EQ(config["steam_id"], Json(0));
    EXPECT_TRUE(config["steam_id"].is_number_integer());
    EXPECT_EQ(config["steam_name"], "Unbekannt");
    auto log = test::log_messages();
    auto expected = banner("0", "Unbekannt", "0");
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - 7, log.end()), expected);
}

TEST_F(StartSequenceTest, LaterStartAsksNothingAndTakesStoredValues) {
    struct Case {
        const char* name;
        Json stored_uid;  // null stands for a missing key
        bool uid_missing;
        Json stored_steam_id;
        std::string banner_uid;
    };
    const Case cases[] = {
        {"member id number", 1234, false, "76561198000000042", "1234"},
        {"member id text", "u-7", false, 0, "u-7"},
        {"member id zero", 0, false, "--", "0"},
        {"member id null", nullptr, false, "76561198000000042", "0"},
        {"member id missing", nullptr, true, "76561198000000042", "0"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(home / "Documents");
        Json stored = {{"steam_path", steam},  {"steam_id", c.stored_steam_id},
                       {"steam_name", "Alt"},  {"ets2_path", "/e"},
                       {"ats_path", "notset"}, {"afk_text", "hallo"},
                       {"afk_interval", 3},    {"afk_hotkey", "f8"}};
        if (!c.uid_missing) stored["uID"] = c.stored_uid;
        setup_app_folders(context());
        test::write_file(CONFIG_FILE, serialize_config(stored));

        ScriptedPrompts prompts;
        auto config = start(prompts);
        ASSERT_TRUE(config) << c.name;
        EXPECT_TRUE(prompts.asked.empty()) << c.name;
        EXPECT_EQ(*config, stored) << c.name;
        EXPECT_EQ(STEAM_ID(), c.stored_steam_id) << c.name;

        std::vector<std::string> expected = {"=== Trelvik Telemetrie gestartet ===", "[INFO] Config geladen"};
        // The banner's Steam lines come from a fresh lookup, not from the stored values.
        auto banner_lines = banner("76561198000000042", "Straße", c.banner_uid);
        expected.insert(expected.end(), banner_lines.begin(), banner_lines.end());
        EXPECT_EQ(test::log_messages(), expected) << c.name;
    }
}

TEST_F(StartSequenceTest, EmptyAntiAfkTextResetsAllThreeAntiAfkKeys) {
    setup_app_folders(context());
    test::write_file(CONFIG_FILE, serialize_config(Json{{"steam_path", steam},
                                                        {"ets2_path", "/e"},
                                                        {"ats_path", "/a"},
                                                        {"afk_text", ""},
                                                        {"afk_interval", 9},
                                                        {"afk_hotkey", "ctrl+y"}}));
    ScriptedPrompts prompts;
    auto config = start(prompts);
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["afk_text"], "/p");
    EXPECT_EQ((*config)["afk_interval"], 5);
    EXPECT_EQ((*config)["afk_hotkey"], "<");
    EXPECT_EQ(get_config(), *config);
    EXPECT_FALSE(config->contains("steam_id"));
    EXPECT_EQ(STEAM_ID(), Json("0"));
}

TEST_F(StartSequenceTest, FoldersThatCannotBeCreatedEndTheProgramWithAnErrorBox) {
    test::write_file(home / "Documents", "kein Ordner");
    ScriptedPrompts prompts;
    EXPECT_FALSE(start(prompts));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].rfind("error Fehler: Der Ordner \"", 0), 0u) << prompts.shown[0];
    EXPECT_TRUE(prompts.asked.empty());
}

}  // namespace
}  // namespace trelvik

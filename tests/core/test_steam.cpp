#include "core/steam.h"

#include <gtest/gtest.h>

#include "support/test_home.h"

namespace trelvik {
namespace {

class SteamLookupTest : public test::TestHome {
protected:
    std::string steam_folder(const std::string& loginusers) {
        auto folder = home / "Steam";
        test::write_file(folder / "config" / "loginusers.vdf", loginusers);
        return folder.string();
    }
};

std::string record(const std::string& id, const std::string& body) {
    return "\t\"" + id + "\"\n\t{\n" + body + "\t}\n";
}

TEST_F(SteamLookupTest, FindsTheMostRecentAccount) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> persona, id;
    };
    const std::string a =
        record("76561198000000001", "\t\t\"PersonaName\"\t\t\"Jörg\"\n\t\t\"MostRecent\"\t\t\"0\"\n");
    const std::string b =
        record("76561198000000002", "\t\t\"PersonaName\"\t\t\"Straße\"\n\t\t\"MostRecent\"\t\t\"1\"\n");
    const std::string c =
        record("76561198000000003", "\t\t\"PersonaName\"\t\t\"Dritte\"\n\t\t\"MostRecent\"\t\t\"1\"\n");
    const Case cases[] = {
        {"second record is the recent one", "\"users\"\n{\n" + a + b + "}\n", "Straße", "76561198000000002"},
        {"two marked records: first in file order", "\"users\"\n{\n" + a + c + b + "}\n", "Dritte",
         "76561198000000003"},
        {"no record marked", "\"users\"\n{\n" + a + "}\n", std::nullopt, std::nullopt},
        {"marked record without a name", "\"users\" { \"7656\" { \"MostRecent\" \"1\" } }", std::nullopt,
         "7656"},
        {"key names are compared exactly", "\"users\" { \"1\" { \"mostrecent\" \"1\" } }", std::nullopt,
         std::nullopt},
        {"no users key", "\"other\" { }", std::nullopt, std::nullopt},
        {"users is a text", "\"users\" \"1\"", std::nullopt, std::nullopt},
        {"record is a text", "\"users\" { \"7656\" \"1\" }", std::nullopt, std::nullopt},
        {"unterminated block", "\"users\" { " + a, std::nullopt, std::nullopt},
        {"invalid UTF-8", "\"users\" { \"1\" { \"PersonaName\" \"\xff\" \"MostRecent\" \"1\" } }",
         std::nullopt, std::nullopt},
        {"empty file", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SteamAccount account = get_steam_data(steam_folder(c.file));
        EXPECT_EQ(account.persona_name, c.persona) << c.name;
        EXPECT_EQ(account.steam_id, c.id) << c.name;
    }
}

TEST_F(SteamLookupTest, MissingFolderOrFileGivesNothing) {
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(), std::optional<std::string>((home / "fehlt").string()),
          std::optional<std::string>(home.string())}) {
        SteamAccount account = get_steam_data(path);
        EXPECT_FALSE(account.persona_name || account.steam_id);
    }
}

TEST(SteamAccountName, EmptyNameCountsAsNone) {
    EXPECT_FALSE((SteamAccount{std::string(), std::string("1")}.has_name()));
    EXPECT_TRUE((SteamAccount{std::string("x"), std::nullopt}.has_name()));
}

}  // namespace
}  // namespace trelvik

#include "core/start_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace trelvik {
namespace {

namespace fs = std::filesystem;

const fs::path kHome = "/home/juergen";
const fs::path kChosen = "/spiele/Steam";
const fs::path kDot = "/home/juergen/.steam/steam";
const fs::path kShare = "/home/juergen/.local/share/Steam";

fs::path common(const fs::path& steam) {
    return steam / "steamapps" / "common";
}

// Which folder a chooser opens in, given the folders that exist; never one below the working folder.
TEST(ChooserStartFolder, TakesTheFirstFolderThatExistsElseHome) {
    struct Case {
        const char* name;
        GameFolder what;
        std::set<fs::path> existing;
        fs::path expected;
        std::optional<fs::path> current = std::nullopt;
    };
    const fs::path ets2 = common(kShare) / "Euro Truck Simulator 2";
    const fs::path ats = common(kShare) / "American Truck Simulator";
    const std::vector<Case> cases{
        {"no Steam anywhere", GameFolder::steam, {}, kHome},
        {"Steam in a usual place", GameFolder::steam, {kShare}, kShare},
        {"the chosen Steam folder first", GameFolder::steam, {kShare, kDot, kChosen}, kChosen},
        {"no game, no Steam", GameFolder::ets2, {}, kHome},
        {"the game's folder", GameFolder::ets2, {kShare, common(kShare), ets2}, ets2},
        {"not the other game's", GameFolder::ats, {kShare, common(kShare), ets2}, common(kShare)},
        {"the game before an earlier common folder",
         GameFolder::ats,
         {kChosen, common(kChosen), kDot, common(kDot), kShare, common(kShare), ats},
         ats},
        {"a Steam folder without games", GameFolder::ats, {kDot, kChosen}, kChosen},
        {"the setting's folder", GameFolder::ets2, {"/ets2", kShare, common(kShare), ets2}, "/ets2", "/ets2"},
        {"a setting whose folder is gone", GameFolder::ets2, {kShare, common(kShare), ets2}, ets2, "/ets2"},
        {"ATS not set", GameFolder::ats, {"notset", kDot}, kDot, "notset"},
        {"an empty setting", GameFolder::steam, {"", kShare}, kShare, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exists = [&](const fs::path& folder) { return c.existing.count(folder) > 0; };
        EXPECT_EQ(chooser_start_folder(c.what, c.current, {kChosen, kDot, kShare}, kHome, exists),
                  c.expected);
    }

    // A relative Steam folder would name one below the working folder.
    const fs::path relative = "Steam";
    const std::set<fs::path> below_working_folder{relative, common(relative),
                                                  common(relative) / "American Truck Simulator"};
    EXPECT_EQ(
        chooser_start_folder(GameFolder::ats, std::nullopt, {relative}, kHome,
                             [&](const fs::path& folder) { return below_working_folder.count(folder) > 0; }),
        kHome);
}

}  // namespace
}  // namespace trelvik

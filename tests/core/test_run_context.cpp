#include "core/run_context.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/build_config.h"
#include "core/startup.h"

namespace trelvik {
namespace {

TEST(RunContext, TheLatestLivingContextIsTheRunsUntilItEnds) {
    ASSERT_TRUE(LOG_FILE->empty()) << "a context outlived its test";
    {
        RunContext outer({.home = "/home/erste", .portal_url = "http://127.0.0.1:1", .steam_id = "11"});
        EXPECT_EQ(APP_FOLDER, std::filesystem::path("/home/erste/Documents/Trelvik Telemetrie"));
        {
            RunContext inner({.home = "/home/zweite", .website_url = "http://127.0.0.1:2"});
            EXPECT_EQ(&RunContext::current(), &inner);
            EXPECT_EQ(CONFIG_FILE,
                      std::filesystem::path("/home/zweite/Documents/Trelvik Telemetrie/config.json"));
            EXPECT_EQ(RunContext::current().portal_url(), build::PORTAL_URL);
            EXPECT_EQ(RunContext::current().website_url(), "http://127.0.0.1:2");
            EXPECT_EQ(STEAM_ID(), Json("0"));
        }
        EXPECT_EQ(&RunContext::current(), &outer);
        EXPECT_EQ(LOGS_FOLDER, std::filesystem::path("/home/erste/Documents/Trelvik Telemetrie/logs"));
        EXPECT_EQ(RunContext::current().portal_url(), "http://127.0.0.1:1");
        EXPECT_EQ(STEAM_ID(), Json("11"));
    }
    // Outside a run: no folders, so no log file, and what the build names.
    EXPECT_TRUE(APP_FOLDER->empty());
    EXPECT_TRUE(LOG_FILE->empty());
    EXPECT_EQ(RunContext::current().website_url(), build::WEBSITE_URL);
    EXPECT_EQ(STEAM_ID(), Json("0"));
}

TEST(RunContext, FoundAccountReplacesOnlyAnIdTheConfigurationLacked) {
    struct Case {
        const char* name;
        Json config;
        std::string found;
        Json sent;
    } cases[] = {
        {"no key", Json::object(), "76561198000000042", "76561198000000042"},
        {"number 0", {{"steam_id", 0}}, "76561198000000042", "76561198000000042"},
        {"text 0", {{"steam_id", "0"}}, "76561198000000042", "76561198000000042"},
        {"dashes", {{"steam_id", "--"}}, "76561198000000042", "76561198000000042"},
        {"empty text", {{"steam_id", ""}}, "76561198000000042", "76561198000000042"},
        {"null", {{"steam_id", nullptr}}, "76561198000000042", "76561198000000042"},
        {"stored ID", {{"steam_id", "76561190000000001"}}, "76561198000000042", "76561190000000001"},
        {"stored as a number", {{"steam_id", 76561190000000001}}, "76561198000000042", 76561190000000001},
        {"nothing found", {{"steam_id", 0}}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunContext run(std::filesystem::path("/home/fahrer"));
        run.take_configured_steam_id(c.config);
        run.adopt_found_steam_id(c.found);
        EXPECT_EQ(run.steam_id(), c.sent);
    }

    // The account found first stays the run's.
    RunContext run(std::filesystem::path("/home/fahrer"));
    run.adopt_found_steam_id("76561198000000042");
    run.adopt_found_steam_id("76561199999999999");
    EXPECT_EQ(run.steam_id(), Json("76561198000000042"));
}

}  // namespace
}  // namespace trelvik

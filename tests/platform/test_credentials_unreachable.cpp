// Runs without a reachable Secret Service (no bus, or one whose Secret Service hangs).
#include <gtest/gtest.h>

#include <chrono>

#include "core/app_paths.h"
#include "core/config.h"
#include "support/child_process.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

class UnreachableStoreTest : public test::TestHome {};

TEST_F(UnreachableStoreTest, KeyLivesInMemoryForTheRunWithOneWarning) {
    const std::string key = "geheimer-api-key-4711";
    testing::internal::CaptureStdout();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get_api_key(), "");
    // Bounded: a hung Secret Service costs about two seconds once, not a D-Bus time-out per call.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    set_api_key(key);
    EXPECT_EQ(get_api_key(), key);
    save_config(Json{{"uID", 1}, {"api_key", "anderer"}});
    EXPECT_EQ(get_api_key(), key);
    std::string out = testing::internal::GetCapturedStdout();

    auto log = test::log_messages();
    int warnings = 0;
    for (const std::string& line : log) {
        if (line.rfind("[WARNUNG] Anmeldedatenspeicher nicht erreichbar: ", 0) == 0) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(out.find(key), std::string::npos);
    EXPECT_EQ(test::read_file(LOG_FILE).find(key), std::string::npos);
    EXPECT_EQ(test::read_file(CONFIG_FILE), "{\n    \"uID\": 1,\n    \"api_key\": \"anderer\"\n}")
        << "the file keeps its key while no store can take it";
}

// Each start reads and saves the configuration; without a store the key must stay in the file for
// the next start.
TEST_F(UnreachableStoreTest, KeyInTheFileOutlivesStartsWithoutAStore) {
    test::write_file(CONFIG_FILE, R"({"steam_id": "1", "api_key": "aus-der-datei"})");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        const auto output = home / "output.txt";
        test::ChildProcess start({ONE_START, home.string()}, {}, "", output.string());
        ASSERT_EQ(start.wait_for_exit(std::chrono::seconds(30)), 0);
        // The log is echoed before it; the key is the last line.
        std::string printed = test::read_file(output);
        ASSERT_FALSE(printed.empty());
        printed.pop_back();
        EXPECT_EQ(printed.substr(printed.rfind('\n') + 1), "aus-der-datei") << printed;
        EXPECT_NE(test::read_file(CONFIG_FILE).find("\"api_key\": \"aus-der-datei\""), std::string::npos);
    }
}

}  // namespace
}  // namespace trelvik

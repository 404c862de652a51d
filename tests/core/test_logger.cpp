#include "core/logger.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include "core/app_paths.h"
#include "platform/error.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

class LoggerTest : public test::TestHome {};

TEST_F(LoggerTest, FirstEntryCreatesTheFileAndEchoesToStandardOutput) {
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));
    testing::internal::CaptureStdout();
    create_logger("[INFO] Grüße 🚚");
    std::string out = testing::internal::GetCapturedStdout();

    std::string file = test::read_file(LOG_FILE);
    EXPECT_TRUE(
        std::regex_match(file, std::regex(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[INFO\] Grüße 🚚\n)")))
        << file;
    EXPECT_EQ(out, file);
}

TEST_F(LoggerTest, MultiLineMessageStampsOnlyItsFirstLine) {
    create_logger("[FEHLER] Fehler: kaputt\nTraceback\n  Zeile 2");
    std::string file = test::read_file(LOG_FILE);
    EXPECT_TRUE(std::regex_match(
        file, std::regex(R"(\[[-0-9]{10} [:0-9]{8}\] \[FEHLER\] Fehler: kaputt\nTraceback\n  Zeile 2\n)")))
        << file;
}

TEST_F(LoggerTest, EntriesFromManyThreadsStayWholeAndNoneIsLost) {
    constexpr int kThreads = 8, kEntries = 250;
    const std::string padding(120, '#');
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i) {
                create_logger("[DEBUG] thread " + std::to_string(t) + " entry " + std::to_string(i) + " " +
                              padding);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();

    std::set<std::string> seen;
    const std::regex whole(R"(\[DEBUG\] thread \d entry \d+ #{120})");
    for (const std::string& line : test::log_messages()) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEntries));
}

TEST_F(LoggerTest, RemovedLogsFolderCostsOnlyTheEntry) {
    std::filesystem::remove_all(LOGS_FOLDER);
    testing::internal::CaptureStdout();
    create_logger("[INFO] verloren");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[INFO] verloren\n"), std::string::npos);
    const std::string failure = "[LOGGER FEHLER] '" + path_to_utf8(LOG_FILE) +
                                "': Datei oder Ordner nicht gefunden: [INFO] verloren\n";
    EXPECT_TRUE(out.ends_with("[INFO] verloren\n" + failure)) << out;

    // The next entry tries the file again.
    std::filesystem::create_directories(LOGS_FOLDER);
    create_logger("[INFO] wieder da");
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] wieder da"});
}

TEST(AppPaths, LayoutAndLogNamesThatSortByStartTime) {
    std::tm first{};
    first.tm_year = 2025 - 1900;
    first.tm_mon = 2;
    first.tm_mday = 7;
    first.tm_hour = 9;
    first.tm_min = 15;
    first.tm_sec = 2;
    first.tm_isdst = -1;
    auto start = std::chrono::system_clock::from_time_t(std::mktime(&first));
    std::string earlier;
    {
        RunContext run({.home = "/home/fahrer", .start = start});
        EXPECT_EQ(APP_FOLDER, std::filesystem::path("/home/fahrer/Documents/Trelvik Telemetrie"));
        EXPECT_EQ(CONFIG_FILE, APP_FOLDER / "config.json");
        EXPECT_EQ(LOGS_FOLDER, APP_FOLDER / "logs");
        EXPECT_EQ(LOG_FILE, LOGS_FOLDER / "log_2025-03-07_091502.txt");
        earlier = LOG_FILE->filename().string();
    }
    RunContext later(
        {.home = "/home/fahrer", .start = start + std::chrono::hours(24 * 40) + std::chrono::seconds(1)});
    EXPECT_LT(earlier, LOG_FILE->filename().string());
}

TEST(AppPaths, ResourcePathPointsBesideTheProgramEvenForMissingFiles) {
    auto path = resource_path("gibt-es-nicht.ico");
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "gibt-es-nicht.ico");
    EXPECT_TRUE(std::filesystem::exists(resource_path("logo.ico"))) << resource_path("logo.ico");
}

TEST(AppPaths, FolderThatCannotBeCreatedIsAnError) {
    auto blocker = std::filesystem::temp_directory_path() / "trelvik-tests" / "home-is-a-file";
    test::write_file(blocker, "x");
    EXPECT_THROW(setup_app_folders(RunContext(blocker)), Error);
    std::filesystem::remove(blocker);
}

}  // namespace
}  // namespace trelvik

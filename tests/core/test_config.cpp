#include "core/config.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/app_paths.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

using test::log_messages;
using test::read_file;
using test::write_file;

class ConfigTest : public test::TestHome {};

const std::vector<std::string> kLoaded = {"=== Trelvik Telemetrie gestartet ===", "[INFO] Config geladen"};
const std::vector<std::string> kNotFound = {"=== Trelvik Telemetrie gestartet ===",
                                            "[INFO] Config nicht gefunden"};

TEST_F(ConfigTest, WritesTheFileFormatByteForByte) {
    struct Case {
        const char* name;
        Json config;
        const char* expected;
    };
    const Case cases[] = {
        {"empty object", Json::object(), "{}"},
        {"umlaut", Json{{"steam_name", "Straße"}}, "{\n    \"steam_name\": \"Stra\\u00dfe\"\n}"},
        {"beyond U+FFFF", Json{{"steam_name", "🚚 Jörg"}},
         "{\n    \"steam_name\": \"\\ud83d\\ude9a J\\u00f6rg\"\n}"},
        {"numbers, null and order", Json{{"uID", 0}, {"rank", nullptr}, {"afk_interval", 5}, {"a", 2.5}},
         "{\n    \"uID\": 0,\n    \"rank\": null,\n    \"afk_interval\": 5,\n    \"a\": 2.5\n}"},
        {"control characters", Json{{"t", "a\tb\x01"}}, "{\n    \"t\": \"a\\tb\\u0001\"\n}"},
    };
    for (const Case& c : cases) {
        save_config(c.config);
        EXPECT_EQ(read_file(CONFIG_FILE), c.expected) << c.name;
        EXPECT_EQ(get_config(), c.config) << c.name;
    }
}

TEST_F(ConfigTest, SavingAReadObjectKeepsUnknownAndNestedValuesInOrder) {
    const std::string original =
        "{\n"
        "    \"zeta\": {\n"
        "        \"list\": [\n"
        "            1,\n"
        "            \"x\",\n"
        "            null,\n"
        "            {}\n"
        "        ],\n"
        "        \"flag\": true\n"
        "    },\n"
        "    \"steam_path\": \"C:/Steam\",\n"
        "    \"alpha\": 1.25\n"
        "}";
    write_file(CONFIG_FILE, original);
    Json config = load_config();
    save_config(config);
    EXPECT_EQ(read_file(CONFIG_FILE), original);

    config["steam_path"] = "D:/Spiele/Steam";
    config["new_key"] = "neu";
    save_config(config);
    Json reread = get_config();
    std::vector<std::string> keys;
    for (auto& [key, value] : reread.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "steam_path", "alpha", "new_key"}));
    EXPECT_EQ(reread["zeta"], config["zeta"]);
}

TEST_F(ConfigTest, ReadsDamagedFilesAsEmptyWithTheirLogLines) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", kNotFound},
        {"invalid JSON", "{\"a\": 1,", kNotFound},
        {"invalid UTF-8", "{\"a\": \"\xC3\x28\"}", kNotFound},
        {"list at the top", "[1, 2]", kNotFound},
        {"text at the top", "\"steam_path\"", kNotFound},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), kNotFound},
        {"empty file", "", kNotFound},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(LOG_FILE);
        write_file(CONFIG_FILE, c.content);
        EXPECT_EQ(load_config(), Json::object()) << c.name;
        EXPECT_EQ(get_config(), Json::object()) << c.name;
        EXPECT_EQ(log_messages(), c.log) << c.name;
    }
}

TEST_F(ConfigTest, LoadLogsOnlyWhenTheFileExists) {
    EXPECT_EQ(load_config(), Json::object());
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));

    write_file(CONFIG_FILE, "{\"steam_name\": \"Stra\\u00dfe\"}");
    EXPECT_EQ(load_config()["steam_name"], "Straße");
    EXPECT_EQ(log_messages(), kLoaded);
}

// Failures that stop root as well as a user. The line names the file the user knows, with the
// reason in German, and the file keeps what it held.
TEST_F(ConfigTest, FailedSaveNamesConfigJsonAndKeepsTheFile) {
    struct Case {
        const char* name;
        std::function<void()> block;  // makes the next save fail
        std::function<void()> unblock;
        std::string reason;
        std::string kept;
    };
    rlimit file_size{};
    getrlimit(RLIMIT_FSIZE, &file_size);
    const Case cases[] = {
        {"folder in the file's place",  // the exchange fails
         [] { std::filesystem::create_directories(CONFIG_FILE / "blocked"); },
         [] { std::filesystem::remove_all(CONFIG_FILE); }, "ist ein Ordner", ""},
        // A file size limit stands in for a full disk: the new file cannot be written.
        {"new file cannot be written",
         [&file_size] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit = file_size;
             limit.rlim_cur = 64 * 1024;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [&file_size] {
             setrlimit(RLIMIT_FSIZE, &file_size);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         "Datei zu groß", "{\n    \"alt\": 1\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LOG_FILE);
        if (!c.kept.empty()) save_config(Json{{"alt", 1}});
        std::filesystem::remove(LOG_FILE);
        c.block();
        save_config(Json{{"a", std::string(128 * 1024, 'x')}});
        c.unblock();

        EXPECT_EQ(log_messages(), std::vector<std::string>{"[FEHLER] Fehler beim Speichern der Config: '" +
                                                           path_to_utf8(CONFIG_FILE) + "': " + c.reason});
        if (!c.kept.empty()) {
            EXPECT_EQ(read_file(CONFIG_FILE), c.kept);
        }
        std::vector<std::string> leftovers;
        for (auto& entry : std::filesystem::directory_iterator(APP_FOLDER)) {
            if (entry.path().filename() != "logs" && entry.path().filename() != "config.json") {
                leftovers.push_back(entry.path().filename().string());
            }
        }
        EXPECT_TRUE(leftovers.empty()) << "temporary file left behind: " << leftovers.front();
    }
}

TEST_F(ConfigTest, ReadersNeverSeeAHalfWrittenFile) {
    Json big;
    for (int i = 0; i < 200; ++i)
        big["key" + std::to_string(i)] = std::string(50, 'x');
    save_config(big);
    std::atomic<bool> stop{false};
    std::atomic<int> bad_reads{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            if (get_config().size() != big.size()) ++bad_reads;
            ++reads;
        }
    });
    for (int round = 0; round < 300; ++round) {
        big["key0"] = "round " + std::to_string(round);
        save_config(big);
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_EQ(get_config()["key0"], "round 299");
}

// The window asks for the configuration ten times a second: a file that has not changed is not
// read again, and every change is seen, even one that keeps the size within the time step.
TEST_F(ConfigTest, FileIsReadAgainOnlyWhenItChanged) {
    const std::filesystem::path file = CONFIG_FILE;
    const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    write_file(file, R"({"rank": "A"})");
    std::filesystem::last_write_time(file, an_hour_ago);
    EXPECT_EQ(get_config()["rank"], "A");

    // Forged: new content of the same size under the old time. Only a read would see it.
    write_file(file, R"({"rank": "B"})");
    std::filesystem::last_write_time(file, an_hour_ago);
    EXPECT_EQ(get_config()["rank"], "A") << "an unchanged file is not read again";

    const auto just_now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(file, just_now);
    EXPECT_EQ(get_config()["rank"], "B");
    // Changed again within the same time step: size and time alone cannot tell, so a file that
    // changed just now is read every time.
    write_file(file, R"({"rank": "C"})");
    std::filesystem::last_write_time(file, just_now);
    EXPECT_EQ(get_config()["rank"], "C");

    Json saved = get_config();
    saved["rank"] = "D";
    save_config(saved);
    EXPECT_EQ(get_config()["rank"], "D");
}

TEST(ConfigValues, EmptyMeansMissingNullEmptyTextOrZero) {
    Json config = {{"null", nullptr}, {"text", ""}, {"zero", 0},         {"zero_real", 0.0},
                   {"set", "x"},      {"one", 1},   {"notset", "notset"}};
    for (const char* key : {"missing", "null", "text", "zero", "zero_real"}) {
        EXPECT_TRUE(is_empty_value(config, key)) << key;
    }
    for (const char* key : {"set", "one", "notset"})
        EXPECT_FALSE(is_empty_value(config, key)) << key;
}

}  // namespace
}  // namespace trelvik

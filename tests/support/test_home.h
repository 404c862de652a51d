#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace trelvik::test {

// A fresh home folder per test, with the application's folders set up in it.
class TestHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path home;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

// The log's entries without their line endings and "[YYYY-MM-DD HH:MM:SS] " stamps; lines of a multi-line
// entry come as they are. Empty when there is no log file.
std::vector<std::string> log_messages();
// The same for a log's whole text (a file of another process, a program's output).
std::vector<std::string> log_messages(const std::string& text);

}  // namespace trelvik::test

#pragma once

#include <gtest/gtest.h>

#include "core/run_context.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelvik::test {

// A fresh home folder per test, with the application's folders set up in it, and the test's run
// context for it. The contexts end with the fixture, after everything a derived fixture holds.
class TestHome : public ::testing::Test {
protected:
    ~TestHome() override;
    void SetUp() override;
    void TearDown() override;

    // The run context of the test from here on.
    RunContext& context() { return *contexts_.back(); }
    // The rest of the test runs in a context that differs from the current one as `change` says:
    // same home, same start, so the same log and configuration.
    RunContext& context_with(const std::function<void(RunContext::Settings&)>& change);
    void use_portal(const std::string& base_url);
    void use_website(const std::string& url);
    void use_steam_id(const Json& steam_id);

    std::filesystem::path home;

private:
    std::vector<std::unique_ptr<RunContext>> contexts_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

// The log's entries without their line endings and "[YYYY-MM-DD HH:MM:SS] " stamps; lines of a multi-line
// entry come as they are. Empty when there is no log file.
std::vector<std::string> log_messages();
// The same for a log's whole text (a file of another process, a program's output).
std::vector<std::string> log_messages(const std::string& text);

}  // namespace trelvik::test

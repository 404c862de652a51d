#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/prompts.h"

namespace trelvik::test {

// Answers folder choosers from a script and records every prompt and box.
class ScriptedPrompts final : public Prompts {
public:
    explicit ScriptedPrompts(std::deque<std::optional<std::string>> answers = {})
        : answers_(std::move(answers)) {}

    std::optional<std::string> choose_folder(const std::string& title) override {
        asked.push_back(title);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << title;
            return std::nullopt;
        }
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void show_error(const std::string& title, const std::string& text) override {
        shown.push_back("error " + title + ": " + text);
    }
    void show_info(const std::string& title, const std::string& text) override {
        shown.push_back("info " + title + ": " + text);
    }

    std::vector<std::string> asked, shown;

private:
    std::deque<std::optional<std::string>> answers_;
};

}  // namespace trelvik::test

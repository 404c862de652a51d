#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/prompts.h"

namespace trelvik::test {

// Answers folder and save-file choosers, in the order asked, from one script and records every
// prompt and box.
class ScriptedPrompts final : public Prompts {
public:
    explicit ScriptedPrompts(std::deque<std::optional<std::string>> answers = {})
        : answers_(std::move(answers)) {}

    // Adds the answer to the next chooser that has none yet.
    void will_answer(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }

    // The folder each chooser opened in goes to `start_folders`.
    std::optional<std::string> choose_folder(const std::string& title,
                                             const std::filesystem::path& start_folder) override {
        start_folders.push_back(start_folder);
        return next_answer(title);
    }
    // Recorded in `asked` as "{title} | {initial_name} | {default_suffix} | {filter}".
    std::optional<std::string> choose_save_file(const std::string& title, const std::string& initial_name,
                                                const std::string& default_suffix,
                                                const std::string& filter) override {
        return next_answer(title + " | " + initial_name + " | " + default_suffix + " | " + filter);
    }
    void show_error(const std::string& title, const std::string& text) override {
        shown.push_back("error " + title + ": " + text);
    }
    void show_info(const std::string& title, const std::string& text) override {
        shown.push_back("info " + title + ": " + text);
    }

    std::vector<std::string> asked, shown;
    std::vector<std::filesystem::path> start_folders;

private:
    std::optional<std::string> next_answer(const std::string& title) {
        asked.push_back(title);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << title;
            return std::nullopt;
        }
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::deque<std::optional<std::string>> answers_;
};

}  // namespace trelvik::test

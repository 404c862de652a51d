#pragma once

#include "core/prompts.h"

namespace trelvik {

// Prompts as Qt dialogs. They work before any window of the program exists.
class QtPrompts final : public Prompts {
public:
    std::optional<std::string> choose_folder(const std::string& title,
                                             const std::filesystem::path& start_folder) override;
    std::optional<std::string> choose_save_file(const std::string& title, const std::string& initial_name,
                                                const std::string& default_suffix,
                                                const std::string& filter) override;
    void show_error(const std::string& title, const std::string& text) override;
    void show_info(const std::string& title, const std::string& text) override;
};

}  // namespace trelvik

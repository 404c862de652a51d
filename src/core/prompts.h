#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trelvik {

// What the program asks or tells the user in a dialog of its own. The program shows Qt
// dialogs; tests answer from a script.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Choosers give paths as the user is shown them (shown_path), and nothing when the user cancels.
    // A folder chooser that opens in start_folder.
    virtual std::optional<std::string> choose_folder(const std::string& title,
                                                     const std::filesystem::path& start_folder) = 0;
    // A save-file chooser. The filter reads "Textdateien (*.txt)"; default_suffix ("txt") is added
    // to a typed name that has no suffix.
    virtual std::optional<std::string> choose_save_file(const std::string& title,
                                                        const std::string& initial_name,
                                                        const std::string& default_suffix,
                                                        const std::string& filter) = 0;
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    virtual void show_info(const std::string& title, const std::string& text) = 0;
};

}  // namespace trelvik

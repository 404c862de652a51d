#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/prompts.h"

class QFile;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace trelvik {

// The box holds at most about this much of a log (a whole-line tail of it), so that memory and
// refresh cost stay bounded however long the program runs.
inline constexpr std::int64_t kMaxShownLogBytes = 32 * 1024 * 1024;

// Among the regular files in LOGS_FOLDER whose names end in ".txt", the last in text order;
// nothing when there is no such folder or file. Throws std::filesystem::filesystem_error when the
// folder cannot be read.
std::optional<std::filesystem::path> newest_log_file();

// Shows one log file live, refreshed every 500 ms, and exports copies of it.
class LogWindow : public QWidget {
public:
    // The prompts must outlive the window; the main window's do.
    LogWindow(QWidget* main_window, Prompts& prompts, std::filesystem::path file);

    // Brings the box up to the file: only the new bytes when it grew, all of it when it shrank or
    // was replaced; then scrolls to the end and schedules the next refresh.
    void update_log();
    void export_log();

    const std::filesystem::path& shown_file() const { return file_; }

    QPlainTextEdit* text_box = nullptr;
    QPushButton* export_button = nullptr;
    QTimer* refresh_timer = nullptr;

private:
    void reload(QFile& file, std::int64_t size);
    void append(QFile& file, std::int64_t size);
    bool same_file(QFile& file);
    void remember_tail(const std::string& bytes);

    Prompts& prompts_;
    std::filesystem::path file_;
    bool loaded_ = false;
    std::int64_t offset_ = 0;       // bytes of the file taken so far
    std::int64_t shown_start_ = 0;  // where the box's text begins in the file
    std::string pending_;           // taken but not shown yet: an unfinished UTF-8 sequence or a CR
    std::string tail_;              // the bytes just before offset_, to notice a replaced file
};

// Opens a log window on the newest log, or tells the user that there is none. Returns at once;
// the window deletes itself on close. Nothing is returned when no window was built.
QWidget* show_log_window(QWidget* main_window, Prompts& prompts);

}  // namespace trelvik

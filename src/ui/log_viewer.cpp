#include "ui/log_viewer.h"

#include <QFile>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <system_error>

#include "core/app_paths.h"
#include "core/local_time.h"
#include "core/logger.h"
#include "core/text.h"
#include "platform/error.h"
#include "platform/error_reason.h"
#include "platform/utf8.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace trelvik {
namespace {

// Enough to tell a replaced file from a grown one without reading it again.
constexpr std::size_t kTailBytes = 64;

struct Decoded {
    QString text;
    std::string rest;  // held back for the next refresh
};

// UTF-8 with universal newlines. A refresh can meet the logger halfway through an entry: an
// unfinished character or a CR that may belong to a CRLF waits for the rest instead of failing.
Decoded decode_log_bytes(std::string bytes) {
    const std::size_t unfinished = platform::unfinished_utf8_tail(bytes);
    std::size_t keep = bytes.size() - unfinished;
    if (unfinished == 0 && keep > 0 && bytes[keep - 1] == '\r') --keep;
    Decoded decoded;
    decoded.rest = bytes.substr(keep);
    bytes.resize(keep);
    if (!is_valid_utf8(bytes)) throw Error("Die Datei ist kein gültiger UTF-8-Text");

    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text.push_back(bytes[i]);
            continue;
        }
        text.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    decoded.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded;
}

std::string qt_file_reason(QFileDevice::FileError error) {
    switch (error) {
        case QFileDevice::OpenError:
            return "lässt sich nicht öffnen";
        case QFileDevice::ReadError:
            return "Lesefehler";
        case QFileDevice::PositionError:
            return "Stelle in der Datei nicht erreichbar";
        case QFileDevice::PermissionsError:
            return "Zugriff verweigert";
        case QFileDevice::ResourceError:
            return "zu wenig Systemressourcen";
        default:
            return "Dateifehler " + std::to_string(static_cast<int>(error));
    }
}

// Qt's own texts are English: the file system's reason where it has one, else Qt's kind of error.
std::string file_error(const QFile& file) {
    const std::filesystem::path path = path_from_utf8(file.fileName().toStdString());
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    std::string reason;
    if (ec) {
        reason = platform::error_reason(ec);
    } else if (!std::filesystem::exists(status)) {
        reason = platform::error_reason(std::make_error_code(std::errc::no_such_file_or_directory));
    } else {
        reason = qt_file_reason(file.error());
    }
    return "'" + shown_path(path) + "': " + reason;
}

// Fewer bytes than asked when the file shrank meanwhile.
std::string read_range(QFile& file, std::int64_t from, std::int64_t to) {
    if (!file.seek(from)) throw Error(file_error(file));
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    qint64 got = file.read(bytes.data(), to - from);
    if (got < 0) throw Error(file_error(file));
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace

std::optional<std::filesystem::path> newest_log_file() {
    std::error_code ec;
    if (!std::filesystem::is_directory(LOGS_FOLDER, ec)) return std::nullopt;
    std::optional<std::string> newest;
    for (const auto& entry : std::filesystem::directory_iterator(LOGS_FOLDER)) {
        std::string name = path_to_utf8(entry.path().filename());
        // A folder named like a log would leave the window empty for good.
        if (!name.ends_with(".txt") || !entry.is_regular_file(ec)) continue;
        if (!newest || name > *newest) newest = name;
    }
    if (!newest) return std::nullopt;
    return LOGS_FOLDER / path_from_utf8(*newest);
}

LogWindow::LogWindow(QWidget* main_window, Prompts& prompts, std::filesystem::path file)
    : QWidget(main_window, Qt::Window), prompts_(prompts), file_(std::move(file)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(q("Log - " + path_to_utf8(file_.filename())));
    resize(950, 500);
    setWindowIcon(logo_icon());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(10);

    text_box = new QPlainTextEdit(this);
    text_box->setReadOnly(true);
    // The box only ever grows from the file; an undo history would double its memory.
    text_box->setUndoRedoEnabled(false);
    column->addWidget(text_box, 1);

    refresh_timer = new QTimer(this);
    refresh_timer->setSingleShot(true);
    connect(refresh_timer, &QTimer::timeout, this, [this] { update_log(); });
    update_log();

    export_button = new QPushButton("Log Datei exportieren", this);
    column->addWidget(export_button, 0, Qt::AlignHCenter);
    connect(export_button, &QPushButton::clicked, this, [this] { export_log(); });
}

void LogWindow::update_log() {
    try {
        QFile file(q(path_to_utf8(file_)));
        if (!file.open(QIODevice::ReadOnly)) throw Error(file_error(file));
        const std::int64_t size = file.size();
        if (!loaded_ || size < offset_ || !same_file(file) || size - shown_start_ > 2 * kMaxShownLogBytes) {
            reload(file, size);
        } else {
            append(file, size);
        }
        // Leaves the user's selection alone; only the view moves.
        QScrollBar* bar = text_box->verticalScrollBar();
        bar->setValue(bar->maximum());
    } catch (const std::exception& e) {
        create_logger(std::string("[WARNUNG] Fehler beim Aktualisieren des Logs: ") + e.what());
    }
    refresh_timer->start(500);
}

void LogWindow::reload(QFile& file, std::int64_t size) {
    const std::int64_t start = size > kMaxShownLogBytes ? size - kMaxShownLogBytes : 0;
    std::string bytes = read_range(file, start, size);
    std::size_t skip = 0;
    if (start > 0) {
        // A cut log begins with its first whole line.
        auto line_end = bytes.find('\n');
        if (line_end != std::string::npos) {
            skip = line_end + 1;
        } else {
            skip = platform::utf8_boundary_after(bytes, 0);
        }
    }
    Decoded decoded = decode_log_bytes(bytes.substr(skip));
    text_box->setPlainText(decoded.text);
    loaded_ = true;
    shown_start_ = start + static_cast<std::int64_t>(skip);
    offset_ = start + static_cast<std::int64_t>(bytes.size());
    pending_ = std::move(decoded.rest);
    tail_.clear();
    remember_tail(bytes);
}

void LogWindow::append(QFile& file, std::int64_t size) {
    if (size == offset_) return;
    std::string bytes = read_range(file, offset_, size);
    Decoded decoded = decode_log_bytes(pending_ + bytes);
    if (!decoded.text.isEmpty()) {
        // Not movePosition(End): it first lays out the cursor's starting block, and for the block the
        // layout holds as the widest that means a walk over every block, a cost growing with the log.
        QTextDocument* document = text_box->document();
        QTextCursor end(document);
        end.setPosition(document->characterCount() - 1);
        end.insertText(decoded.text);
    }
    offset_ += static_cast<std::int64_t>(bytes.size());
    pending_ = std::move(decoded.rest);
    remember_tail(bytes);
}

bool LogWindow::same_file(QFile& file) {
    if (tail_.empty()) return true;
    return read_range(file, offset_ - static_cast<std::int64_t>(tail_.size()), offset_) == tail_;
}

void LogWindow::remember_tail(const std::string& bytes) {
    tail_ += bytes.size() >= kTailBytes ? bytes.substr(bytes.size() - kTailBytes) : bytes;
    if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
}

void LogWindow::export_log() {
    try {
        std::string initial_name =
            "trelvik-telemetrie_log_" + format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d_%H-%M");
        auto target =
            prompts_.choose_save_file("Log Datei exportieren", initial_name, "txt", "Textdateien (*.txt)");
        if (!target) return;
        std::error_code ec;
        std::filesystem::copy_file(file_, path_from_utf8(*target),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            throw Error("Kopieren von '" + shown_path(file_) + "' nach '" +
                        shown_path(path_from_utf8(*target)) +
                        "' nicht möglich: " + platform::error_reason(ec));
        }
        prompts_.show_info("Erfolg", "Log Datei exportiert nach:\n" + shown_path(path_from_utf8(*target)));
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Fehler beim Exportieren des Log Datei: ") + e.what());
    }
}

QWidget* show_log_window(QWidget* main_window, Prompts& prompts) {
    LogWindow* window = nullptr;
    try {
        auto file = newest_log_file();
        if (!file) {
            prompts.show_info("Log", "Keine Log-Dateien gefunden!");
            return nullptr;
        }
        window = new LogWindow(main_window, prompts, *file);
        window->show();
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Fehler beim Öffnen des Log-Fensters: ") + e.what());
    }
    return window;
}

}  // namespace trelvik

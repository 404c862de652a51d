// The log viewer under the test display, and the Qt save-file chooser it asks.
#include "ui/log_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <fstream>
#include <functional>
#include <regex>

#include "core/app_paths.h"
#include "support/modal_answer.h"
#include "support/portal_fixture.h"
#include "ui/qt_prompts.h"

namespace trelvik {
namespace {

using test::when_dialog_opens;

const char* const kNoLogs = "info Log: Keine Log-Dateien gefunden!";

void append_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

class LogViewerTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        // Sorts after the run's own log, which takes the warnings of these tests.
        shown = LOGS_FOLDER / "log_2999-01-01_000000.txt";
    }

    LogWindow* open() {
        auto* window = dynamic_cast<LogWindow*>(show_log_window(&main_window, prompts));
        EXPECT_NE(window, nullptr);
        return window;
    }

    static std::string box(LogWindow* window) { return window->text_box->toPlainText().toStdString(); }

    static std::vector<std::string> warnings() {
        std::vector<std::string> found;
        for (const std::string& line : test::log_messages()) {
            if (line.rfind("[WARNUNG]", 0) == 0 || line.rfind("[FEHLER]", 0) == 0) found.push_back(line);
        }
        return found;
    }

    QWidget main_window;
    std::filesystem::path shown;
};

TEST_F(LogViewerTest, ShowsTheLastTxtNameOfTheLogsFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // a trailing "/" makes a folder
        const char* chosen;              // nothing: the information box
    };
    const Case cases[] = {
        {"newest log",
         {"log_2024-01-01_080000.txt", "log_2024-03-02_170000.txt", "log_2024-03-02_090000.txt"},
         "log_2024-03-02_170000.txt"},
        {"a later-sorting name wins", {"log_2024-03-02_170000.txt", "notizen.txt"}, "notizen.txt"},
        {"only names ending in .txt, case-sensitive, and no folders",
         {"log_2024-03-02_170000.txt", "zz.TXT", "zz.txt.bak", "zz.txt/"},
         "log_2024-03-02_170000.txt"},
        {"no .txt name", {"readme.md", "alt.TXT"}, nullptr},
        {"empty folder", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(LOGS_FOLDER);
        std::filesystem::create_directories(LOGS_FOLDER);
        for (const std::string& file : c.files) {
            if (file.ends_with("/")) {
                std::filesystem::create_directories(LOGS_FOLDER / file);
            } else {
                test::write_file(LOGS_FOLDER / file, "Inhalt von " + file + "\n");
            }
        }
        prompts.shown.clear();
        QWidget* window = show_log_window(&main_window, prompts);
        if (!c.chosen) {
            EXPECT_EQ(window, nullptr);
            EXPECT_EQ(prompts.shown, std::vector<std::string>{kNoLogs});
            continue;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(window->windowTitle().toStdString(), std::string("Log - ") + c.chosen);
        EXPECT_EQ(box(static_cast<LogWindow*>(window)), std::string("Inhalt von ") + c.chosen + "\n");
        window->close();
    }

    std::filesystem::remove_all(LOGS_FOLDER);
    prompts.shown.clear();
    EXPECT_EQ(show_log_window(&main_window, prompts), nullptr);
    EXPECT_EQ(prompts.shown, std::vector<std::string>{kNoLogs});
}

TEST_F(LogViewerTest, RefreshFollowsTheFileAndStaysAtTheEnd) {
    std::string content;
    for (int i = 0; i < 200; ++i)
        content += "[2024-03-02 17:00:00] [INFO] Zeile " + std::to_string(i) + "\n";
    test::write_file(shown, content);
    LogWindow* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Log - log_2999-01-01_000000.txt");
    EXPECT_EQ(window->size(), QSize(950, 500));
    EXPECT_TRUE(window->text_box->isReadOnly());
    EXPECT_EQ(window->export_button->text(), "Log Datei exportieren");
    EXPECT_EQ(box(window), content);

    bool rewritten = false;
    QObject::connect(window->text_box->document(), &QTextDocument::contentsChange,
                     [&](int, int removed, int) { rewritten = rewritten || removed > 0; });

    struct Step {
        const char* name;
        bool replace;  // write the file anew instead of appending
        std::string bytes;
        std::string box_after;
        bool whole;  // the box was refilled rather than extended
    };
    const Step steps[] = {
        {"a partial line", false, "[INFO] hal", content + "[INFO] hal", false},
        {"completed", false, "b fertig\n", content + "[INFO] halb fertig\n", false},
        {"half a character waits", false, "Gr\xc3", content + "[INFO] halb fertig\nGr", false},
        {"its second half", false, "\xbc\xc3\x9f\n", content + "[INFO] halb fertig\nGrüß\n", false},
        {"a CR waits for its LF", false, "Windows\r", content + "[INFO] halb fertig\nGrüß\nWindows", false},
        {"CRLF is one line break", false, "\nweiter\r\n",
         content + "[INFO] halb fertig\nGrüß\nWindows\nweiter\n", false},
        {"nothing new", false, "", content + "[INFO] halb fertig\nGrüß\nWindows\nweiter\n", false},
        {"shrunk", true, "neu\n", "neu\n", true},
        {"replaced by a longer file", true, "ganz anderer, längerer Inhalt\n",
         "ganz anderer, längerer Inhalt\n", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.replace) {
            test::write_file(shown, step.bytes);
        } else {
            append_file(shown, step.bytes);
        }
        rewritten = false;
        window->text_box->verticalScrollBar()->setValue(0);
        window->update_log();
        EXPECT_EQ(box(window), step.box_after);
        EXPECT_EQ(rewritten, step.whole);
        QScrollBar* bar = window->text_box->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    EXPECT_TRUE(warnings().empty());

    // The window's own timer brings the next lines.
    append_file(shown, "[INFO] vom Timer\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->text_box->toPlainText().endsWith("[INFO] vom Timer\n"); }, 3000));

    QPointer<QTimer> timer = window->refresh_timer;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(timer.isNull());
}

TEST_F(LogViewerTest, FailedRefreshWarnsKeepsTheBoxAndGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        std::string error;
    };
    const Case cases[] = {
        {"file removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
         "'" + path_to_utf8(shown) + "': Datei oder Ordner nicht gefunden"},
        {"not UTF-8", [](const std::filesystem::path& file) { append_file(file, "kaputt \xff\xfe\n"); },
         "Die Datei ist kein gültiger UTF-8-Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(shown, "[INFO] eins\n");
        LogWindow* window = open();
        ASSERT_NE(window, nullptr);
        std::filesystem::remove(LOG_FILE);
        c.damage(shown);
        window->update_log();
        window->update_log();
        auto lines = warnings();
        ASSERT_EQ(lines.size(), 2u);
        for (const std::string& line : lines)
            EXPECT_EQ(line, "[WARNUNG] Fehler beim Aktualisieren des Logs: " + c.error);
        EXPECT_EQ(box(window), "[INFO] eins\n");
        EXPECT_TRUE(window->refresh_timer->isActive());
        window->close();
    }
}

TEST_F(LogViewerTest, ExportCopiesTheFileAsItIsNow) {
    const std::filesystem::path target = home / "Export Ordner" / "mein log.txt";
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> chosen;
        const char* already_there;
        bool copied;
    };
    const Case cases[] = {
        {"new file", target, nullptr, true},
        {"replaces a file", target, "alter Inhalt, der länger ist als das Log selbst\n", true},
        {"cancelled", std::nullopt, nullptr, false},
        {"missing folder", home / "fehlt" / "log.txt", nullptr, false},
    };
    test::write_file(shown, "[INFO] eins\n");
    LogWindow* window = open();
    ASSERT_NE(window, nullptr);
    // Newer than the box: the export takes what is on disk.
    append_file(shown, "[INFO] zwei\n");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(target.parent_path());
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::remove(LOG_FILE);
        if (c.already_there) test::write_file(target, c.already_there);
        prompts.asked.clear();
        prompts.shown.clear();
        prompts.will_answer(c.chosen ? std::optional(path_to_utf8(*c.chosen)) : std::nullopt);

        QTest::mouseClick(window->export_button, Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(std::regex_match(
            prompts.asked[0],
            std::regex(R"(Log Datei exportieren \| trelvik-telemetrie_log_)"
                       R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2} \| txt \| Textdateien \(\*\.txt\))")))
            << prompts.asked[0];
        if (c.copied) {
            EXPECT_EQ(test::read_file(*c.chosen), "[INFO] eins\n[INFO] zwei\n");
            EXPECT_EQ(prompts.shown, std::vector<std::string>{"info Erfolg: Log Datei exportiert nach:\n" +
                                                              path_to_utf8(*c.chosen)});
            EXPECT_TRUE(warnings().empty());
        } else {
            EXPECT_TRUE(prompts.shown.empty());
            auto lines = warnings();
            if (c.chosen) {
                EXPECT_EQ(lines, std::vector<std::string>{
                                     "[FEHLER] Fehler beim Exportieren des Log Datei: "
                                     "Kopieren von '" +
                                     path_to_utf8(shown) + "' nach '" + path_to_utf8(*c.chosen) +
                                     "' nicht möglich: Datei oder Ordner nicht gefunden"});
            } else {
                EXPECT_TRUE(lines.empty());
            }
        }
    }
    window->close();
}

TEST(QtSaveChooser, AddsTheDefaultSuffixOrGivesNothing) {
    QtPrompts prompts;
    auto folder = std::filesystem::temp_directory_path() / "trelvik-tests" / "Export Ordner";
    std::filesystem::create_directories(folder);

    QString title, filter;
    when_dialog_opens([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        title = chooser->windowTitle();
        filter = chooser->selectedNameFilter();
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString((folder / "mein log").string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    auto chosen = prompts.choose_save_file("Log Datei exportieren", "trelvik-telemetrie_log_x", "txt",
                                           "Textdateien (*.txt)");
    EXPECT_EQ(title, "Log Datei exportieren");
    EXPECT_EQ(filter, "Textdateien (*.txt)");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::filesystem::path(*chosen), folder / "mein log.txt");

    // Taken as offered: the name in the user's documents, whatever the working folder is.
    const auto documents = std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    std::filesystem::create_directories(documents);
    QString shown_folder;
    when_dialog_opens([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        shown_folder = chooser->directory().absolutePath();
        QTest::keyClick(chooser->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    chosen = prompts.choose_save_file("Log Datei exportieren", "trelvik-telemetrie_log_x", "txt",
                                      "Textdateien (*.txt)");
    EXPECT_EQ(std::filesystem::path(shown_folder.toStdString()), documents);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::filesystem::path(*chosen), documents / "trelvik-telemetrie_log_x.txt");

    when_dialog_opens([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(prompts.choose_save_file("Log Datei exportieren", "x", "txt", "Textdateien (*.txt)"),
              std::nullopt);
}

}  // namespace
}  // namespace trelvik

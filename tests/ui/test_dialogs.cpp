// The path settings, About and version-notes dialogs under the test display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>

#include <cstdlib>

#include "core/app_paths.h"
#include "core/constants.h"
#include "portal/endpoints.h"
#include "support/eventually.h"
#include "support/hanging_server.h"
#include "support/png.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/ui_result.h"
#include "support/ui_stall_meter.h"
#include "ui/info_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "ui/ui_fetch.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::png;
using test::png_header_only;
using test::ScriptedServer;

// Dialogs delete themselves on close through a deferred delete.
bool closed_for_good(QPointer<QWidget> dialog) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
}

std::vector<std::string> texts(const std::vector<QLabel*>& labels) {
    std::vector<std::string> result;
    for (QLabel* label : labels)
        result.push_back(label->text().toStdString());
    return result;
}

class SettingsDialogTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        main_window.show();
    }

    SettingsDialog* open(const Json& stored) {
        save_config(stored);
        std::filesystem::remove(LOG_FILE);
        return open_settings_dialog(&main_window, prompts);
    }

    std::string entry(SettingsDialog* dialog, const char* key) {
        return dialog->path_entries.at(key)->text().toStdString();
    }

    QWidget main_window;
};

TEST_F(SettingsDialogTest, ShowsTheStoredPaths) {
    auto* dialog = open(Json{{"steam_path", "/spiele/Steam"}, {"ats_path", "notset"}});
    EXPECT_EQ(dialog->windowTitle(), "Einstellungen");
    EXPECT_EQ(dialog->size(), QSize(760, 180));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(entry(dialog, "steam_path"), "/spiele/Steam");
    EXPECT_EQ(entry(dialog, "ets2_path"), "");  // missing
    EXPECT_EQ(entry(dialog, "ats_path"), "notset");
    dialog->close();
}

TEST_F(SettingsDialogTest, SaveWritesAllThreeKeys) {
    const Json stored = {{"steam_id", "7656"},
                         {"steam_path", "/alt/Steam"},
                         {"ets2_path", "/alt/ETS2"},
                         {"afk_text", "Hallo!"}};
    QPointer<QWidget> dialog = open(stored);
    auto* settings = static_cast<SettingsDialog*>(dialog.data());

    prompts.will_answer("/neu/ATS");
    prompts.will_answer(std::nullopt);
    QTest::mouseClick(settings->browse_buttons.at("ats_path"), Qt::LeftButton);
    settings->path_entries.at("ets2_path")->setText("  kein Ordner ");
    QTest::mouseClick(settings->browse_buttons.at("ets2_path"), Qt::LeftButton);  // cancelled
    settings->path_entries.at("steam_path")->clear();
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"", ""}));  // the chooser has no title
    EXPECT_EQ(entry(settings, "ets2_path"), "  kein Ordner ");

    QTest::mouseClick(settings->save_button, Qt::LeftButton);
    EXPECT_TRUE(closed_for_good(dialog));
    // The other keys and their order stay; the new one joins at the end.
    Json expected = stored;
    expected["steam_path"] = "";
    expected["ets2_path"] = "  kein Ordner ";
    expected["ats_path"] = "/neu/ATS";
    EXPECT_EQ(get_config(), expected);
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Config gespeichert"});
}

// Each row's chooser opens at its folder, else where the Steam row's entry points, as it stands.
TEST_F(SettingsDialogTest, ChoosersOpenAtTheRowsFolderOrBelowTheSteamEntry) {
    const auto steam = home / "Steam";
    const auto common = steam / "steamapps" / "common";
    std::filesystem::create_directories(common / "Euro Truck Simulator 2");
    std::filesystem::create_directories(home / "Neu");
    QPointer<QWidget> dialog = open(Json{{"steam_path", steam.string()}, {"ats_path", "notset"}});
    auto* settings = static_cast<SettingsDialog*>(dialog.data());
    for (const char* key : {"steam_path", "ets2_path", "ats_path"}) {
        prompts.will_answer(std::nullopt);
        QTest::mouseClick(settings->browse_buttons.at(key), Qt::LeftButton);
    }
    settings->path_entries.at("steam_path")->setText(QString::fromStdString((home / "Neu").string()));
    prompts.will_answer(std::nullopt);
    QTest::mouseClick(settings->browse_buttons.at("ets2_path"), Qt::LeftButton);
    EXPECT_EQ(prompts.start_folders, (std::vector<std::filesystem::path>{
                                         steam, common / "Euro Truck Simulator 2", common, home / "Neu"}));
    settings->close();
}

TEST_F(SettingsDialogTest, CancelAndTheCloseControlWriteNothing) {
    const std::vector<std::pair<const char*, void (*)(SettingsDialog*)>> ways = {
        {"Abbrechen", [](SettingsDialog* d) { QTest::mouseClick(d->cancel_button, Qt::LeftButton); }},
        {"close control", [](SettingsDialog* d) { d->close(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        QPointer<QWidget> dialog = open(Json{{"steam_path", "/spiele/Steam"}, {"ats_path", "notset"}});
        std::string before = test::read_file(CONFIG_FILE);
        auto* settings = static_cast<SettingsDialog*>(dialog.data());
        settings->path_entries.at("steam_path")->setText("/anders");
        leave(settings);
        EXPECT_TRUE(closed_for_good(dialog));
        EXPECT_EQ(test::read_file(CONFIG_FILE), before);
        EXPECT_TRUE(test::log_messages().empty());
    }
}

// Keys go to the entries; only clicks press the buttons or close the dialog.
TEST_F(SettingsDialogTest, KeysNeverPressAButtonOrCloseTheDialog) {
    struct Case {
        const char* name;
        const char* entry;   // takes the focus before the key
        const char* browse;  // clicked (and the chooser cancelled) before the key
        Qt::Key key;
    };
    const Case cases[] = {
        {"Return in the Steam path", "steam_path", nullptr, Qt::Key_Return},
        {"Return in the ETS2 path", "ets2_path", nullptr, Qt::Key_Return},
        {"Return in the ATS path", "ats_path", nullptr, Qt::Key_Return},
        {"Escape in a path", "ets2_path", nullptr, Qt::Key_Escape},
        {"Space after Durchsuchen", nullptr, "ats_path", Qt::Key_Space},
        {"Return after Durchsuchen", nullptr, "ats_path", Qt::Key_Return},
        {"Escape after Durchsuchen", nullptr, "ats_path", Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<SettingsDialog> dialog = open(Json{{"steam_path", "/spiele/Steam"}, {"ats_path", "notset"}});
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isActiveWindow(); }, 3000));
        prompts.asked.clear();
        if (c.entry) dialog->path_entries.at(c.entry)->setFocus();
        if (c.browse) {
            prompts.will_answer(std::nullopt);
            QTest::mouseClick(dialog->browse_buttons.at(c.browse), Qt::LeftButton);
        }
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target && dialog->isAncestorOf(target));
        QTest::keyClick(target, c.key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (dialog.isNull()) {
            ADD_FAILURE() << "the key closed the dialog";
            continue;
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(prompts.asked.size(), c.browse ? 1u : 0u);
        dialog->close();
    }
}

class InfoDialogTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        main_window.show();
        std::filesystem::remove(LOG_FILE);
    }
    void TearDown() override {
        // Logos still on their way are handed over before the next test's home replaces this one.
        EXPECT_TRUE(QTest::qWaitFor([] { return ui_fetches_running() == 0; }, 15000));
        QCoreApplication::sendPostedEvents();
        PortalTest::TearDown();
    }

    static bool logo_settled(InfoDialog* dialog) {
        return QTest::qWaitFor([dialog] { return !dialog->logo_loading(); }, 10000);
    }

    QWidget main_window;
};

TEST_F(InfoDialogTest, AboutShowsLogoNameVersionAndWebsite) {
    ScriptedServer website(ScriptedServer::answer(200, png({300, 120})));
    use_website(website.url());
    QPointer<QWidget> handle = open_ueber_dialog(&main_window);
    auto* dialog = static_cast<UeberDialog*>(handle.data());

    EXPECT_EQ(dialog->windowTitle(), "Über Trelvik Telemetrie");
    EXPECT_EQ(dialog->size(), QSize(280, 240));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(logo_settled(dialog));
    ASSERT_NE(dialog->logo_label, nullptr);
    EXPECT_EQ(dialog->logo_label->pixmap().size(), QSize(158, 95));
    EXPECT_EQ(dialog->layout()->indexOf(dialog->logo_label), 0);  // above the texts that came first
    ASSERT_EQ(website.received().size(), 1u);
    EXPECT_EQ(website.received()[0].path, "/uploads/Logo/logohell.png");

    auto shown = texts(dialog->labels);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Trelvik Telemetrie");
    EXPECT_EQ(shown[1], std::string("Version: ") + SCRIPT_VERSION);
    EXPECT_FALSE(shown[2].empty());
    EXPECT_EQ(shown[3], without_scheme(website.url()));
    EXPECT_EQ(shown[3].rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(dialog->wwwlabel, dialog->labels[3]);

    EXPECT_EQ(dialog->close_button->text(), "Schließen");
    QTest::mouseClick(dialog->close_button, Qt::LeftButton);
    EXPECT_TRUE(closed_for_good(handle));
}

TEST_F(InfoDialogTest, VersionNotesListWhatTheVersionCanDo) {
    ScriptedServer website(ScriptedServer::answer(200, png({150, 90})));
    use_website(website.url());
    auto* dialog = open_version_dialog(&main_window);
    EXPECT_EQ(dialog->windowTitle(), "Änderungshistorie");
    EXPECT_EQ(dialog->size(), QSize(470, 730));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    ASSERT_TRUE(logo_settled(dialog));
    ASSERT_NE(dialog->logo_label, nullptr);
    EXPECT_EQ(dialog->layout()->indexOf(dialog->logo_label), 0);
    EXPECT_EQ(dialog->close_button->text(), "Schließen");
    dialog->layout()->activate();

    EXPECT_EQ(texts(dialog->labels),
              (std::vector<std::string>{SCRIPT_NAME, std::string("Version: ") + SCRIPT_VERSION,
                                        "Was kann die aktuelle Version?", ""}));
    // Below the heading, what the version can do: entries ("+ …"), each with its details indented by
    // four blanks, every line shown whole in the fixed-size window.
    ASSERT_NE(dialog->notes, nullptr);
    const QTextDocument* document = dialog->notes->document();
    std::vector<std::string> shown;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        shown.push_back(block.text().toStdString());
    ASSERT_GT(shown.size(), 1u);
    EXPECT_TRUE(test::starts_with(shown[0], "+ ")) << shown[0];
    bool umlauts = false;
    for (const std::string& line : shown) {
        SCOPED_TRACE(line);
        const bool entry = test::starts_with(line, "+ ") && line.size() > 2 && line[2] != ' ';
        const bool detail = test::starts_with(line, "    ") && line.size() > 4 && line[4] != ' ';
        EXPECT_TRUE(entry || detail);
        EXPECT_NE(line.back(), ' ');
        // Text that reached the document in another encoding shows as "Ã¼" or as replacement marks.
        EXPECT_EQ(line.find("\xC3\x83"), std::string::npos);
        EXPECT_EQ(line.find("\xEF\xBF\xBD"), std::string::npos);
        umlauts = umlauts || line.find("ü") != std::string::npos;
    }
    EXPECT_TRUE(umlauts);
    QTextEdit* notes = dialog->notes;
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->font().pixelSize(), 15);
    EXPECT_TRUE(dialog->rect().contains(QRect(notes->mapTo(dialog, QPoint(0, 0)), notes->size())));
    EXPECT_GE(notes->viewport()->height(), static_cast<int>(document->size().height()));
    dialog->close();
}

// Every line starts 10 px from the dialog's left edge and ends 10 px before its right one; a line
// that wraps goes on below the text after its "+ " or its four blanks, not at the edge.
TEST_F(InfoDialogTest, VersionNotesKeepTheirMarginAndHangingIndents) {
    apply_dark_theme(*qApp);  // the program's fonts and style sheet
    use_website(test::unreachable_url());
    auto* dialog = open_version_dialog(&main_window);
    ASSERT_TRUE(logo_settled(dialog));
    dialog->layout()->activate();
    QApplication::processEvents();
    QTextEdit* notes = dialog->notes;
    ASSERT_NE(notes, nullptr);
    auto x_in_dialog = [&](int position) {
        QTextCursor cursor(notes->document());
        cursor.setPosition(position);
        return notes->viewport()->mapTo(dialog, notes->cursorRect(cursor).topLeft()).x();
    };
    int wrapped = 0;
    for (QTextBlock block = notes->document()->begin(); block.isValid(); block = block.next()) {
        SCOPED_TRACE(block.text().toStdString());
        const int hang = block.text().startsWith("+ ") ? 2 : 4;
        EXPECT_EQ(x_in_dialog(block.position()), 10);
        const int text_x = x_in_dialog(block.position() + hang);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = x_in_dialog(block.position() + line.textStart());
            EXPECT_LE(start + line.naturalTextWidth(), dialog->width() - 10);
            if (i == 0) continue;
            EXPECT_EQ(start, text_x) << "line " << i;
            ++wrapped;
        }
    }
    // At this width some lines wrap in every font; without one the indents above are not checked.
    EXPECT_GT(wrapped, 0);

    const char* pictures = std::getenv("TRELVIK_TEST_PICTURES");
    if (pictures) {
        EXPECT_TRUE(dialog->grab().save(QString::fromLocal8Bit(pictures) + "/version-notes.png"));
    }
    dialog->close();
}

TEST_F(InfoDialogTest, LogoIs158x95WhateverItsProportions) {
    for (QSize size : {QSize(10, 400), QSize(1000, 20), QSize(158, 95)}) {
        ScriptedServer website(ScriptedServer::answer(200, png(size)));
        use_website(website.url());
        auto* dialog = open_ueber_dialog(&main_window);
        ASSERT_TRUE(logo_settled(dialog));
        ASSERT_NE(dialog->logo_label, nullptr) << size.width() << "x" << size.height();
        EXPECT_EQ(dialog->logo_label->pixmap().size(), QSize(158, 95));
        dialog->close();
    }
}

TEST_F(InfoDialogTest, WithoutTheLogoTheDialogsShowTheirTexts) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"not found", 404, png({150, 90})},
        {"server error", 503, png({150, 90})},
        {"not a picture", 200, "<html>Wartung</html>"},
        {"a picture too large to decode", 200, png_header_only(100000, 100000)},
        {"a body over the limit", 200, std::string(kMaxLogoBytes + 1, 'x')},
        {"no website", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScriptedServer> website;
        if (c.status != 0) {
            website.emplace(ScriptedServer::answer(c.status, c.body));
            use_website(website->url());
        } else {
            use_website(test::unreachable_url());
        }
        InfoDialog* dialogs[] = {open_ueber_dialog(&main_window), open_version_dialog(&main_window)};
        for (InfoDialog* dialog : dialogs) {
            ASSERT_TRUE(logo_settled(dialog));
            EXPECT_EQ(dialog->logo_label, nullptr);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(dialog->labels.empty());
            EXPECT_NE(dialog->close_button, nullptr);
            dialog->close();
        }
        EXPECT_TRUE(test::log_messages().empty());
    }
}

TEST_F(InfoDialogTest, HangingLogoHoldsUpNeitherTheUiNorTheTexts) {
    struct Case {
        const char* name;
        InfoDialog* (*open)(QWidget*);
        std::size_t labels = 0;  // as many as the dialog shows once its logo has failed
    };
    Case cases[] = {
        {"Über", [](QWidget* parent) -> InfoDialog* { return open_ueber_dialog(parent); }},
        {"Versionshinweis", [](QWidget* parent) -> InfoDialog* { return open_version_dialog(parent); }},
    };
    use_website(test::unreachable_url());
    for (Case& c : cases) {
        InfoDialog* settled = c.open(&main_window);
        ASSERT_TRUE(logo_settled(settled));
        c.labels = settled->labels.size();
        settled->close();
    }
    test::HangingServer website;
    use_website(website.url());
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiStallMeter meter;
        QPointer<QWidget> handle = c.open(&main_window);
        auto* dialog = static_cast<InfoDialog*>(handle.data());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->labels.size(), c.labels);
        EXPECT_NE(dialog->close_button, nullptr);
        EXPECT_EQ(dialog->logo_label, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return website.accepted() == asked + 1; }, 10000));
        ++asked;
        EXPECT_LT(meter.worst(), 1000ms) << "the UI thread stood still";

        // Closed before its logo came.
        dialog->close();
        EXPECT_TRUE(closed_for_good(handle));
    }
    // The fetches end after their dialogs and hand their answers to nobody.
    website.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return ui_fetches_running() == 0; }, 10000));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(main_window.findChildren<InfoDialog*>().isEmpty());
    EXPECT_TRUE(test::log_messages().empty());
}

// Takes what the program hands to the default browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(InfoDialogTest, LeftClickOnTheWebsiteOpensIt) {
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    QDesktopServices::setUrlHandler("https", &browser, "open");
    ScriptedServer website(ScriptedServer::answer(200, png({150, 90})));
    const std::string https_url = "https://" + without_scheme(test::unreachable_url());
    for (const std::string& url : {website.url(), https_url}) {
        SCOPED_TRACE(url);
        browser.opened.clear();
        use_website(url);
        auto* dialog = open_ueber_dialog(&main_window);
        EXPECT_EQ(dialog->wwwlabel->text().toStdString(), without_scheme(url));
        QTest::mouseClick(dialog->wwwlabel, Qt::RightButton);
        EXPECT_TRUE(browser.opened.empty());
        QTest::mouseClick(dialog->wwwlabel, Qt::LeftButton);
        EXPECT_EQ(browser.opened, std::vector<QUrl>{QUrl(QString::fromStdString(url))});
        dialog->close();
    }
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

}  // namespace
}  // namespace trelvik

#include "test_dialogs.moc"

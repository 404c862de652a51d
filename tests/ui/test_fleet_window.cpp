// The fleet window against the reference portal and against portals that misbehave.
#include "ui/fleet_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devportal/portal_server.h"
#include "support/hanging_server.h"
#include "support/png.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/ui_result.h"
#include "support/ui_stall_meter.h"
#include "ui/ui_fetch.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::png;
using test::ScriptedServer;

// A card as the user sees it; an absent picture has an empty size.
struct Card {
    QSize picture;
    QString name;
    QSize plate;
    QString city;
    int row = -1, column = -1;
};

std::vector<Card> cards(FleetWindow& window) {
    std::vector<Card> shown;
    auto* grid = qobject_cast<QGridLayout*>(window.scroll_area->widget()->layout());
    if (!grid) return shown;
    for (int i = 0; i < grid->count(); ++i) {
        Card card;
        int row_span = 0, column_span = 0;
        grid->getItemPosition(i, &card.row, &card.column, &row_span, &column_span);
        bool past_name = false;
        QLayout* stack = grid->itemAt(i)->widget()->layout();
        for (int j = 0; j < stack->count(); ++j) {
            auto* label = qobject_cast<QLabel*>(stack->itemAt(j)->widget());
            if (!label) continue;
            const bool is_picture = !label->pixmap().isNull();
            EXPECT_TRUE(is_picture || label->textFormat() == Qt::PlainText);
            if (is_picture) {
                (past_name ? card.plate : card.picture) = label->pixmap().size();
            } else if (!past_name) {
                card.name = label->text();
                past_name = true;
            } else {
                card.city = label->text();
            }
        }
        shown.push_back(card);
    }
    return shown;
}

// The failure or empty label, or "" while cards are shown.
QString message(FleetWindow& window) {
    QWidget* page = window.scroll_area->widget();
    if (qobject_cast<QGridLayout*>(page->layout())) return "";
    const auto labels = page->findChildren<QLabel*>();
    return labels.size() == 1 ? labels[0]->text() : "?";
}

size_t count_lines(const std::string& prefix) {
    const auto log = test::log_messages();
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.starts_with(prefix); });
}

const QSize kPicture(180, 180), kPlate(200, 50), kNone;

class FleetWindowTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        portal = std::make_unique<devportal::PortalServer>(
            devportal::Options{(home / "portal.sqlite").string(), 0});
        portal->start();
        use_portal(portal->base_url());
        use_member(portal->members().at(0).uid);
    }
    void TearDown() override {
        // Loads still running hand their results over before the next test's home replaces this one.
        EXPECT_TRUE(QTest::qWaitFor([] { return ui_fetches_running() == 0; }, 15000));
        QCoreApplication::sendPostedEvents();
        delete main_window;
        portal.reset();
        PortalTest::TearDown();
    }

    static void use_member(long long uid) { save_config(Json{{"uID", uid}}); }

    long long new_member() {
        static int next = 100;
        return portal->add_member("765611980000" + std::to_string(next++), "Fahrer").uid;
    }

    FleetWindow& open_without_waiting() {
        auto* window = dynamic_cast<FleetWindow*>(open_fuhrpark(main_window, cache));
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // Opens the window and waits until its first load has ended.
    FleetWindow& open() {
        FleetWindow& window = open_without_waiting();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.loading(); }, 15000));
        return window;
    }

    static void load(FleetWindow& window) {
        window.daten_laden();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.loading(); }, 15000));
    }

    BildCache cache;
    std::unique_ptr<devportal::PortalServer> portal;
    QWidget* main_window = new QWidget;
};

TEST_F(FleetWindowTest, OpensBesideTheMainWindowWithTheMembersTrucks) {
    FleetWindow& window = open();

    EXPECT_EQ(window.windowTitle(), "Dein Fuhrpark");
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.parentWidget(), main_window);
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window.size(), QSize(745, 420));
    EXPECT_EQ(window.minimumWidth(), 745);
    EXPECT_EQ(window.maximumWidth(), 745);
    EXPECT_GT(window.maximumHeight(), 420);

    const auto shown = cards(window);
    ASSERT_EQ(shown.size(), 3u);
    const char* names[] = {"Scania R 450", "Volvo FH16", "MAN TGX"};
    const char* cities[] = {"Hamburg", "München", "Frankfurt am Main"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(shown[i].name, QString(names[i]));
        EXPECT_EQ(shown[i].city, QString("Derzeitiger Standort:\n") + cities[i]);
        EXPECT_EQ(shown[i].picture, kPicture);
        EXPECT_EQ(shown[i].plate, kPlate);
        EXPECT_EQ(shown[i].row, 0);
        EXPECT_EQ(shown[i].column, i);
    }
    EXPECT_TRUE(window.reload_timer->isActive());
    EXPECT_TRUE(window.reload_timer->isSingleShot());
    EXPECT_EQ(window.reload_timer->interval(), 60000);
    EXPECT_EQ(test::log_messages().back(), "[INFO] [Fuhrpark] Dialog geöffnet");
}

TEST_F(FleetWindowTest, RecordsBecomeCardsThreeToARow) {
    struct Case {
        Json record;
        QString name, city;
        QSize picture, plate;
    };
    const Case cases[] = {
        {{{"name", "Actros"}, {"city", "Köln"}, {"bild", "/Telemetry/images/truck_man.png"}},
         "Actros",
         "Derzeitiger Standort:\nKöln",
         kPicture,
         kNone},
        {{{"city", "Berlin"}, {"plate", "/Telemetry/images/plate_hamburg.png"}},
         "kein Name",
         "Derzeitiger Standort:\nBerlin",
         kNone,
         kPlate},
        {{{"name", ""}, {"city", "Bremen"}}, "", "Derzeitiger Standort:\nBremen", kNone, kNone},
        {{{"name", "DAF XF"}}, "DAF XF", "Derzeitiger Standort:\n", kNone, kNone},
        {{{"name", "<b>Iveco</b>"}, {"city", nullptr}},
         "<b>Iveco</b>",
         "Derzeitiger Standort:\n",
         kNone,
         kNone},
        {{{"name", 7}, {"city", "Kiel"}, {"bild", 42}, {"plate", nullptr}},
         "7",
         "Derzeitiger Standort:\nKiel",
         kNone,
         kNone},
    };
    const long long uid = new_member();
    for (const Case& c : cases)
        portal->add_truck(uid, c.record);
    use_member(uid);

    FleetWindow& window = open();
    const auto shown = cards(window);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        SCOPED_TRACE(cases[i].record.dump());
        EXPECT_EQ(shown[i].name, cases[i].name);
        EXPECT_EQ(shown[i].city, cases[i].city);
        EXPECT_EQ(shown[i].picture, cases[i].picture);
        EXPECT_EQ(shown[i].plate, cases[i].plate);
        EXPECT_EQ(shown[i].row, i / 3);
        EXPECT_EQ(shown[i].column, i % 3);
    }

    // Two rows need the vertical scroll bar; the three columns still fit the fixed width.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_TRUE(window.scroll_area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(window.scroll_area->horizontalScrollBar()->isVisible());
}

TEST_F(FleetWindowTest, ReloadShowsNewTrucksWithCachedPicturesAtTheirFirstSize) {
    ScriptedServer pictures([](const httplib::Request&, httplib::Response& response) {
        response.set_content(png({90, 60}), "image/png");
    });
    const std::string a = pictures.url() + "/a.png", b = pictures.url() + "/b.png";
    const long long uid = new_member();
    portal->add_truck(uid, {{"name", "Erster"}, {"bild", a}, {"plate", b}});
    use_member(uid);

    FleetWindow& window = open();
    ASSERT_EQ(cards(window).size(), 1u);
    EXPECT_EQ(pictures.received().size(), 2u);

    // The same URLs in swapped roles keep the size they were first made at.
    portal->add_truck(uid, {{"name", "Zweiter"}, {"bild", b}, {"plate", a}});
    ASSERT_TRUE(window.reload_timer->isActive());
    ASSERT_TRUE(QMetaObject::invokeMethod(window.reload_timer, "timeout"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.loading(); }, 15000));

    const auto shown = cards(window);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].picture, kPicture);
    EXPECT_EQ(shown[0].plate, kPlate);
    EXPECT_EQ(shown[1].name, "Zweiter");
    EXPECT_EQ(shown[1].picture, kPlate);
    EXPECT_EQ(shown[1].plate, kPicture);
    EXPECT_EQ(pictures.received().size(), 2u);
    EXPECT_TRUE(window.reload_timer->isActive());
}

TEST_F(FleetWindowTest, PictureThatFailsLeavesItsCardWithoutIt) {
    // Over the 64 MB decoding limit, though a small file.
    static const std::string huge = png({4200, 4200});
    ScriptedServer bad([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/huge.png") response.set_content(huge, "image/png");
        if (request.path == "/long.png")
            response.set_content(std::string(11 * 1024 * 1024, 'x'), "image/png");
        if (request.path == "/text.png") response.set_content("kein Bild", "image/png");
    });
    const std::string failing[] = {
        portal->base_url() + "/Telemetry/images/fehlt.png",
        bad.url() + "/text.png",
        bad.url() + "/huge.png",
        bad.url() + "/long.png",
        test::unreachable_url() + "/truck.png",
        "file:///etc/hostname",
        "ftp://127.0.0.1/truck.png",
        "kein-url",
    };
    const long long uid = new_member();
    for (const std::string& url : failing)
        portal->add_truck(uid,
                          {{"name", url}, {"bild", url}, {"plate", "/Telemetry/images/plate_hamburg.png"}});
    use_member(uid);

    FleetWindow& window = open();
    const auto shown = cards(window);
    ASSERT_EQ(shown.size(), std::size(failing));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(failing[i]);
        EXPECT_EQ(shown[i].name, QString::fromStdString(failing[i]));
        EXPECT_EQ(shown[i].picture, kNone);
        EXPECT_EQ(shown[i].plate, kPlate);
        EXPECT_EQ(shown[i].city, "Derzeitiger Standort:\n");
        EXPECT_FALSE(cache.find(failing[i]));
    }
    EXPECT_EQ(count_lines("[WARNUNG] [Fuhrpark] Bild nicht geladen"), std::size(failing));
    EXPECT_TRUE(window.reload_timer->isActive());
}

TEST_F(FleetWindowTest, PictureJustUnderTheDecodingLimitLoads) {
    ScriptedServer pictures([](const httplib::Request&, httplib::Response& response) {
        response.set_content(png({4000, 4000}), "image/png");
    });
    const auto picture = test::ui_result<std::optional<QImage>>(
        [&](auto done) { lade_bild(cache, pictures.url() + "/gross.png", kPicture, done); });
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), kPicture);
}

TEST_F(FleetWindowTest, StoppedPortalShowsTheErrorAndEndsTheReloading) {
    FleetWindow& window = open();
    ASSERT_EQ(cards(window).size(), 3u);

    portal->stop();
    load(window);

    EXPECT_TRUE(message(window).startsWith("Fehler: ")) << message(window).toStdString();
    EXPECT_TRUE(cards(window).empty());
    EXPECT_FALSE(window.reload_timer->isActive());
    EXPECT_EQ(count_lines("[FEHLER] [Fuhrpark] Trucks nicht geladen: "), 1u);
}

TEST_F(FleetWindowTest, FailedAnswersShowTheirErrorAndNeverReload) {
    struct Case {
        int status;
        std::string body;
        QString label;  // a prefix where the text comes from a library
    };
    const Case cases[] = {
        {500, R"({"trucks":[{"name":"A"}]})", "Fehler: HTTP-Fehler 500"},
        {404, "", "Fehler: HTTP-Fehler 404"},
        {200, "<html>Wartung</html>",
         "Fehler: Antwort ist kein gültiges JSON: Syntaxfehler in Zeile 1, Spalte 1"},
        {200, R"([{"name":"A"}])", "Fehler: Antwort ist kein JSON-Objekt"},
        {200, R"({"trucks":{"name":"A"}})", "Fehler: \"trucks\" ist keine Liste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedServer server(ScriptedServer::answer(c.status, c.body));
        use_portal(server.url());
        std::filesystem::remove(LOG_FILE);
        FleetWindow& window = open();
        EXPECT_TRUE(message(window).startsWith(c.label)) << message(window).toStdString();
        EXPECT_FALSE(window.reload_timer->isActive());
        EXPECT_EQ(count_lines("[INFO] [Fuhrpark] Dialog geöffnet"), 1u);
        EXPECT_EQ(count_lines("[FEHLER] [Fuhrpark] Trucks nicht geladen: "), 1u);
    }

    use_portal(test::unreachable_url());
    FleetWindow& window = open();
    EXPECT_TRUE(message(window).startsWith("Fehler: ")) << message(window).toStdString();
    EXPECT_GT(message(window).size(), QString("Fehler: ").size());
    EXPECT_FALSE(window.reload_timer->isActive());
}

TEST_F(FleetWindowTest, EmptyListShowsKeineTrucksAndNeverReloads) {
    use_member(new_member());
    FleetWindow& window = open();
    EXPECT_EQ(message(window), "Keine Trucks gefunden");
    EXPECT_FALSE(window.reload_timer->isActive());

    for (const char* body : {R"({"trucks":[]})", R"({"trucks":null})", "{}", R"({"trucks":[1,"A",null]})"}) {
        SCOPED_TRACE(body);
        ScriptedServer server(ScriptedServer::answer(200, body));
        use_portal(server.url());
        load(window);
        EXPECT_EQ(message(window), "Keine Trucks gefunden");
        EXPECT_FALSE(window.reload_timer->isActive());
    }
}

TEST_F(FleetWindowTest, ListIsShownWholeUpToAThousandTrucksAndSkipsEntriesThatAreNoRecords) {
    struct Case {
        std::string body;
        std::size_t cards;
        std::string warning;  // "" for none
        QString cut;          // the window's own line about a cut list, "" for none
    };
    auto trucks = [](int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"name", "LKW " + std::to_string(i)}});
        return Json{{"trucks", list}}.dump();
    };
    const Case cases[] = {
        {R"({"trucks":[1,{"name":"A"},"B",[],{"name":"C"}]})", 2,
         "[WARNUNG] [Fuhrpark] 3 Einträge der Truck-Liste sind keine Objekte und wurden übersprungen", ""},
        {trucks(150), 150, "", ""},
        {trucks(1001), 1000, "[WARNUNG] [Fuhrpark] 1001 Trucks erhalten, gezeigt werden die ersten 1000",
         "1001 Trucks erhalten, gezeigt werden die ersten 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards);
        std::filesystem::remove(LOG_FILE);
        ScriptedServer server(ScriptedServer::answer(200, c.body));
        use_portal(server.url());
        FleetWindow& window = open_without_waiting();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.loading(); }, 60000));
        EXPECT_EQ(cards(window).size(), c.cards);
        EXPECT_EQ(count_lines("[WARNUNG] [Fuhrpark] "), c.warning.empty() ? 0u : 1u);
        if (!c.warning.empty()) {
            EXPECT_EQ(count_lines(c.warning), 1u);
        }
        EXPECT_EQ(window.cut_label->isVisibleTo(&window), !c.cut.isEmpty());
        EXPECT_EQ(window.cut_label->text(), c.cut);
        EXPECT_TRUE(window.reload_timer->isActive());
        window.close();
    }
}

TEST_F(FleetWindowTest, HundredsOfTrucksFillTheWindowWithoutHoldingUpTheUi) {
    ScriptedServer pictures([](const httplib::Request&, httplib::Response& response) {
        response.set_content(png({90, 60}), "image/png");
    });
    // 200 rows: past 128 rows of cards that can grow, Qt's grid lays every card out at the top.
    constexpr int kTrucks = 600;
    Json list = Json::array();
    for (int i = 0; i < kTrucks; ++i)
        list.push_back({{"name", "LKW " + std::to_string(i)},
                        {"bild", pictures.url() + "/truck.png"},
                        {"plate", pictures.url() + "/plate.png"}});
    ScriptedServer server(ScriptedServer::answer(200, Json{{"trucks", list}}.dump()));
    use_portal(server.url());

    test::UiStallMeter meter;
    FleetWindow& window = open_without_waiting();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.loading(); }, 60000));
    EXPECT_LT(meter.worst(), 1000ms) << "the UI thread stood still";

    const auto shown = cards(window);
    ASSERT_EQ(shown.size(), std::size_t{kTrucks});
    for (int i = 0; i < kTrucks; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].name, QString("LKW %1").arg(i));
        EXPECT_EQ(shown[i].picture, kPicture);
        EXPECT_EQ(shown[i].plate, kPlate);
        EXPECT_EQ(shown[i].row, i / 3);
        EXPECT_EQ(shown[i].column, i % 3);
    }

    // Each row below the one before, and at the end of the scroll range the last card in view.
    auto* grid = qobject_cast<QGridLayout*>(window.scroll_area->widget()->layout());
    auto card = [&](int i) { return grid->itemAtPosition(i / 3, i % 3)->widget(); };
    QApplication::processEvents();  // the scroll area follows the grid's last layout
    for (int i = 3; i < kTrucks; ++i)
        ASSERT_GE(card(i)->y(), card(i - 3)->y() + card(i - 3)->height()) << i;
    QScrollBar* bar = window.scroll_area->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QWidget* last = card(kTrucks - 1);
    const QWidget* view = window.scroll_area->viewport();
    EXPECT_TRUE(view->rect().contains(QRect(last->mapTo(view, QPoint(0, 0)), last->size())));
}

TEST_F(FleetWindowTest, SendsTheConfiguredMemberId) {
    struct Case {
        Json config;
        std::string body;
    };
    const Case cases[] = {
        {{{"uID", 7}}, "uID=7"},
        {{{"uID", "12"}}, "uID=12"},
        {Json::object(), "uID=0"},
        {{{"uID", nullptr}}, "uID=0"},
    };
    ScriptedServer server(ScriptedServer::answer(200, R"({"trucks":[]})"));
    use_portal(server.url());
    for (const Case& c : cases) {
        save_config(c.config);
        open();
    }
    const auto received = server.received();
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(cases[i].config.dump());
        EXPECT_EQ(received[i].method, "POST");
        EXPECT_EQ(received[i].path, "/Telemetry/trucks.php");
        EXPECT_TRUE(received[i].content_type.starts_with("application/x-www-form-urlencoded"));
        EXPECT_EQ(received[i].body, cases[i].body);
    }
}

TEST_F(FleetWindowTest, HangingPicturesHoldUpNeitherTheUiNorTheCards) {
    test::HangingServer hanging;
    ScriptedServer pictures([](const httplib::Request&, httplib::Response& response) {
        response.set_content(png({90, 60}), "image/png");
    });
    const Json list = {{"trucks",
                        {{{"name", "Hängt"},
                          {"city", "Bremen"},
                          {"bild", hanging.url() + "/a.png"},
                          {"plate", pictures.url() + "/p.png"}},
                         {{"name", "Kommt"},
                          {"city", "Kiel"},
                          {"bild", pictures.url() + "/b.png"},
                          {"plate", hanging.url() + "/q.png"}}}}};
    ScriptedServer server(ScriptedServer::answer(200, list.dump()));
    use_portal(server.url());

    test::UiStallMeter meter;
    FleetWindow& window = open_without_waiting();
    // The texts come with the list and the pictures as they load; the hanging ones stay out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = cards(window);
            return shown.size() == 2 && shown[0].plate == kPlate && shown[1].picture == kPicture;
        },
        10000));
    auto shown = cards(window);
    EXPECT_EQ(shown[0].name, "Hängt");
    EXPECT_EQ(shown[0].city, "Derzeitiger Standort:\nBremen");
    EXPECT_EQ(shown[0].picture, kNone);
    EXPECT_EQ(shown[1].name, "Kommt");
    EXPECT_EQ(shown[1].city, "Derzeitiger Standort:\nKiel");
    EXPECT_EQ(shown[1].plate, kNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.accepted() == 2; }, 10000));
    EXPECT_TRUE(window.loading());
    EXPECT_FALSE(window.reload_timer->isActive());

    // Asked again while pictures hang, no second load starts.
    window.daten_laden();
    ASSERT_TRUE(QMetaObject::invokeMethod(window.reload_timer, "timeout"));
    EXPECT_LT(meter.worst(), 1000ms) << "the UI thread stood still";

    hanging.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.reload_timer->isActive(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return ui_fetches_running() == 0; }, 10000));
    EXPECT_FALSE(window.loading());
    shown = cards(window);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].picture, kNone);
    EXPECT_EQ(shown[0].plate, kPlate);
    EXPECT_EQ(shown[1].picture, kPicture);
    EXPECT_EQ(shown[1].plate, kNone);
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_EQ(hanging.accepted(), 2);
}

TEST_F(FleetWindowTest, ClosingWhileALoadHangsIsSafe) {
    struct Case {
        const char* name;
        bool list_hangs;  // else the pictures hang
        std::string log_line;
        std::size_t lines;
    };
    const Case cases[] = {
        {"list", true, "[FEHLER] [Fuhrpark] Trucks nicht geladen: ", 1},
        {"pictures", false, "[WARNUNG] [Fuhrpark] Bild nicht geladen", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LOG_FILE);
        test::HangingServer hanging;
        const Json list = {
            {"trucks",
             {{{"name", "A"}, {"bild", hanging.url() + "/a.png"}, {"plate", hanging.url() + "/b.png"}}}}};
        ScriptedServer server(ScriptedServer::answer(200, list.dump()));
        use_portal(c.list_hangs ? hanging.url() : server.url());

        QPointer<FleetWindow> window = &open_without_waiting();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.accepted() == (c.list_hangs ? 1 : 2); }, 10000));
        ASSERT_TRUE(window->loading());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window.isNull());

        // The load ends after its window and hands its results to nobody.
        hanging.release();
        ASSERT_TRUE(QTest::qWaitFor([] { return ui_fetches_running() == 0; }, 10000));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(count_lines(c.log_line), c.lines);
        EXPECT_TRUE(main_window->findChildren<QWidget*>().isEmpty());
    }
}

TEST_F(FleetWindowTest, ClosingTheWindowEndsItsTimer) {
    FleetWindow& window = open();
    QPointer<QTimer> timer = window.reload_timer;
    ASSERT_TRUE(timer->isActive());

    window.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(main_window->findChildren<FleetWindow*>().isEmpty());
}

}  // namespace
}  // namespace trelvik

#include "telemetry/telemetry_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <variant>

#include "core/startup.h"
#include "support/portal_fixture.h"
#include "support/scripted_server.h"
#include "support/telemetry_sample.h"
#include "telemetry/telemetry_layout.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::job_sample;
using test::ScriptedServer;

// Stands in for the running game, which cannot run here: each pass takes the next scripted reading.
struct ScriptedSource final : TelemetrySource {
    struct Fail {};
    std::deque<std::variant<TelemetrySample, std::nullopt_t, Fail>> readings;
    int inits = 0;
    std::uint32_t unsupported = 0;

    void init() override { ++inits; }
    std::uint32_t unsupported_revision() const override { return unsupported; }
    std::optional<TelemetrySample> get_data() override {
        if (readings.empty()) return std::nullopt;
        auto next = readings.front();
        readings.pop_front();
        if (std::holds_alternative<Fail>(next)) throw std::runtime_error("Block kaputt");
        if (std::holds_alternative<std::nullopt_t>(next)) return std::nullopt;
        return std::get<TelemetrySample>(next);
    }
};

class TelemetryManagerTest : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        use_portal(portal.url());
        make_manager(false);
    }

    void make_manager(bool dummy, std::function<double(double, double)> uniform = {}) {
        auto owned = std::make_unique<ScriptedSource>();
        source = owned.get();
        TelemetryManager::Seams seams;
        seams.source = std::move(owned);
        seams.now = [this] { return clock; };
        seams.uniform = std::move(uniform);
        manager = std::make_unique<TelemetryManager>(context(), dummy, std::move(seams));
    }

    // One pass at the given time after the test's start.
    std::chrono::milliseconds pass_at(std::chrono::milliseconds at) {
        clock = std::chrono::steady_clock::time_point{} + 1h + at;
        return manager->run_pass();
    }

    TelemetrySnapshot state() const { return *manager->snapshot(); }

    ScriptedServer portal{ScriptedServer::answer(200, R"({"status":"OK","taskID":9})")};
    std::chrono::steady_clock::time_point clock;
    std::unique_ptr<TelemetryManager> manager;
    ScriptedSource* source = nullptr;
};

TEST_F(TelemetryManagerTest, ReadingsBecomeTheJobState) {
    struct Case {
        long long game;
        double speed, route_distance_m, route_time;
        const char* code;
        long long kmh;
        double km_left;
        Json eta;
    };
    const Case cases[] = {
        {1, 25, 345678, 68400, "ETS2", 90, 345.68, "1"},
        {2, 1.25, 1005, 0, "ATS", 4, 1.0, 0},
        {7, 13.75, 2675, -5, "ATS", 50, 2.67, 0},
        {1, -2.5, 0, 1140, "ETS2", -9, 0.0, "1m"},
    };
    for (const Case& c : cases) {
        make_manager(false);
        TelemetrySample s = job_sample(c.game, "");
        s.speed = c.speed;
        s.routeDistance = c.route_distance_m;
        s.routeTime = c.route_time;
        source->readings = {s};
        EXPECT_EQ(pass_at(0ms), 1000ms);
        EXPECT_TRUE(state().running);
        EXPECT_EQ(state().game, c.code);
        EXPECT_EQ(state().speed, c.kmh) << c.speed;
        EXPECT_DOUBLE_EQ(state().speedkmh, c.speed * 3.6);
        EXPECT_EQ(state().route_distance, c.km_left);
        EXPECT_EQ(state().reaming_distance, 1200 - c.km_left);
        EXPECT_EQ(state().eta, c.eta);
        EXPECT_EQ(state().onJob, "True");
        EXPECT_EQ(state().city, "Hamburg");
        EXPECT_EQ(state().coordY, 42.25);
    }
    // Empty destinations upload nothing.
    EXPECT_TRUE(portal.received().empty());
    for (const std::string& line : test::log_messages())
        EXPECT_EQ(line.find("Speicherung"), std::string::npos);
}

// A malformed block can report any speed; the whole km/h stay a usable number.
TEST_F(TelemetryManagerTest, SpeedsBeyondAnyTruckStayInRange) {
    const auto through_block = [](double speed) {
        TelemetrySample s = job_sample(1, "");
        s.speed = speed;
        std::vector<unsigned char> block(TELEMETRY_BLOCK_SIZE, 0);
        encode_telemetry_block(s, block);
        return decode_telemetry_block(block)->speed;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, long long> cases[] = {
        {1e300, 9'000'000'000'000'000},
        {-1e300, -9'000'000'000'000'000},
        {through_block(1e300), 9'000'000'000'000'000},
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
        {25, 90},
    };
    for (auto [speed, kmh] : cases) {
        SCOPED_TRACE(speed);
        make_manager(false);
        TelemetrySample s = job_sample(1, "");
        s.speed = speed;
        source->readings = {s};
        EXPECT_EQ(pass_at(0ms), 1000ms);
        EXPECT_TRUE(state().running);
        EXPECT_EQ(state().speed, kmh);
    }
}

TEST_F(TelemetryManagerTest, NoGameMeansNoSample) {
    source->readings = {job_sample(0), std::nullopt, ScriptedSource::Fail{}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pass_at(std::chrono::seconds(i)), 1000ms);
    EXPECT_FALSE(state().running);
    EXPECT_EQ(state().game, "--");
    EXPECT_EQ(source->inits, 3);
    EXPECT_FALSE(std::filesystem::exists(LOG_FILE));
}

TEST_F(TelemetryManagerTest, ReadingWithDestinationIsUploaded) {
    source->readings = {job_sample(), job_sample()};
    pass_at(0ms);
    pass_at(1000ms);
    EXPECT_EQ(test::log_messages(), (std::vector<std::string>{
                                        "[INFO] Telemetrie verbunden ✅ (ETS2)",
                                        "[INFO] ####### Telemetrie Speicherung  ########",
                                        "[DEBUG] SteamID : 0",
                                        "[POST] [INFO] Gespeichert. Trucky AuftragsID: #9",
                                        "[INFO] ########################################",
                                        "[INFO] ####### Telemetrie Speicherung  ########",
                                        "[DEBUG] SteamID : 0",
                                        "[POST] [INFO] Gespeichert. Trucky AuftragsID: #9",
                                        "[INFO] ########################################",
                                    }));
    auto received = portal.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(
        received[0].body,
        R"({"api_key":"","steam_id":"0","task":{"game":"ETS2","city":"Hamburg","destCity":"Frankfurt am Main",)"
        R"("cargo":"Maschinen","distance":345.68,"time":"1","kmh":90,"coordX":-1234.5,"coordY":42.25}})");
}

TEST_F(TelemetryManagerTest, DeliveredJobWhoseTextsStayIsNotUploaded) {
    TelemetrySample delivered = job_sample();
    delivered.onJob = false;
    source->readings = {job_sample(), delivered, delivered};
    pass_at(0ms);
    pass_at(1000ms);
    pass_at(2000ms);
    EXPECT_EQ(portal.received().size(), 1u);
    EXPECT_TRUE(state().running);
    EXPECT_EQ(state().onJob, "False");
}

TEST_F(TelemetryManagerTest, PluginOfAnotherRevisionIsShownUntilAGameOrNothingComes) {
    struct Step {
        std::variant<TelemetrySample, std::nullopt_t> reading;
        std::uint32_t unsupported;
        bool running;
        std::uint32_t shown;
    };
    const Step steps[] = {
        {std::nullopt, 9, false, 9},      // found while waiting
        {std::nullopt, 0, false, 0},      // gone
        {job_sample(1, ""), 0, true, 0},  // a readable game
        {std::nullopt, 9, true, 9},       // swapped under a running game: connected for 3 s more
        {std::nullopt, 9, true, 9},      {std::nullopt, 9, true, 9},
        {std::nullopt, 9, false, 9},  // the disconnect keeps it
        {job_sample(1, ""), 0, true, 0},
    };
    int second = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(second);
        std::visit([&](const auto& reading) { source->readings = {reading}; }, step.reading);
        source->unsupported = step.unsupported;
        pass_at(std::chrono::seconds(second++));
        EXPECT_EQ(state().running, step.running);
        EXPECT_EQ(state().unsupported_revision, step.shown);
    }
}

TEST_F(TelemetryManagerTest, DisconnectsMoreThanThreeSecondsAfterTheLastReading) {
    source->readings = {job_sample(2, ""), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    pass_at(0ms);
    pass_at(2000ms);
    pass_at(3000ms);
    EXPECT_TRUE(state().running);
    EXPECT_EQ(state().destCity, "");
    pass_at(3001ms);
    EXPECT_FALSE(state().running);
    EXPECT_EQ(state().game, "--");
    EXPECT_EQ(state().city, "");
    EXPECT_EQ(state().total_distance, 0);
    EXPECT_EQ(state().scale, 0);
    EXPECT_EQ(state().onJob, "0");
    // Left as they were by the reset.
    EXPECT_DOUBLE_EQ(state().speedkmh, 90);
    EXPECT_EQ(state().eta, Json("1"));
    pass_at(10000ms);
    EXPECT_EQ(test::log_messages(), (std::vector<std::string>{"[INFO] Telemetrie verbunden ✅ (ATS)",
                                                              "[INFO] Telemetrie getrennt ❌"}));
}

TEST_F(TelemetryManagerTest, FailedUploadDropsTheStatusAndWaitsLonger) {
    // The portal is down at its address, then back.
    const std::string address = test::unreachable_url();
    use_portal(address);
    make_manager(false);
    source->readings = {job_sample(), job_sample()};
    EXPECT_EQ(pass_at(0ms), 2000ms);
    EXPECT_FALSE(state().running);
    EXPECT_EQ(state().game, "--");
    EXPECT_EQ(state().speed, 0);
    EXPECT_EQ(state().destCity, "Frankfurt am Main");

    ScriptedServer back(ScriptedServer::answer(200, R"({"status":"OK","taskID":9})"),
                        ScriptedServer::KeepAlive::no, std::stoi(address.substr(address.rfind(':') + 1)));
    EXPECT_EQ(pass_at(3000ms), 1000ms);
    EXPECT_TRUE(state().running);

    auto log = test::log_messages();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[0], "[INFO] Telemetrie verbunden ✅ (ETS2)");
    EXPECT_EQ(log[3].rfind("[FEHLER] Telemetrie Abfrage fehlerhaft: Verbindung zu ", 0), 0u) << log[3];
    EXPECT_EQ(log[4], "Ablauf: TelemetryManager::run_pass > Upload (save_telemetry)");
    EXPECT_EQ(log[5], "[INFO] Telemetrie verbunden ✅ (ETS2)");
    EXPECT_EQ(log[9], "[INFO] ########################################");
}

TEST_F(TelemetryManagerTest, DummyPassesUploadTestValues) {
    make_manager(true, [](double low, double high) { return (low + high) / 2; });
    source->readings = {job_sample()};
    EXPECT_EQ(pass_at(0ms), 1000ms);
    EXPECT_EQ(source->inits, 0);
    EXPECT_EQ(
        test::log_messages(),
        (std::vector<std::string>{
            "[DEBUG] ####### Telemetrie DEBUG Meldung #######",
            "[DEBUG] Spiel: ETS2 | kmh: 46 | Total KM: 1200 | gefahrene KM: 690.0 | zu fahrende KM: 510.0",
            "[DEBUG] Job: True | Start: Hamburg | Ziel: Frankfurt am Main | Fracht: Trelvik Teddybären | "
            "CoordX: 50.0 | CoordY: 145.0",
            "[DEBUG] SteamID : 0",
            "[POST] [INFO] Gespeichert. Trucky AuftragsID: #9",
            "[DEBUG] ########################################",
        }));
    EXPECT_EQ(
        portal.received().at(0).body,
        R"({"api_key":"","steam_id":"0","task":{"game":"ETS2","city":"Hamburg","destCity":"Frankfurt am Main",)"
        R"("cargo":"Trelvik Teddybären","distance":510.0,"time":"8m","kmh":46,"coordX":50.0,"coordY":145.0}})");
}

TEST_F(TelemetryManagerTest, DummyValuesStayInTheirRanges) {
    make_manager(true);
    for (int i = 0; i < 40; ++i) {
        pass_at(std::chrono::seconds(i));
        EXPECT_GE(state().speed, 0);
        EXPECT_LE(state().speed, 93);
        EXPECT_GE(state().route_distance, 20);
        EXPECT_LE(state().route_distance, 1000);
        EXPECT_DOUBLE_EQ(state().reaming_distance, 1200 - state().route_distance);
        std::string eta = state().eta.get<std::string>();
        int minutes = std::stoi(eta);
        EXPECT_EQ(eta, std::to_string(minutes) + "m");
        EXPECT_GE(minutes, 3);
        EXPECT_LE(minutes, 13);
        EXPECT_GE(state().coordX, 10);
        EXPECT_LE(state().coordX, 90);
        EXPECT_GE(state().coordY, 90);
        EXPECT_LE(state().coordY, 200);
    }
}

TEST_F(TelemetryManagerTest, DummySwitchAndTheConnectionLines) {
    // On while connected, off again while the game still runs: no connection lines.
    source->readings = {job_sample(1, ""), job_sample(1, "")};
    pass_at(0ms);
    manager->set_dummy(true);
    pass_at(1000ms);
    manager->set_dummy(false);
    pass_at(2000ms);
    EXPECT_TRUE(state().running);

    // Off without a game: the first live pass disconnects.
    manager->set_dummy(true);
    pass_at(3000ms);
    manager->set_dummy(false);
    pass_at(8000ms);
    EXPECT_FALSE(state().running);

    std::vector<std::string> connection_lines;
    for (const std::string& line : test::log_messages()) {
        if (line.find("Telemetrie verbunden") != std::string::npos ||
            line.find("Telemetrie getrennt") != std::string::npos ||
            line.find("Dummy-Daten") != std::string::npos) {
            connection_lines.push_back(line);
        }
    }
    EXPECT_EQ(connection_lines, (std::vector<std::string>{
                                    "[INFO] Telemetrie verbunden ✅ (ETS2)", "[INFO] Dummy-Daten aktiviert",
                                    "[INFO] Dummy-Daten deaktiviert", "[INFO] Dummy-Daten aktiviert",
                                    "[INFO] Dummy-Daten deaktiviert", "[INFO] Telemetrie getrennt ❌"}));
}

TEST_F(TelemetryManagerTest, SecondStartStartsNothing) {
    manager->start();
    manager->start();
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] TelemetryManager gestartet"});
}

}  // namespace
}  // namespace trelvik

// The real chain: game simulator -> shared memory -> reader -> manager -> reference portal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/startup.h"
#include "devportal/portal_server.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/portal_fixture.h"
#include "telemetry/game_telemetry_reader.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

const std::string kJob =
    R"({"game":1,"scale":19,"speed":22.5,"plannedDistanceKm":490,"routeDistance":312400.4,)"
    R"("routeTime":1140,"onJob":true,"citySrc":"Hamburg","cityDst":"Frankfurt am Main",)"
    R"("cargo":"Maschinenteile","coordinateX":-30512.25,"coordinateY":55.5})";

// The reference portal with its first member, and the simulator on a block name of its own; the
// manager's passes run at the test's clock, one a second.
class TelemetryEndToEnd : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        portal = std::make_unique<devportal::PortalServer>(
            devportal::Options{(home / "portal.sqlite").string(), 0});
        portal->start();
        use_portal(portal->base_url());
        auto member = portal->members().at(0);
        set_api_key(member.api_key);
        use_steam_id(member.steam_id);
    }
    void TearDown() override {
        sim.reset();
        // A killed simulator leaves its block behind, as a killed game does.
        ::shm_unlink(name.c_str());
        portal->stop();
        PortalTest::TearDown();
    }

    void start_sim(std::vector<std::string> args) {
        args.insert(args.begin(), {TRELVIK_GAMESIM_PATH, "--name", name});
        sim = std::make_unique<test::ChildProcess>(
            args, std::vector<std::string>{},
            test::ChildStreams{.keep_input_open = true, .pipe_output = true});
    }
    void feed(const std::string& line) {
        sim->send(line);
        ASSERT_EQ(sim->read_line(), "ok");
    }
    TelemetryManager& manager() {
        if (!manager_) {
            const auto now = [this] { return clock; };
            TelemetryManager::Seams seams;
            seams.source = std::make_unique<GameTelemetryReader>(name, now);
            seams.now = now;
            manager_ = std::make_unique<TelemetryManager>(context(), false, std::move(seams));
        }
        return *manager_;
    }
    void pass_at(std::chrono::seconds at) {
        clock = std::chrono::steady_clock::time_point{} + 1h + at;
        manager().run_pass();
    }
    static long count(const std::string& line) {
        const auto log = test::log_messages();
        return std::count(log.begin(), log.end(), line);
    }

    const std::string name = "/trelvik-e2e-" + std::to_string(::getpid());
    std::unique_ptr<devportal::PortalServer> portal;
    std::unique_ptr<test::ChildProcess> sim;
    std::unique_ptr<TelemetryManager> manager_;
    std::chrono::steady_clock::time_point clock;
};

TEST_F(TelemetryEndToEnd, EveryPluginRevisionAsTheSimulatorWritesIt) {
    const std::string warning =
        "[WARNUNG] Telemetrie-Plugin mit Revision 9 wird nicht unterstützt (unterstützt: 10 bis 13)";
    struct Case {
        const char* revision;
        long uploads;
    };
    for (const Case c : {Case{"10", 1}, Case{"11", 1}, Case{"12", 1}, Case{"13", 1}, Case{"9", 0}}) {
        SCOPED_TRACE(c.revision);
        const long before = portal->job_count();
        manager_.reset();
        start_sim({"--revision", c.revision});
        feed(kJob);
        pass_at(0s);
        EXPECT_EQ(portal->job_count() - before, c.uploads);
        EXPECT_EQ(manager().snapshot()->running, c.uploads > 0);
        EXPECT_EQ(manager().snapshot()->unsupported_revision, c.uploads > 0 ? 0u : 9u);
        // Delivered: every revision clears the job's texts and planned distance with onJob at once;
        // nothing more goes up.
        feed(R"({"onJob":false})");
        pass_at(1s);
        EXPECT_EQ(portal->job_count() - before, c.uploads);
        if (c.uploads > 0) {
            GameTelemetryReader reader(name, [this] { return clock; });
            reader.init();
            const auto delivered = reader.get_data();
            ASSERT_TRUE(delivered);
            EXPECT_FALSE(delivered->onJob);
            EXPECT_EQ(delivered->citySrc + delivered->cityDst + delivered->cargo, "");
            EXPECT_EQ(delivered->plannedDistanceKm, 0);
        }
        sim->close_input();
        EXPECT_EQ(sim->wait_for_exit(5s), 0);
    }
    EXPECT_EQ(count(warning), 1);
}

// A killed game never clears its block; only the plugin's render clock, standing still, tells.
TEST_F(TelemetryEndToEnd, KilledGameIsDisconnectedAndUploadsNoMore) {
    start_sim({});
    feed(kJob);
    int second = 0;
    for (; second < 5; ++second) {
        pass_at(std::chrono::seconds(second));
        std::this_thread::sleep_for(150ms);  // the simulator renders frames meanwhile
    }
    ASSERT_EQ(portal->job_count(), 5);
    sim->signal(SIGKILL);
    ASSERT_TRUE(sim->wait_for_exit(5s));

    const int killed_at = second;
    std::optional<int> disconnected_at;
    for (; second < killed_at + 30 && !disconnected_at; ++second) {
        pass_at(std::chrono::seconds(second));
        if (!manager().snapshot()->running) disconnected_at = second;
    }
    ASSERT_TRUE(disconnected_at);
    EXPECT_LE(*disconnected_at - killed_at, 20);
    const long uploads = portal->job_count();
    for (; second < killed_at + 40; ++second)
        pass_at(std::chrono::seconds(second));
    EXPECT_EQ(portal->job_count(), uploads);
    EXPECT_EQ(count("[WARNUNG] Spiel antwortet nicht mehr: Telemetrie seit 15 s unverändert"), 1);
    const auto log = test::log_messages();
    const auto gone = std::find(log.begin(), log.end(), "[INFO] Telemetrie getrennt ❌");
    ASSERT_NE(gone, log.end());
    EXPECT_EQ(std::find(gone, log.end(), "[INFO] ####### Telemetrie Speicherung  ########"), log.end());
}

TEST_F(TelemetryEndToEnd, SimulatedJobReachesThePortal) {
    start_sim({});
    feed(kJob);
    TelemetryManager::Seams seams;
    seams.source = std::make_unique<GameTelemetryReader>(name);
    TelemetryManager manager(context(), false, std::move(seams));
    EXPECT_TRUE(test::eventually(
        [&] {
            manager.run_pass();
            return portal->job_count() > 0;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50)));
    sim->close_input();
    EXPECT_EQ(sim->wait_for_exit(std::chrono::seconds(5)), 0);

    ASSERT_EQ(portal->job_count(), 1);
    auto log = test::log_messages();
    auto stored = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("[POST] [INFO] Gespeichert. Trucky AuftragsID: #", 0) == 0;
    });
    ASSERT_NE(stored, log.end());
    auto job = portal->job(std::stoll(stored->substr(stored->find('#') + 1)));
    ASSERT_TRUE(job);
    EXPECT_EQ((*job)["game"], "ETS2");
    EXPECT_EQ((*job)["city"], "Hamburg");
    EXPECT_EQ((*job)["destCity"], "Frankfurt am Main");
    EXPECT_EQ((*job)["cargo"], "Maschinenteile");
    EXPECT_EQ((*job)["distance"], Json(312.4));
    EXPECT_EQ((*job)["time"], "1m");
    EXPECT_EQ((*job)["kmh"], Json(81));
    EXPECT_EQ((*job)["coordX"], Json(-30512.25));
    EXPECT_EQ((*job)["coordY"], Json(55.5));
}

}  // namespace
}  // namespace trelvik

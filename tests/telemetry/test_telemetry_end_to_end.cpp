// The real chain: game simulator -> shared memory -> reader -> manager -> reference portal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "core/startup.h"
#include "devportal/portal_server.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/portal_fixture.h"
#include "telemetry/game_telemetry_reader.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {
namespace {

class TelemetryEndToEnd : public test::PortalTest {};

TEST_F(TelemetryEndToEnd, SimulatedJobReachesThePortal) {
    devportal::PortalServer portal({(home / "portal.sqlite").string(), 0});
    portal.start();
    set_portal_base_url(portal.base_url());
    auto member = portal.members().at(0);
    set_api_key(member.api_key);
    STEAM_ID = member.steam_id;

    const std::string name = "/trelvik-e2e-" + std::to_string(::getpid());
    test::ChildProcess sim({TRELVIK_GAMESIM_PATH, "--name", name}, {},
                           test::ChildStreams{.keep_input_open = true, .pipe_output = true});
    sim.send(R"({"game":1,"scale":19,"speed":22.5,"plannedDistanceKm":490,"routeDistance":312400.4,)"
             R"("routeTime":1140,"onJob":true,"citySrc":"Hamburg","cityDst":"Frankfurt am Main",)"
             R"("cargo":"Maschinenteile","coordinateX":-30512.25,"coordinateY":55.5})");
    ASSERT_EQ(sim.read_line(), "ok");

    TelemetryManager::Seams seams;
    seams.source = std::make_unique<GameTelemetryReader>(name);
    TelemetryManager manager(false, std::move(seams));
    EXPECT_TRUE(test::eventually(
        [&] {
            manager.run_pass();
            return portal.job_count() > 0;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50)));
    sim.close_input();
    EXPECT_EQ(sim.wait_for_exit(std::chrono::seconds(5)), 0);

    ASSERT_EQ(portal.job_count(), 1);
    auto log = test::log_messages();
    auto stored = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("[POST] [INFO] Gespeichert. Trucky AuftragsID: #", 0) == 0;
    });
    ASSERT_NE(stored, log.end());
    auto job = portal.job(std::stoll(stored->substr(stored->find('#') + 1)));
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

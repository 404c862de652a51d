// The game's telemetry block through the system's shared memory, as the plugin publishes it and as
// the game simulator does: POSIX shared memory on Linux, a named file mapping on Windows (under Wine
// in scripts/test-windows.sh, with the Windows simulator).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/system.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/telemetry_block.h"
#include "support/telemetry_sample.h"
#include "telemetry/game_telemetry_reader.h"
#include "telemetry/telemetry_layout.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

using test::job_sample;
using test::TelemetryBlock;
using test::unique_telemetry_block_name;

TEST(TelemetryBlock, ReaderFollowsTheWriterAndKeepsTheClosedGameAfterIt) {
    const std::string name = unique_telemetry_block_name();
    GameTelemetryReader reader(name);
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt) << "no block yet";
    {
        TelemetryBlock block(name);
        block.write(job_sample(2));
        reader.init();
        EXPECT_EQ(reader.get_data(), job_sample(2));
        TelemetrySample stopped = job_sample(2);
        stopped.speed = 0;
        block.write(stopped);
        EXPECT_EQ(reader.get_data(), stopped);
        block.close_game();
    }
    EXPECT_EQ(reader.get_data(), std::nullopt) << "the mapping outlives the writer and shows the game closed";
}

TEST(TelemetryBlock, WriterTakesOverALeftBlockAndClearsIt) {
    TelemetryBlock first;
    first.write(job_sample(2));
    TelemetryBlock second(first.name());
    GameTelemetryReader reader(first.name());
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt) << "a cleared block has no layout revision";
}

// The game simulator publishes under the name the program reads on this system.
TEST(TelemetryBlock, SimulatorDrivesAJobThatTheReaderSees) {
    const std::string name = unique_telemetry_block_name();
    const auto simulator_path = platform::executable_path().parent_path() / TRELVIK_GAMESIM_NAME;
    test::ChildProcess simulator({simulator_path.string(), "--name", name, "--drive", "--speedup", "50"});
    GameTelemetryReader reader(name);
    std::optional<TelemetrySample> first, later;
    ASSERT_TRUE(test::eventually(
        [&] {
            reader.init();
            first = reader.get_data();
            return first && first->routeDistance > 0;
        },
        20s));
    EXPECT_EQ(first->game, 1);
    EXPECT_TRUE(first->onJob);
    EXPECT_EQ(first->citySrc, "Hamburg");
    EXPECT_EQ(first->cityDst, "Frankfurt am Main");
    ASSERT_TRUE(test::eventually(
        [&] {
            later = reader.get_data();
            return later && later->routeDistance < first->routeDistance - 100;
        },
        20s));
    EXPECT_LT(later->routeTime, first->routeTime);
}

}  // namespace
}  // namespace trelvik

// The game's telemetry block through the system's shared memory, as the plugin publishes it and as
// the game simulator does: POSIX shared memory on Linux, a named file mapping on Windows (under Wine
// in scripts/test-windows.sh, with the Windows simulator).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/shared_memory.h"
#include "platform/system.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "telemetry/game_telemetry_reader.h"
#include "telemetry/telemetry_layout.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

std::string unique_block_name() {
    static std::atomic<int> counter{0};
    const std::string prefix = platform::telemetry_block_name() == "/SCSTelemetry" ? "/" : "Local\\";
    return prefix + "trelvik-block-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
           "-" + std::to_string(counter++);
}

TelemetrySample job() {
    TelemetrySample s;
    s.game = 2;
    s.scale = 20;
    s.speed = 24.5;
    s.onJob = true;
    s.citySrc = "Sacramento";
    s.cityDst = "Bakersfield";
    s.cargo = "Äpfel";
    return s;
}

TEST(TelemetryBlock, ReaderFollowsTheWriterAndKeepsTheClosedGameAfterIt) {
    const std::string name = unique_block_name();
    GameTelemetryReader reader(name);
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt) << "no block yet";
    {
        auto block = platform::create_shared_memory(name, TELEMETRY_BLOCK_SIZE);
        encode_telemetry_block(job(), block->bytes());
        reader.init();
        EXPECT_EQ(reader.get_data(), job());
        TelemetrySample stopped = job();
        stopped.speed = 0;
        encode_telemetry_block(stopped, block->bytes());
        EXPECT_EQ(reader.get_data(), stopped);
        encode_game_closed(block->bytes());
    }
    EXPECT_EQ(reader.get_data()->game, 0) << "the mapping outlives the writer and shows the game closed";
}

TEST(TelemetryBlock, WriterTakesOverALeftBlockAndClearsIt) {
    const std::string name = unique_block_name();
    auto first = platform::create_shared_memory(name, TELEMETRY_BLOCK_SIZE);
    encode_telemetry_block(job(), first->bytes());
    auto second = platform::create_shared_memory(name, TELEMETRY_BLOCK_SIZE);
    GameTelemetryReader reader(name);
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt) << "a cleared block has no layout revision";
}

// The game simulator publishes under the name the program reads on this system.
TEST(TelemetryBlock, SimulatorDrivesAJobThatTheReaderSees) {
    const std::string name = unique_block_name();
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

#include "telemetry/game_telemetry_reader.h"

#include "platform/error.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/telemetry_block.h"
#include "support/telemetry_sample.h"
#include "support/test_home.h"
#include "telemetry/telemetry_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace trelvik {
namespace {

using namespace std::chrono_literals;

using test::job_sample;
using test::TelemetryBlock;
using test::unique_telemetry_block_name;

// Shrinks the object under every mapping of it, as no plugin does; this process never touches the
// lost pages.
void shrink_block(const std::string& name, std::size_t size) {
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << std::strerror(errno);
    ::close(fd);
}

TEST(GameTelemetryReader, NoBlockGivesNoSample) {
    GameTelemetryReader reader(unique_telemetry_block_name());
    EXPECT_EQ(reader.get_data(), std::nullopt);
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt);
}

TEST(GameTelemetryReader, UnusableNameIsAnErrorNotAMissingGame) {
    GameTelemetryReader reader("/trelvik/with/slashes");
    EXPECT_THROW(reader.init(), Error);
    EXPECT_EQ(reader.get_data(), std::nullopt);
}

TEST(GameTelemetryReader, FollowsTheBlockWhileMapped) {
    TelemetryBlock block;
    block.write(job_sample());
    GameTelemetryReader reader(block.name());
    reader.init();
    EXPECT_EQ(reader.get_data(), job_sample());

    auto moved = job_sample();
    moved.speed = 0;
    moved.routeDistance = 249000;
    block.write(moved);
    EXPECT_EQ(reader.get_data(), moved);

    block.set_revision(9);
    EXPECT_EQ(reader.get_data(), std::nullopt);
    EXPECT_EQ(reader.unsupported_revision(), 9u);
    block.set_revision(13);
    EXPECT_EQ(reader.get_data(), moved);
    EXPECT_EQ(reader.unsupported_revision(), 0u);
}

TEST(GameTelemetryReader, BlocksSmallerThanTheLayoutGiveNoSample) {
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, TELEMETRY_BLOCK_SIZE - 1}) {
        TelemetryBlock block(unique_telemetry_block_name(), size);
        GameTelemetryReader reader(block.name());
        reader.init();
        EXPECT_EQ(reader.get_data(), std::nullopt) << size;
    }
}

TEST(GameTelemetryReader, ShrunkBlockUnderAnOldMappingGivesNoSample) {
    TelemetryBlock block;
    block.write(job_sample());
    GameTelemetryReader reader(block.name());
    reader.init();
    ASSERT_TRUE(reader.get_data());

    shrink_block(block.name(), 100);  // reading the old length now would raise SIGBUS
    EXPECT_EQ(reader.get_data(), std::nullopt);
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt);
}

TEST(GameTelemetryReader, InitFindsTheNextGamesBlock) {
    const auto name = unique_telemetry_block_name();
    GameTelemetryReader reader(name);
    {
        TelemetryBlock first(name);
        first.write(job_sample(1));
        reader.init();
        EXPECT_EQ(reader.get_data()->game, 1);
        first.close_game();
    }
    // The old mapping stays readable and shows the closed game.
    EXPECT_EQ(reader.get_data(), std::nullopt);

    TelemetryBlock second(name);
    second.write(job_sample(2));
    EXPECT_EQ(reader.get_data(), std::nullopt);
    reader.init();
    EXPECT_EQ(reader.get_data(), job_sample(2));
}

// The reader with a clock of the test's and the log of a home folder of its own.
class ReaderTest : public test::TestHome {
protected:
    std::optional<TelemetrySample> read_at(GameTelemetryReader& reader, std::chrono::seconds at) {
        clock = std::chrono::steady_clock::time_point{} + 1h + at;
        reader.init();
        return reader.get_data();
    }
    GameTelemetryReader::Clock test_clock() {
        return [this] { return clock; };
    }
    static long count(const std::string& line) {
        const auto lines = test::log_messages();
        return std::count(lines.begin(), lines.end(), line);
    }

    std::chrono::steady_clock::time_point clock;
};

TEST_F(ReaderTest, PluginOfAnotherRevisionIsNamedOnceWhileItLasts) {
    const auto warning = [](int revision) {
        return "[WARNUNG] Telemetrie-Plugin mit Revision " + std::to_string(revision) +
               " wird nicht unterstützt (unterstützt: 10 bis 13)";
    };
    TelemetryBlock block;
    GameTelemetryReader reader(block.name(), test_clock());
    struct Step {
        const char* what;
        std::function<void()> change;
        bool sample;
        std::uint32_t unsupported;
        long warnings_9, warnings_14;
    };
    const Step steps[] = {
        {"revision 9",
         [&] {
             block.write(job_sample());
             block.set_revision(9);
         },
         false, 9, 1, 0},
        {"still 9", [] {}, false, 9, 1, 0},
        {"game closed", [&] { block.close_game(); }, false, 0, 1, 0},
        {"9 after a closed game",
         [&] {
             block.write(job_sample());
             block.set_revision(9);
         },
         false, 9, 2, 0},
        {"14", [&] { block.set_revision(14); }, false, 14, 2, 1},
        {"12", [&] { block.set_revision(12); }, true, 0, 2, 1},
        {"9 after a readable block", [&] { block.set_revision(9); }, false, 9, 3, 1},
    };
    int second = 0;
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(read_at(reader, std::chrono::seconds(second++)).has_value(), step.sample) << step.what;
        EXPECT_EQ(reader.unsupported_revision(), step.unsupported) << step.what;
        EXPECT_EQ(count(warning(9)), step.warnings_9) << step.what;
        EXPECT_EQ(count(warning(14)), step.warnings_14) << step.what;
    }
    // Nothing to read is no plugin either.
    GameTelemetryReader nothing(unique_telemetry_block_name(), test_clock());
    EXPECT_EQ(read_at(nothing, 0s), std::nullopt);
    EXPECT_EQ(nothing.unsupported_revision(), 0u);
}

TEST_F(ReaderTest, GameWhoseRenderClockStandsStillIsGoneAfterFifteenSeconds) {
    const std::string warning = "[WARNUNG] Spiel antwortet nicht mehr: Telemetrie seit 15 s unverändert";
    TelemetryBlock block;
    block.write(job_sample());
    PluginClock frames{false, 900, 1000, 1000};
    encode_plugin_clock(frames, block.bytes());
    GameTelemetryReader reader(block.name(), test_clock());

    // A game that stopped rendering: samples for 15 s of readings, then none, said once.
    for (int second = 0; second < 15; ++second)
        ASSERT_EQ(read_at(reader, std::chrono::seconds(second)), job_sample()) << second;
    EXPECT_EQ(read_at(reader, 15s), std::nullopt);
    EXPECT_EQ(read_at(reader, 16s), std::nullopt);
    EXPECT_EQ(count(warning), 1);

    // It renders again: a game again. Paused, it renders on.
    frames.paused = true;
    for (int second = 17; second < 40; ++second) {
        frames.render_time += 16'000;
        frames.simulation_time += 16'000;
        encode_plugin_clock(frames, block.bytes());
        ASSERT_EQ(read_at(reader, std::chrono::seconds(second)), job_sample()) << second;
    }
    // A build that does not publish the clock cannot be judged by it.
    encode_plugin_clock({}, block.bytes());
    for (int second = 40; second < 70; ++second)
        ASSERT_EQ(read_at(reader, std::chrono::seconds(second)), job_sample()) << second;

    // Standing still once more is said once more.
    encode_plugin_clock(frames, block.bytes());
    for (int second = 70; second < 90; ++second)
        read_at(reader, std::chrono::seconds(second));
    EXPECT_EQ(read_at(reader, 90s), std::nullopt);
    EXPECT_EQ(count(warning), 2);
}

// The simulator as a child process, talking through pipes.
class GameSim : public test::ChildProcess {
public:
    explicit GameSim(std::vector<std::string> args)
        : ChildProcess(
              with_program(std::move(args)), {},
              test::ChildStreams{.keep_input_open = true, .pipe_output = true, .pipe_errors = true}) {}

private:
    static std::vector<std::string> with_program(std::vector<std::string> args) {
        args.insert(args.begin(), TRELVIK_GAMESIM_PATH);
        return args;
    }
};

TEST(GameSimulator, PublishesJsonLinesAndRemovesTheBlockAtEndOfInput) {
    const auto name = unique_telemetry_block_name();
    GameSim sim({"--name", name});
    sim.send(R"({"game": 1, "scale": 19, "speed": 25, "plannedDistanceKm": 1200, "routeDistance": 345678,)"
             R"( "routeTime": 68400, "onJob": true, "citySrc": "Hamburg", "cityDst": "Frankfurt am Main",)"
             R"( "cargo": "Maschinen", "coordinateX": -1234.5, "coordinateY": 42.25, "fuel": 300})");
    ASSERT_EQ(sim.read_line(), "ok");
    GameTelemetryReader reader(name);
    reader.init();
    EXPECT_EQ(reader.get_data(), job_sample());

    // Bad lines are skipped whole; the next good one still counts.
    sim.send("{kaputt");
    sim.send(R"({"speed": 5, "cargo": 7})");
    sim.send(R"([1, 2])");
    sim.send("");
    sim.send(R"({"speed": 0, "cargo": "Äpfel und Birnen"})");
    ASSERT_EQ(sim.read_line(), "ok");
    auto expected = job_sample();
    expected.speed = 0;
    expected.cargo = "Äpfel und Birnen";
    EXPECT_EQ(reader.get_data(), expected);

    sim.close_input();
    ASSERT_TRUE(sim.wait_for_exit(10s));
    EXPECT_EQ(sim.exit_code(), 0);
    const auto errors = sim.errors();
    EXPECT_NE(errors.find("Zeile 2 übersprungen"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Zeile 3 übersprungen: Feld \"cargo\" muss ein Text sein"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Zeile 4 übersprungen"), std::string::npos) << errors;

    EXPECT_EQ(reader.get_data(), std::nullopt);  // the old mapping shows the game closed
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt);
}

TEST(GameSimulator, SignalEndsItAndRemovesTheBlock) {
    for (int number : {SIGTERM, SIGINT}) {
        const auto name = unique_telemetry_block_name();
        GameSim sim({"--name", name});
        sim.send(R"({"game": 2})");
        ASSERT_EQ(sim.read_line(), "ok");
        sim.signal(number);
        ASSERT_TRUE(sim.wait_for_exit(5s)) << number;
        EXPECT_EQ(sim.exit_code(), 0) << number;
        GameTelemetryReader reader(name);
        reader.init();
        EXPECT_EQ(reader.get_data(), std::nullopt) << number;
    }
}

TEST(GameSimulator, DrivesAJobWithDistanceAndTimeCountingDown) {
    const auto name = unique_telemetry_block_name();
    GameSim sim({"--name", name, "--drive", "--speedup", "50"});
    GameTelemetryReader reader(name);
    std::optional<TelemetrySample> first;
    ASSERT_TRUE(test::eventually(
        [&] {
            reader.init();
            first = reader.get_data();
            return first && first->routeDistance > 0;
        },
        10s));
    EXPECT_EQ(first->game, 1);
    EXPECT_EQ(first->scale, 19);
    EXPECT_TRUE(first->onJob);
    EXPECT_EQ(first->citySrc, "Hamburg");
    EXPECT_EQ(first->cityDst, "Frankfurt am Main");
    EXPECT_FALSE(first->cargo.empty());
    EXPECT_NEAR(first->plannedDistanceKm, 490, 10);

    std::optional<TelemetrySample> later;
    ASSERT_TRUE(test::eventually(
        [&] {
            later = reader.get_data();
            return later && later->routeDistance < first->routeDistance - 100;
        },
        10s));
    EXPECT_LT(later->routeTime, first->routeTime);
    EXPECT_NE(later->coordinateX, first->coordinateX);
    EXPECT_GE(later->speed, 0);
    EXPECT_LE(later->speed, 95 / 3.6);
    // Route time is game time: the remaining distance at a motorway pace, sped up by the scale.
    const double real_hours = later->routeTime / later->scale / 3600;
    EXPECT_GT(later->routeDistance / 1000 / real_hours, 50);
    EXPECT_LT(later->routeDistance / 1000 / real_hours, 100);

    sim.signal(SIGINT);
    ASSERT_TRUE(sim.wait_for_exit(5s));
    EXPECT_EQ(sim.exit_code(), 0);
    EXPECT_EQ(reader.get_data(), std::nullopt);
    reader.init();
    EXPECT_EQ(reader.get_data(), std::nullopt);
}

}  // namespace
}  // namespace trelvik

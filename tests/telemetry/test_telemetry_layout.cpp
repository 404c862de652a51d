#include "telemetry/telemetry_layout.h"

#include "core/text.h"
#include "platform/error.h"
#include "support/telemetry_sample.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace trelvik {

void PrintTo(const TelemetrySample& s, std::ostream* out) {
    *out << "{game " << s.game << ", scale " << s.scale << ", speed " << s.speed << ", planned "
         << s.plannedDistanceKm << ", route " << s.routeDistance << " m / " << s.routeTime << " s, onJob "
         << s.onJob << ", " << s.citySrc << " -> " << s.cityDst << ", " << s.cargo << ", at " << s.coordinateX
         << "/" << s.coordinateY << "}";
}

namespace {

// A block written the way the plugin lays it out, independent of the code under test.
class RawBlock {
public:
    explicit RawBlock(std::size_t size = 32768) : bytes(size, 0) {}

    void u8(std::size_t offset, unsigned char value) { bytes.at(offset) = value; }
    void u32(std::size_t offset, std::uint32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes.at(offset + k) = static_cast<unsigned char>(value >> (8 * k));
    }
    void u64(std::size_t offset, std::uint64_t value) {
        for (int k = 0; k < 8; ++k)
            bytes.at(offset + k) = static_cast<unsigned char>(value >> (8 * k));
    }
    void f32(std::size_t offset, float value) { u32(offset, std::bit_cast<std::uint32_t>(value)); }
    void f64(std::size_t offset, double value) { u64(offset, std::bit_cast<std::uint64_t>(value)); }
    // Fills the whole 64-byte field: the text, then NULs.
    void text(std::size_t offset, const std::string& value) {
        ASSERT_LE(value.size(), 64u);
        std::memset(bytes.data() + offset, 0, 64);
        std::memcpy(bytes.data() + offset, value.data(), value.size());
    }

    std::vector<unsigned char> bytes;
};

// test::job_sample() as the plugin lays it out, with what that revision writes around the fields
// the program reads.
RawBlock ets2_block(std::uint32_t revision = 10) {
    RawBlock b;
    b.u8(0, 1);  // plugin active
    b.u8(4, 0);  // paused
    b.u64(8, 987654321);
    b.u64(16, 987670000);
    b.u64(24, 987699999);
    b.u32(40, revision);
    b.u32(52, 1);  // ETS2
    b.u32(56, 1);
    b.u32(60, 12);
    b.u32(64, 4321);  // in-game minutes
    b.u32(100, 1200);
    b.f32(700, 19.0f);
    b.f32(948, 25.0f);
    b.f32(1060, 345678.0f);
    b.f32(1064, 68400.0f);
    b.f32(1068, 27.75f);  // speed limit
    b.f64(2200, -1234.5);
    b.f64(2208, 42.25);
    b.f64(2216, 1234.5);
    b.text(2620, "Maschinen");
    b.text(2748, "Frankfurt am Main");
    b.text(2876, "Stokes");
    b.text(3004, "Hamburg");
    b.text(3132, "Posped");
    b.u8(4300, 1);
    b.u8(4301, 0);
    if (revision >= 11) {
        // Boolean zone: hazard lights, differential lock, lift axles; event flags that toggle.
        for (std::size_t offset = 1500; offset < 1640; offset += 3)
            b.u8(offset, 1);
    }
    if (revision >= 12) {
        b.u64(32, 0xFFFFFFFFFFFF1234u);  // multiplayer time offset
        for (std::size_t offset = 6000; offset < 6400; offset += 4)
            b.f32(offset, 0.125f);  // trailer body wear and the moved trailer fields
    }
    if (revision >= 13) {
        b.text(21854, "Bremen");  // car job's destination city
        b.u32(22360, 2);          // active job type
    }
    return b;
}

TEST(TelemetryLayout, DecodesBlocksAsThePluginWritesThem) {
    struct Case {
        const char* name;
        std::function<void(RawBlock&)> change;
        std::function<void(TelemetrySample&)> expect;  // empty: no sample
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"ETS2 on a job", [](RawBlock&) {}, [](TelemetrySample&) {}},
        {"ATS",
         [](RawBlock& b) {
             b.u32(52, 2);
             b.f32(700, 20.0f);
             b.text(3004, "Sacramento");
             b.text(2748, "Las Vegas");
         },
         [](TelemetrySample& s) {
             s.game = 2;
             s.scale = 20;
             s.citySrc = "Sacramento";
             s.cityDst = "Las Vegas";
         }},
        {"no game", [](RawBlock& b) { b.u32(52, 0); }, [](TelemetrySample& s) { s.game = 0; }},
        {"plugin no longer active", [](RawBlock& b) { b.u8(0, 0); }, [](TelemetrySample& s) { s.game = 0; }},
        {"longer block", [](RawBlock& b) { b.bytes.resize(40000, 0xAB); }, [](TelemetrySample&) {}},
        {"older revision", [](RawBlock& b) { b.u32(40, 9); }, nullptr},
        {"newer revision", [](RawBlock& b) { b.u32(40, 14); }, nullptr},
        {"one byte short", [](RawBlock& b) { b.bytes.resize(32767); }, nullptr},
        {"empty", [](RawBlock& b) { b.bytes.clear(); }, nullptr},
        {"non-finite numbers",
         [=](RawBlock& b) {
             b.f32(700, inf);
             b.f32(948, nan);
             b.f32(1060, -inf);
             b.f32(1064, nan);
             b.f64(2200, std::numeric_limits<double>::quiet_NaN());
             b.f64(2208, -std::numeric_limits<double>::infinity());
         },
         [](TelemetrySample& s) {
             s.scale = s.speed = s.routeDistance = s.routeTime = 0;
             s.coordinateX = s.coordinateY = 0;
         }},
        {"text filling its whole field",
         [](RawBlock& b) {
             b.text(2620, std::string(64, 'A'));
             b.u8(2684, 'Z');
         },
         [](TelemetrySample& s) { s.cargo = std::string(64, 'A'); }},
        {"text with junk after its end", [](RawBlock& b) { b.text(3004, std::string("Kiel\0Hamburg", 12)); },
         [](TelemetrySample& s) { s.citySrc = "Kiel"; }},
        {"Latin-1 text", [](RawBlock& b) { b.text(2748, "M\xFCnchen"); },
         [](TelemetrySample& s) { s.cityDst = "M\uFFFDnchen"; }},
    };
    for (const auto& c : cases) {
        RawBlock block = ets2_block();
        c.change(block);
        const auto decoded = decode_telemetry_block(block.bytes);
        if (!c.expect) {
            EXPECT_EQ(decoded, std::nullopt) << c.name;
            continue;
        }
        TelemetrySample expected = test::job_sample();
        c.expect(expected);
        EXPECT_EQ(decoded, expected) << c.name;
    }
}

TEST(TelemetryLayout, RevisionsTenToThirteenGiveTheSameJob) {
    for (std::uint32_t revision = 10; revision <= 13; ++revision) {
        const RawBlock block = ets2_block(revision);
        const TelemetryBlockReading reading = read_telemetry_block(block.bytes);
        EXPECT_EQ(reading.kind, TelemetryBlockReading::Kind::readable) << revision;
        EXPECT_EQ(reading.revision, revision);
        EXPECT_EQ(reading.render_time, 987699999u) << revision;
        EXPECT_EQ(reading.sample, test::job_sample()) << revision;
    }
    // Revision 13 after a delivery: the texts stay, onJob goes.
    RawBlock delivered = ets2_block(13);
    delivered.u8(4300, 0);
    auto expected = test::job_sample();
    expected.onJob = false;
    EXPECT_EQ(decode_telemetry_block(delivered.bytes), expected);
}

TEST(TelemetryLayout, ReadingTellsAClosedGameFromAPluginOfAnotherRevision) {
    using Kind = TelemetryBlockReading::Kind;
    struct Case {
        const char* name;
        std::function<void(RawBlock&)> change;
        Kind kind;
        std::uint32_t revision;
    };
    const Case cases[] = {
        {"revision 9 running", [](RawBlock& b) { b.u32(40, 9); }, Kind::unsupported, 9},
        {"revision 14 running", [](RawBlock& b) { b.u32(40, 14); }, Kind::unsupported, 14},
        {"closed game left behind",
         [](RawBlock& b) {
             b.u8(0, 0);
             b.u32(40, 0);
             b.u32(52, 0);
         },
         Kind::inactive, 0},
        {"revision 9, plugin not active",
         [](RawBlock& b) {
             b.u32(40, 9);
             b.u8(0, 0);
         },
         Kind::inactive, 9},
        {"revision 9, no game",
         [](RawBlock& b) {
             b.u32(40, 9);
             b.u32(52, 0);
         },
         Kind::inactive, 9},
        {"revision 12, plugin not active", [](RawBlock& b) { b.u8(0, 0); }, Kind::readable, 12},
        {"short", [](RawBlock& b) { b.bytes.resize(32767); }, Kind::none, 0},
    };
    for (const auto& c : cases) {
        RawBlock block = ets2_block(12);
        c.change(block);
        const auto reading = read_telemetry_block(block.bytes);
        EXPECT_EQ(reading.kind, c.kind) << c.name;
        EXPECT_EQ(reading.revision, c.revision) << c.name;
    }
}

TEST(TelemetryLayout, ClosingClearsWhatThePluginClearsAndKeepsTheRest) {
    RawBlock block = ets2_block(12);
    encode_plugin_clock({true, 5, 6, 7}, block.bytes);
    const RawBlock before = block;
    encode_game_closed(block.bytes);
    const std::pair<std::size_t, std::size_t> cleared[] = {{0, 1},  {8, 8},  {16, 8}, {24, 8},
                                                           {40, 4}, {44, 4}, {48, 4}, {52, 4},
                                                           {56, 4}, {60, 4}, {64, 4}, {700, 4}};
    std::vector<bool> is_cleared(block.bytes.size(), false);
    for (const auto& [offset, size] : cleared) {
        for (std::size_t k = offset; k < offset + size; ++k)
            is_cleared[k] = true;
    }
    for (std::size_t k = 0; k < block.bytes.size(); ++k) {
        if (is_cleared[k])
            ASSERT_EQ(block.bytes[k], 0) << "byte " << k;
        else
            ASSERT_EQ(block.bytes[k], before.bytes[k]) << "byte " << k;
    }
    EXPECT_EQ(read_telemetry_block(block.bytes).kind, TelemetryBlockReading::Kind::inactive);
}

TEST(TelemetryLayout, InvalidUtf8BecomesReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"D\xC3\xBCsseldorf", "D\xC3\xBCsseldorf"},                        // valid two-byte
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},  // Łódź
        {"Obst \xF0\x9F\x8D\x8E", "Obst \xF0\x9F\x8D\x8E"},                // four-byte
        {"Stra\xDF"
         "e",
         "Stra\uFFFD"
         "e"},  // Latin-1 ß
        {"\xE2\x82"
         "A",
         "\uFFFD"
         "A"},                                                             // cut-short sequence: one mark
        {"\xC0\xAF", "\uFFFD\uFFFD"},                                      // overlong
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},                            // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},                  // above U+10FFFF
        {"\x80\xBF", "\uFFFD\uFFFD"},                                      // stray continuation bytes
        {std::string(63, 'x') + "\xC3", std::string(63, 'x') + "\uFFFD"},  // cut by the field's end
    };
    for (const auto& [raw, expected] : cases) {
        RawBlock block = ets2_block();
        block.text(2620, raw);
        const auto decoded = decode_telemetry_block(block.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->cargo, expected) << raw;
    }
}

TEST(TelemetryLayout, EncodedSampleDecodesUnchanged) {
    std::vector<unsigned char> block(32768, 0);
    auto sample = test::job_sample();
    sample.cargo = "Kühlschränke";
    encode_telemetry_block(sample, block);
    EXPECT_EQ(decode_telemetry_block(block), sample);

    // A shorter text must not leave the end of the longer one behind.
    sample.cityDst = "Kiel";
    encode_telemetry_block(sample, block);
    EXPECT_EQ(decode_telemetry_block(block), sample);

    for (std::uint32_t revision : {10u, 13u}) {
        encode_telemetry_block(sample, block, revision);
        EXPECT_EQ(read_telemetry_block(block).revision, revision);
        EXPECT_EQ(decode_telemetry_block(block), sample);
    }
}

TEST(TelemetryLayout, EncodingCutsLongTextsAtACharacterBoundary) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(70, 'a'), std::string(63, 'a')},
        {std::string(63, 'b'), std::string(63, 'b')},
        {std::string(62, 'c') + "\xC3\xA4", std::string(62, 'c')},  // ä would need byte 64
        {std::string(60, 'd') + "\xF0\x9F\x8D\x8E", std::string(60, 'd')},
        {std::string(59, 'e') + "\xF0\x9F\x8D\x8E", std::string(59, 'e') + "\xF0\x9F\x8D\x8E"},
    };
    for (const auto& [text, stored] : cases) {
        std::vector<unsigned char> block(32768, 0);
        TelemetrySample sample;
        sample.cargo = text;
        encode_telemetry_block(sample, block);
        EXPECT_EQ(decode_telemetry_block(block)->cargo, stored) << text;
        EXPECT_EQ(block[2620 + 63], 0) << text;
    }
}

TEST(TelemetryLayout, EncodingClampsWhatTheBlockCannotHold) {
    std::vector<unsigned char> block(32768, 0);
    TelemetrySample sample;
    sample.game = -3;
    sample.plannedDistanceKm = -5;
    sample.speed = 1e300;
    encode_telemetry_block(sample, block);
    auto decoded = decode_telemetry_block(block);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->game, 0);
    EXPECT_EQ(decoded->plannedDistanceKm, 0);
    EXPECT_EQ(decoded->speed, std::numeric_limits<float>::max());

    sample.game = 1LL << 40;
    sample.plannedDistanceKm = 1e12;
    encode_telemetry_block(sample, block);
    decoded = decode_telemetry_block(block);
    EXPECT_EQ(decoded->game, 0xFFFFFFFFLL);
    EXPECT_EQ(decoded->plannedDistanceKm, 0xFFFFFFFFu);

    std::vector<unsigned char> short_block(100);
    EXPECT_THROW(encode_telemetry_block(sample, short_block), Error);
    EXPECT_THROW(encode_game_closed(short_block), Error);
    EXPECT_THROW(encode_plugin_clock({}, short_block), Error);
}

TEST(TelemetryLayout, RandomBlocksNeverGiveUnusableSamples) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> short_size(0, 32767);
    int decoded_count = 0;
    for (int round = 0; round < 2000; ++round) {
        RawBlock block(round % 5 == 0 ? short_size(random) : 32768 + round % 3);
        for (auto& b : block.bytes)
            b = static_cast<unsigned char>(random());
        // Most blocks get the right revision so that the fields are really looked at.
        if (round % 4 != 0 && block.bytes.size() >= 44) block.u32(40, 10 + round % 4);
        const auto sample = decode_telemetry_block(block.bytes);
        if (!sample) continue;
        ++decoded_count;
        for (double v : {sample->scale, sample->speed, sample->plannedDistanceKm, sample->routeDistance,
                         sample->routeTime, sample->coordinateX, sample->coordinateY}) {
            ASSERT_TRUE(std::isfinite(v));
        }
        ASSERT_GE(sample->game, 0);
        for (const auto* text : {&sample->citySrc, &sample->cityDst, &sample->cargo}) {
            ASSERT_TRUE(is_valid_utf8(*text));
            ASSERT_LE(text->size(), 64u * 3);
        }
        const nlohmann::json json = {{"cargo", sample->cargo}, {"speed", sample->speed}};
        ASSERT_NO_THROW((void)json.dump());
    }
    EXPECT_GT(decoded_count, 1000);
}

}  // namespace
}  // namespace trelvik

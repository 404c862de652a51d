#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trelvik::platform {
namespace {

TEST(Utf8, DecodesOneStepAtATime) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t length;
        std::optional<std::uint32_t> code_point;
        bool cut_short;
    };
    const Case cases[] = {
        {"ascii", "A", 1, 0x41, false},
        {"two bytes", "\xC3\xA4", 2, 0xE4, false},
        {"three bytes", "\xE2\x82\xAC", 3, 0x20AC, false},
        {"four bytes", "\xF0\x9F\x9A\x9A", 4, 0x1F69A, false},
        {"highest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF, false},
        {"overlong slash", "\xC0\xAF", 1, std::nullopt, false},
        {"overlong three", "\xE0\x80\xAF", 1, std::nullopt, false},
        {"surrogate", "\xED\xA0\x80", 1, std::nullopt, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 1, std::nullopt, false},
        {"stray continuation", "\x80", 1, std::nullopt, false},
        {"broken by ascii",
         "\xE2\x82"
         "A",
         2, std::nullopt, false},
        {"cut by the end", "\xF0\x9F\x9A", 3, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Step step = decode_utf8(c.text, 0);
        EXPECT_EQ(step.length, c.length);
        EXPECT_EQ(step.code_point, c.code_point);
        EXPECT_EQ(step.cut_short, c.cut_short);
    }
}

TEST(Utf8, SingleCodePointOnlyForOneWholeCharacter) {
    EXPECT_EQ(single_code_point("\xC3\xBC"), 0xFCu);
    EXPECT_EQ(single_code_point("<"), 0x3Cu);
    for (const char* text : {"", "ab", "\xC3\xBC!", "\xC1\x81", "\xED\xA0\x80", "\xE2\x82"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(single_code_point(text), std::nullopt);
    }
}

TEST(Utf8, FindsCutsThatSplitNoCharacter) {
    const std::string text =
        "a\xE2\x82\xAC"
        "b";  // a€b
    struct Case {
        std::size_t at, before, after;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 1, 4}, Case{3, 1, 4}, Case{4, 4, 4},
                         Case{5, 5, 5}, Case{9, 5, 9}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(utf8_boundary_before(text, c.at), c.before);
        if (c.at <= text.size()) {
            EXPECT_EQ(utf8_boundary_after(text, c.at), c.after);
        }
    }
}

TEST(Utf8, UnfinishedTailIsOnlyWhatMoreBytesCouldComplete) {
    struct Case {
        std::string text;
        std::size_t tail;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"ab\xE2\x82\xAC", 0},
        {"ab\xE2", 1},
        {"ab\xE2\x82", 2},
        {"ab\xF0\x9F\x9A", 3},
        {"ab\xC0", 0},      // no byte can follow it
        {"ab\xE2\x28", 0},  // already broken
        {"\x80\x80\x80\x80\xC3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(unfinished_utf8_tail(c.text), c.tail);
    }
}

TEST(Utf8, PrefixCountsEachBrokenSpotAsOneCharacter) {
    const std::string text =
        "\xC3\xA4\xFF\xE2\x82"
        "x";  // ä, a stray byte, a cut-off €, x
    EXPECT_EQ(utf8_prefix_length(text, 0), 0u);
    EXPECT_EQ(utf8_prefix_length(text, 1), 2u);
    EXPECT_EQ(utf8_prefix_length(text, 2), 3u);
    EXPECT_EQ(utf8_prefix_length(text, 3), 5u);
    EXPECT_EQ(utf8_prefix_length(text, 4), 6u);
    EXPECT_EQ(utf8_prefix_length(text, 100), 6u);
}

TEST(Utf8, AppendsWhatItDecodes) {
    for (std::uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        SCOPED_TRACE(cp);
        std::string text;
        append_utf8(text, cp);
        EXPECT_EQ(single_code_point(text), cp);
    }
}

}  // namespace
}  // namespace trelvik::platform

#include "core/keyvalues.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace trelvik {
namespace {

// Follows blocks along all but the last key, then looks up the last key as text.
const std::string* lookup(const KvBlock& root, const std::vector<std::string>& path) {
    const KvBlock* block = &root;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        block = block->find_block(path[i]);
        if (block == nullptr) {
            return nullptr;
        }
    }
    return block->find_text(path.back());
}

struct Lookup {
    std::vector<std::string> path;
    std::optional<std::string> expected;  // nullopt: must not be found as text
};

struct WellFormedCase {
    const char* name;
    std::string input;
    std::vector<Lookup> lookups;
};

const WellFormedCase kWellFormed[] = {
    {"LoginUsers",
     "\"users\"\n{\n\t\"76561198000000001\"\n\t{\n\t\t\"AccountName\"\t\t\"fahrer1\"\n"
     "\t\t\"PersonaName\"\t\t\"Stra\xC3\x9F\x65 K\xC3\xB6nig\"\n\t\t\"MostRecent\"\t\t\"1\"\n"
     "\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n}\n",
     {{{"users", "76561198000000001", "AccountName"}, "fahrer1"},
      {{"users", "76561198000000001", "PersonaName"}, "Stra\xC3\x9F\x65 K\xC3\xB6nig"},
      {{"users", "76561198000000001", "Timestamp"}, "1700000000"},
      {{"users", "76561198000000001", "accountname"}, std::nullopt}}},
    {"CrLfLineEnds",
     "\"users\"\r\n{\r\n\t\"1\"\r\n\t{\r\n\t\t\"MostRecent\"\t\t\"1\"\r\n\t}\r\n}\r\n",
     {{{"users", "1", "MostRecent"}, "1"}}},
    {"Empty", "", {{{"x"}, std::nullopt}}},
    {"OnlyCommentsAndSpace", "  // nothing here\n\t// \"k\" \"v\"\n", {{{"k"}, std::nullopt}}},
    {"Unquoted", "key value\nnum 42", {{{"key"}, "value"}, {{"num"}, "42"}}},
    {"MixedQuoting", "\"a\" b c \"d\"", {{{"a"}, "b"}, {{"c"}, "d"}}},
    {"NoSeparators", "\"a\"\"b\"c{d\"e\"}f{}", {{{"a"}, "b"}, {{"c", "d"}, "e"}, {{"f", "x"}, std::nullopt}}},
    {"EmptyStrings", "\"\" \"\" k \"\"", {{{""}, ""}, {{"k"}, ""}}},
    {"Escapes", R"("k" "a\nb\tc\\d\"e")", {{{"k"}, "a\nb\tc\\d\"e"}}},
    {"UnknownEscapeKeepsBackslash",
     R"("p" "C:\Program Files\Steam" "q" "\q")",
     {{{"p"}, R"(C:\Program Files\Steam)"}, {{"q"}, R"(\q)"}}},
    {"DoubledBackslashPath", R"("p" "C:\\Program Files\\Steam")", {{{"p"}, R"(C:\Program Files\Steam)"}}},
    {"BackslashInUnquotedIsLiteral", R"(p C:\n\t)", {{{"p"}, R"(C:\n\t)"}}},
    {"NewlineInsideQuotes", "\"k\" \"line1\nline2\"", {{{"k"}, "line1\nline2"}}},
    {"Comments",
     "// header\n\"k\" \"v\" // after value\n\"k2\" // between\n\"v2\"//tight\n"
     "\"b\" { // after brace\n \"x\" \"{y}\" } // after block",
     {{{"k"}, "v"}, {{"k2"}, "v2"}, {{"b", "x"}, "{y}"}}},
    {"SlashesInsideTokens",
     "\"url\" \"https://example.com\" path a/b bare http://x",
     {{{"url"}, "https://example.com"}, {{"path"}, "a/b"}, {{"bare"}, "http://x"}}},
    {"Conditionals",
     "\"k\" \"v\" [$WIN32]\n\"blk\" [!$X360]\n{\n\"a\" \"b\" [$WIN32&&!$OSX] \"c\" \"d\"\n} [$LINUX]\n"
     "\"e\" [$OSX] \"f\"",
     {{{"k"}, "v"}, {{"blk", "a"}, "b"}, {{"blk", "c"}, "d"}, {{"e"}, "f"}}},
    {"BracketKeyIsNotConditional", "\"a\" \"b\"\n[x] y", {{{"a"}, "b"}, {{"[x]"}, "y"}}},
    {"Nested",
     "a { b { c { d \"deep\" } } e \"1\" } f \"2\"",
     {{{"a", "b", "c", "d"}, "deep"}, {{"a", "e"}, "1"}, {{"f"}, "2"}, {{"a", "b", "d"}, std::nullopt}}},
    {"DuplicatesFirstWins", "k 1\nk 2\nb { x 1 }\nb { x 2 }", {{{"k"}, "1"}, {{"b", "x"}, "1"}}},
    {"FirstEntryOfOtherKindHides",
     "k { } k \"v\" t \"v\" t { x 1 }",
     {{{"k"}, std::nullopt}, {{"t", "x"}, std::nullopt}}},
    {"LeadingBom", "\xEF\xBB\xBF\"k\" \"v\"", {{{"k"}, "v"}}},
};

void PrintTo(const WellFormedCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyValuesWellFormed : public testing::TestWithParam<WellFormedCase> {};

TEST_P(KeyValuesWellFormed, LookupsMatch) {
    const WellFormedCase& c = GetParam();
    const std::optional<KvBlock> root = parse_keyvalues(c.input);
    ASSERT_TRUE(root.has_value());
    for (const Lookup& l : c.lookups) {
        const std::string* found = lookup(*root, l.path);
        const std::string where = testing::PrintToString(l.path);
        if (l.expected) {
            ASSERT_NE(found, nullptr) << where;
            EXPECT_EQ(*found, *l.expected) << where;
        } else {
            EXPECT_EQ(found, nullptr) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesWellFormed, testing::ValuesIn(kWellFormed),
                         [](const testing::TestParamInfo<WellFormedCase>& info) { return info.param.name; });

TEST(KeyValues, KeepsAllEntriesInFileOrder) {
    const std::optional<KvBlock> root = parse_keyvalues("k 1 b { x y } k 2 \"\" 3 k { }");
    ASSERT_TRUE(root.has_value());
    const std::vector<KvEntry>& e = root->entries();
    ASSERT_EQ(e.size(), 5u);
    const char* keys[] = {"k", "b", "k", "", "k"};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].key, keys[i]) << i;
    }
    ASSERT_NE(e[0].text(), nullptr);
    EXPECT_EQ(*e[0].text(), "1");
    ASSERT_NE(e[1].block(), nullptr);
    EXPECT_EQ(e[1].block()->entries().size(), 1u);
    ASSERT_NE(e[2].text(), nullptr);
    EXPECT_EQ(*e[2].text(), "2");
    EXPECT_EQ(e[4].text(), nullptr);
    ASSERT_NE(e[4].block(), nullptr);
    EXPECT_TRUE(e[4].block()->entries().empty());
}

struct MalformedCase {
    const char* name;
    std::string input;
};

const MalformedCase kMalformed[] = {
    {"UnterminatedValue", "\"k\" \"v"},
    {"UnterminatedKey", "\"k"},
    {"EscapedClosingQuote", R"("p" "C:\")"},
    {"BackslashAtEnd", "\"p\" \"C:\\"},
    {"KeyAtEof", "\"k\""},
    {"KeyAtEofAfterComment", "a b\nc // no value"},
    {"MissingValueBeforeClose", "a { \"k\" }"},
    {"UnclosedBlock", "a { b c"},
    {"UnclosedNestedBlock", "a { b { } "},
    {"StrayCloseAtTop", "}"},
    {"ExtraClose", "a { } }"},
    {"BlockWithoutKey", "{ a b }"},
    {"OpenBraceAsKeyInBlock", "a { { } }"},
    {"UnterminatedConditional", "\"k\" \"v\" [$WIN32\n\"a\" \"b\""},
    {"ConditionalThenEof", "\"k\" [$WIN32]"},
    {"ConditionalThenClose", "a { \"k\" [$WIN32] }"},
    {"InvalidUtf8InValue", "\"k\" \"\xFF\""},
    {"InvalidUtf8InComment", "// \xC3\n\"k\" \"v\""},
    {"SurrogateInKey", "\"\xED\xA0\x80\" \"v\""},
    {"BomThenKeyAtEof", "\xEF\xBB\xBF\"k\""},
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyValuesMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(KeyValuesMalformed, Rejected) {
    EXPECT_FALSE(parse_keyvalues(GetParam().input).has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesMalformed, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

std::string nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "a{";
    }
    text += "leaf 1";
    text.append(depth, '}');
    return text;
}

TEST(KeyValues, DepthLimit) {
    const std::optional<KvBlock> at_limit = parse_keyvalues(nested(kKvMaxDepth));
    ASSERT_TRUE(at_limit.has_value());
    const KvBlock* block = &*at_limit;
    for (std::size_t i = 0; i < kKvMaxDepth; ++i) {
        block = block->find_block("a");
        ASSERT_NE(block, nullptr) << i;
    }
    EXPECT_NE(block->find_text("leaf"), nullptr);

    EXPECT_FALSE(parse_keyvalues(nested(kKvMaxDepth + 1)).has_value());
    EXPECT_FALSE(parse_keyvalues(nested(100000)).has_value());
    EXPECT_FALSE(parse_keyvalues(std::string(100000, '{')).has_value());
}

TEST(KeyValues, LargeInput) {
    constexpr int kUsers = 100000;
    std::string text = "\"users\"\n{\n";
    for (int i = 0; i < kUsers; ++i) {
        text += "\t\"" + std::to_string(76561198000000000LL + i) + "\"\n\t{\n\t\t\"AccountName\"\t\t\"user" +
                std::to_string(i) + "\"\n\t\t\"MostRecent\"\t\t\"0\"\n\t}\n";
    }
    text += "}\n";
    const std::optional<KvBlock> root = parse_keyvalues(text);
    ASSERT_TRUE(root.has_value());
    const KvBlock* users = root->find_block("users");
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->entries().size(), static_cast<std::size_t>(kUsers));
    const KvEntry& last = users->entries().back();
    EXPECT_EQ(last.key, std::to_string(76561198000000000LL + kUsers - 1));
    ASSERT_NE(last.block(), nullptr);
    const std::string* name = last.block()->find_text("AccountName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, "user" + std::to_string(kUsers - 1));
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

const Utf8Case kUtf8[] = {
    {"Empty", "", true},
    {"Ascii", "AccountName 1", true},
    {"EmbeddedNul", std::string("a\0b", 3), true},
    {"TwoByte", "\xC3\xB6", true},
    {"ThreeByte", "\xE2\x82\xAC", true},
    {"FourByte", "\xF0\x9F\x9A\x9A", true},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", true},
    {"FirstAfterSurrogates", "\xEE\x80\x80", true},
    {"MaxCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"LoneContinuation", "\x80", false},
    {"OverlongNul", "\xC0\x80", false},
    {"OverlongTwoByte", "\xC1\xBF", false},
    {"OverlongThreeByte", "\xE0\x9F\xBF", false},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF", false},
    {"SurrogateLow", "\xED\xA0\x80", false},
    {"SurrogateHigh", "\xED\xBF\xBF", false},
    {"AboveMax", "\xF4\x90\x80\x80", false},
    {"LeadF5", "\xF5\x80\x80\x80", false},
    {"LeadFF", "\xFF", false},
    {"TruncatedTwoByte", "ab\xC3", false},
    {"TruncatedThreeByte", "\xE2\x82", false},
    {"TruncatedFourByte", "\xF0\x9F\x9A", false},
    {"MissingContinuation", "\xC3\x41", false},
    {"BadThirdByte", "\xE2\x82\x41", false},
    {"BadFourthByte", "\xF0\x9F\x9A\xC0", false},
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Validation : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, Classifies) {
    EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Validation, testing::ValuesIn(kUtf8),
                         [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

}  // namespace
}  // namespace trelvik

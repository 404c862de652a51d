#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvik::platform {
namespace {

TEST(WideText, RoundTripsEveryPlane) {
    const std::string text = "Jürgen \xE2\x82\xAC \xF0\x9F\x9A\x9A";
    const auto wide = to_wide(text);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, L"J\u00fcrgen \u20ac \U0001F69A");
    EXPECT_EQ(to_utf8(*wide), text);
    EXPECT_EQ(to_wide(""), std::wstring());
    EXPECT_EQ(to_utf8(L""), std::string());
}

// A replacement character would quietly turn a secret or a name into another one.
TEST(WideText, RefusesBrokenInputInsteadOfReplacingIt) {
    for (const char* text : {"a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(to_wide(text), std::nullopt);
    }
    for (const std::wstring& text :
         {std::wstring(L"a") + wchar_t(0xD800), std::wstring(1, wchar_t(0xDC00)) + L"b"}) {
        EXPECT_EQ(to_utf8(text), std::nullopt);
    }
}

}  // namespace
}  // namespace trelvik::platform

#include "core/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/config.h"

namespace trelvik {
namespace {

TEST(NumberTexts, RealNumbersUseTheShortestRoundTripForm) {
    const std::pair<double, const char*> cases[] = {
        {500.0, "500.0"},
        {854.3210987654322, "854.3210987654322"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {1e16, "1e+16"},
        {1.5e-5, "1.5e-05"},
        {0.0001, "0.0001"},
        {123456789.0, "123456789.0"},
        {std::nan(""), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(format_real(value), text) << text;
}

TEST(NumberTexts, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, double> whole[] = {{0.5, 0.0},   {1.5, 2.0},    {2.5, 2.0},    {-0.5, -0.0},
                                               {-1.5, -2.0}, {2.4999, 2.0}, {2.5001, 3.0}, {7.0, 7.0}};
    for (auto [value, expected] : whole)
        EXPECT_EQ(round_half_even(value), expected) << value;

    const std::pair<double, const char*> two_places[] = {{2.675, "2.67"}, {0.125, "0.12"}, {0.375, "0.38"},
                                                         {1.005, "1.00"}, {3.0, "3.00"},   {-0.125, "-0.12"}};
    for (auto [value, text] : two_places)
        EXPECT_EQ(format_fixed2(value), text) << value;
}

TEST(NumberTexts, WholeNumbersStayInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, long long> cases[] = {
        {89.5, 90},
        {-2.5, -2},
        {0.49, 0},
        {1e300, 9'000'000'000'000'000},
        {-1e300, -9'000'000'000'000'000},
        {9.5e15, 9'000'000'000'000'000},
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
        {-0.0, 0},
    };
    for (auto [value, whole] : cases)
        EXPECT_EQ(round_to_whole(value), whole) << value;
}

TEST(NumberTexts, JsonValuesInLogLines) {
    const std::pair<Json, const char*> cases[] = {
        {Json("abc"), "abc"},
        {Json(42), "42"},
        {Json(-7), "-7"},
        {Json(2.0), "2.0"},
        {Json(nullptr), ""},
        {Json(true), "True"},
        {Json::array({1, 2}), "[1,2]"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value_text(value), text) << value.dump();
}

}  // namespace
}  // namespace trelvik

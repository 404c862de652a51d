#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace trelvik {

// Shortest text that reads back as the same double, with at least one digit after the point
// ("500.0", "854.3210987654322", "1e+16"). Non-finite values give "nan", "inf" or "-inf".
std::string format_real(double value);

// Rounds to the nearest whole number, exact halves to the even neighbour.
double round_half_even(double value);

// round_half_even as a whole number that every caller can hold: NaN and infinities give 0, values
// beyond +-9e15 (where doubles stop holding every whole number) give +-9e15. Game blocks and files
// can hold any of these.
long long round_to_whole(double value);

// The value rounded to two decimals as a correctly rounded decimal conversion gives it
// (2.675 is stored as 2.67499999... and gives "2.67"; exact halves go to the even neighbour).
std::string format_fixed2(double value);

// The value rounded to two decimals the same way, as a number.
double round2(double value);

// A JSON value as it appears inside a log line or message: texts without quotes, whole numbers
// without a point, real numbers by format_real, null (and a missing value) as the empty text.
std::string value_text(const nlohmann::ordered_json& value);

}  // namespace trelvik

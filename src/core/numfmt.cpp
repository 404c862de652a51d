#include "core/numfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trelvik {

std::string format_real(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    // Same switch to exponent form as the shortest round-trip representation in common use:
    // plain digits for 1e-4 <= |x| < 1e16, exponent with sign and two digits otherwise.
    double magnitude = std::fabs(value);
    if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        auto [e_end, e_ec] =
            std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
        std::string sci(buffer, e_end);
        auto e = sci.find('e');
        std::string mantissa = sci.substr(0, e);
        int exponent = std::stoi(sci.substr(e + 1));
        std::string digits = std::to_string(std::abs(exponent));
        if (digits.size() < 2) digits.insert(0, 1, '0');
        mantissa += exponent < 0 ? "e-" : "e+";
        return mantissa + digits;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

double round_half_even(double value) {
    if (!std::isfinite(value)) return value;
    double floor_value = std::floor(value);
    double diff = value - floor_value;  // exact for doubles
    if (diff < 0.5) return floor_value;
    if (diff > 0.5) return floor_value + 1.0;
    return std::fmod(floor_value, 2.0) == 0.0 ? floor_value : floor_value + 1.0;
}

long long round_to_whole(double value) {
    constexpr double kLimit = 9e15;
    if (!std::isfinite(value)) return 0;
    // Clamped before the conversion: converting a double beyond the integer's range is undefined.
    return static_cast<long long>(round_half_even(std::clamp(value, -kLimit, kLimit)));
}

std::string format_fixed2(double value) {
    if (!std::isfinite(value)) return format_real(value);
    // to_chars with a precision converts the exact binary value and rounds ties to even.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    std::string text(buffer, end);
    return text;
}

double round2(double value) {
    if (!std::isfinite(value)) return value;
    std::string text = format_fixed2(value);
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::string value_text(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::null:
        case nlohmann::ordered_json::value_t::discarded:
            return "";
        case nlohmann::ordered_json::value_t::string:
            return value.get_ref<const std::string&>();
        case nlohmann::ordered_json::value_t::number_float:
            return format_real(value.get<double>());
        case nlohmann::ordered_json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        default:
            return value.dump();
    }
}

}  // namespace trelvik

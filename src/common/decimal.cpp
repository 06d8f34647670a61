#include "common/decimal.h"

// {fmt} as headers only (its formatting code inline here), so that no
// build of the tree (CMake, the Python package's, the WebAssembly one) links
// a library of it.
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/text.h"

namespace convcast {

namespace {

std::string special_text(bool nan, bool negative) {
    const std::string sign = negative ? "-" : "";
    return sign + (nan ? "nan" : "inf");
}

// The fewest significant digits that read back as a finite, non-zero
// magnitude (the nearest such digits, the even last digit on a tie), as
// {fmt}'s default form finds them with the Dragonbox method: value =
// d1.d2d3... x 10^exponent, no trailing zero.
struct ShortestDigits {
    std::string digits;
    int exponent = 0;
};

template <typename Float>
ShortestDigits shortest_digits(Float magnitude) {
    const std::string text = fmt::format("{}", magnitude);  // "0.001", "123.5", "1e+22", "1.5e-07"
    const std::size_t e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const std::string whole = mantissa.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : mantissa.substr(point + 1);
    ShortestDigits shortest;
    if (whole != "0") {
        shortest.digits = whole + fraction;
        shortest.exponent = static_cast<int>(whole.size()) - 1;
    } else {
        const std::size_t first = fraction.find_first_not_of('0');
        shortest.digits = fraction.substr(first);
        shortest.exponent = -static_cast<int>(first) - 1;
    }
    if (e != std::string::npos) shortest.exponent += std::atoi(text.c_str() + e + 1);
    while (shortest.digits.size() > 1 && shortest.digits.back() == '0') shortest.digits.pop_back();
    return shortest;
}

// The digits in fixed notation, for a value that is not a whole number (so
// the digits reach beyond the point).
std::string fixed_form(const ShortestDigits& shortest) {
    std::string text;
    if (shortest.exponent >= 0) {
        const auto whole = static_cast<std::size_t>(shortest.exponent) + 1;
        text.assign(shortest.digits, 0, whole);
        text += '.';
        text.append(shortest.digits, whole, std::string::npos);
    } else {
        text = "0.";
        text.append(static_cast<std::size_t>(-shortest.exponent - 1), '0');
        text += shortest.digits;
    }
    return text;
}

template <typename Float>
std::string shortest_fixed(Float value) {
    if (!std::isfinite(value)) return special_text(std::isnan(value), std::signbit(value));
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // A whole number: all the digits of its exact value.
    if (std::trunc(value) == value) return format_fixed(static_cast<double>(value), 0);
    // Any other value lies within less than half a unit in the last place of
    // a whole number, so its shortest digits reach beyond the point, and the
    // fewest significant digits are the fewest decimals.
    const std::string sign = std::signbit(value) ? "-" : "";
    return sign + fixed_form(shortest_digits(std::fabs(value)));
}

// How many decimals the exact value of a finite double has: m * 2^e with m
// odd has max(0, -e) of them.
int exact_decimals(double value) {
    if (value == 0) return 0;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53 + std::countr_zero(m);
    return e < 0 ? -e : 0;
}

}  // namespace

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) decimals = 6;
    if (!std::isfinite(value)) return special_text(std::isnan(value), std::signbit(value));
    // {fmt} 9 drops a digit when asked for more than the 767 significant
    // digits a double can have (up to 309 before the point and 458 after
    // are within them). No exact value has more than 767, so beyond its own
    // decimals the text is its exact digits and zeros.
    constexpr int always_within = 767 - 309;
    if (decimals <= always_within) return fmt::format("{:.{}f}", value, decimals);
    const int exact = exact_decimals(value);
    if (decimals <= exact) return fmt::format("{:.{}f}", value, decimals);
    std::string text = fmt::format("{:.{}f}", value, exact);
    if (exact == 0) text += '.';
    text.append(static_cast<std::size_t>(decimals - exact), '0');
    return text;
}

std::string format_general(double value, int precision) {
    if (precision < 0) precision = 6;
    if (precision == 0) precision = 1;
    if (!std::isfinite(value)) return special_text(std::isnan(value), std::signbit(value));
    return fmt::format("{:.{}g}", value, precision);
}

std::string format_shortest_fixed(double value) { return shortest_fixed(value); }

std::string format_shortest_fixed(float value) { return shortest_fixed(value); }

std::string format_shortest(double value) {
    if (!std::isfinite(value)) return special_text(std::isnan(value), std::signbit(value));
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const ShortestDigits shortest = shortest_digits(std::fabs(value));
    const std::string& digits = shortest.digits;

    std::string exponent_form(1, digits[0]);
    if (digits.size() > 1) {
        exponent_form += '.';
        exponent_form.append(digits, 1, std::string::npos);
    }
    exponent_form += fmt::format("e{}{:02}", shortest.exponent < 0 ? '-' : '+', std::abs(shortest.exponent));

    std::string text = std::signbit(value) ? "-" : "";
    const bool whole = shortest.exponent >= static_cast<int>(digits.size()) - 1;
    if (!whole) {
        const std::string fixed = fixed_form(shortest);
        text += fixed.size() <= exponent_form.size() ? fixed : exponent_form;
    } else if (static_cast<std::size_t>(shortest.exponent) + 1 <= exponent_form.size()) {
        // A whole number is written with all its digits, as its exact value
        // (as long as the shortest digits padded with zeros).
        text += format_fixed(std::fabs(value), 0);
    } else {
        text += exponent_form;
    }
    return text;
}

bool parse_decimal(std::string_view text, double& value) {
    // fast_float reads the grammar of std::from_chars: a '-' but no '+', and
    // "inf" and "nan", which are not numbers here.
    std::size_t start = 0;
    if (!text.empty() && text[0] == '+') start = 1;
    const std::size_t first = start < text.size() && text[start] == '-' && start == 0 ? 1 : start;
    if (first >= text.size() || !(is_digit(text[first]) || text[first] == '.')) return false;
    double parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = fast_float::from_chars(text.data() + start, end, parsed);
    if (error != std::errc() || stop != end || std::isinf(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace convcast

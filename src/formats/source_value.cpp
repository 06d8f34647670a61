/*
 * Builds the text and double pairs that the importers store. The routes that work on decimal
 * digits take a text apart into sign, digits and scale, change the scale or the integer, and join
 * it again, so no binary rounding enters the digits. from_plain_text then parses the finished
 * text, which makes the double the one that reading the text gives. Inputs that are not plain
 * decimals go through value_from_double instead.
 */
#include "formats/source_value.h"

#include <cmath>
#include <string>

#include "common/decimal.h"
#include "common/number_reader.h"
#include "common/text.h"

namespace convcast::import_detail {

namespace {


// -?digits(.digits)?: what input.dat gets written with.
bool is_plain_decimal(std::string_view s) {
    // At least one digit is needed on each side of a point, so "5." and ".5" are refused, as are
    // "+5" and "1e3".
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t int_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == int_start) return false;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    const std::size_t frac_start = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > frac_start && i == s.size();
}

ImportedValue from_plain_text(std::string text) {
    double value = 0;
    if (!parse_real(text, value)) value = std::nan("");  // cannot happen for a plain decimal
    return {value, std::move(text)};
}

// A plain decimal as sign, digits and the count of digits after the point.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;
};

// Expects a plain decimal: "-7.05" becomes negative, digits "705", scale 2.
Decimal split_decimal(std::string_view text) {
    Decimal d;
    if (!text.empty() && text[0] == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        d.digits = std::string(text);
    } else {
        d.digits = std::string(text.substr(0, point)) + std::string(text.substr(point + 1));
        d.scale = static_cast<int>(text.size() - point - 1);
    }
    return d;
}

// Zeros appended for a negative scale multiply: digits "12", scale -2 give "1200". Zeros put in
// front keep a digit before the point: "5" at scale 2 becomes "005", then "0.05".
std::string join_decimal(Decimal d) {
    while (d.scale < 0) {
        d.digits += '0';
        ++d.scale;
    }
    while (static_cast<int>(d.digits.size()) <= d.scale) d.digits.insert(d.digits.begin(), '0');
    std::size_t int_len = d.digits.size() - static_cast<std::size_t>(d.scale);
    std::size_t leading = 0;
    while (leading + 1 < int_len && d.digits[leading] == '0') ++leading;
    std::string out = d.digits.substr(leading, int_len - leading);
    if (d.scale > 0) {
        out += '.';
        out.append(d.digits, int_len);
    }
    // The sign is dropped when no digit differs from zero, so "-0.00" comes out as "0.00".
    const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
    return (d.negative && !zero) ? "-" + out : out;
}

}  // namespace

std::optional<ImportedValue> value_from_token(std::string_view token) {
    double value = 0;
    if (!parse_real(token, value)) return std::nullopt;
    if (is_plain_decimal(token)) return ImportedValue{value, std::string(token)};
    return value_from_double(value);
}

ImportedValue value_from_double(double value) {
    if (value == 0) value = 0;  // a negative zero is written "0": its sign means nothing for a sounding
    return {value, format_shortest_fixed(value)};
}

ImportedValue value_from_float(float value) {
    if (value == 0) value = 0;
    return from_plain_text(format_shortest_fixed(value));
}

ImportedValue value_from_scaled(std::int64_t mantissa, int decimals) {
    Decimal d;
    d.negative = mantissa < 0;
    // The magnitude as unsigned, so that the most negative mantissa is exact too.
    std::uint64_t magnitude = d.negative ? 0 - static_cast<std::uint64_t>(mantissa) : static_cast<std::uint64_t>(mantissa);
    d.digits = std::to_string(magnitude);
    d.scale = decimals;
    return from_plain_text(join_decimal(d));
}

// Moves the point without touching the digits: "100840" with 2 places gives "1008.40", trailing
// zero kept.
ImportedValue shift_decimal(const ImportedValue& value, int places) {
    if (!is_plain_decimal(value.text)) return value_from_double(value.value / std::pow(10.0, places));
    Decimal d = split_decimal(value.text);
    d.scale += places;
    return from_plain_text(join_decimal(d));
}

ImportedValue kelvin_to_celsius(const ImportedValue& value) {
    if (is_plain_decimal(value.text)) {
        Decimal d = split_decimal(value.text);
        // 273.15 has two decimals, so the input gets at least two: "300.1" becomes 30010, less
        // 27315 is 2695, written "26.95".
        while (d.scale < 2) {
            d.digits += '0';
            ++d.scale;
        }
        const std::size_t first = d.digits.find_first_not_of('0');
        const std::size_t significant = first == std::string::npos ? 0 : d.digits.size() - first;
        // 17 figures stay below 10^17, and the offset at scale 14 is 27315 * 10^12, about 2.7 *
        // 10^16; their difference fits an int64 with room to spare.
        if (significant <= 17 && d.scale <= 14) {  // stays within 64 bits
            std::int64_t mantissa = 0;
            for (char c : d.digits) mantissa = mantissa * 10 + (c - '0');
            if (d.negative) mantissa = -mantissa;
            std::int64_t offset = 27315;
            for (int i = 2; i < d.scale; ++i) offset *= 10;
            return value_from_scaled(mantissa - offset, d.scale);
        }
    }
    return value_from_double(value.value - 273.15);
}

std::string without_trailing_zeros(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

}  // namespace convcast::import_detail

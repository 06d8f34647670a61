#include "common/number_reader.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <limits>

namespace convcast {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the number grammar match at the start of `s`, or 0 when none.
std::size_t match_number(std::string_view s, bool allow_fraction_and_exponent) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (allow_fraction_and_exponent && i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (allow_fraction_and_exponent && i < s.size() &&
        (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exponent_digits = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++exponent_digits;
        if (exponent_digits == 0) return 0;
        i = j;
    }
    return i;
}

}  // namespace

namespace {

// Whether a number of the grammar that is out of the range of doubles lies
// below it (its decimal exponent is negative) rather than above it.
bool is_below_range(std::string_view token) {
    std::size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0;
    long long lead = 0;  // decimal exponent of the first non-zero digit, before the written exponent
    bool seen_digit = false, in_fraction = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '.') {
            in_fraction = true;
            continue;
        }
        if (!is_digit(c)) break;
        if (!seen_digit) {
            if (c != '0') {
                seen_digit = true;
                if (in_fraction) --lead;
            } else if (in_fraction) {
                --lead;
            }
        } else if (!in_fraction) {
            ++lead;
        }
    }
    long long exponent = 0;
    if (i < token.size()) {  // e, E, d or D
        ++i;
        const bool negative = token[i] == '-';
        if (token[i] == '+' || token[i] == '-') ++i;
        for (; i < token.size(); ++i)
            exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1000000000);
        if (negative) exponent = -exponent;
    }
    return lead + exponent < 0;
}

}  // namespace

bool parse_real(std::string_view token, double& value) {
    if (token.empty() || match_number(token, true) != token.size()) return false;
    // std::from_chars reads the C locale's form whatever the process's locale,
    // takes no leading '+' and knows only 'e' for the exponent.
    std::string text(token[0] == '+' ? token.substr(1) : token);
    for (char& c : text)
        if (c == 'd' || c == 'D') c = 'e';
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (end != text.data() + text.size()) return false;
    if (error == std::errc::result_out_of_range) {
        // Too small for a double: zero of the number's sign, as a C library reads it; too large: refused.
        if (!is_below_range(token)) return false;
        parsed = token[0] == '-' ? -0.0 : 0.0;
    } else if (error != std::errc()) {
        return false;
    }
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool parse_integer(std::string_view token, std::int32_t& value) {
    if (token.empty() || match_number(token, false) != token.size()) return false;
    std::size_t start = (token[0] == '+') ? 1 : 0;
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(token.data() + start, token.data() + token.size(), parsed);
    if (error != std::errc() || end != token.data() + token.size()) return false;
    value = parsed;
    return true;
}

std::vector<TextLine> split_lines(std::string_view content) {
    std::vector<TextLine> lines;
    int number = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view text = content.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({++number, text});
        start = end + 1;
    }
    return lines;
}

bool is_blank_line(std::string_view line) {
    for (char c : line)
        if (!is_blank(c)) return false;
    return true;
}

std::vector<std::string_view> split_items(std::string_view line) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (is_blank(line[i]) || line[i] == ',')) ++i;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != ',') ++i;
        if (i > start) items.push_back(line.substr(start, i - start));
    }
    return items;
}

std::string number_text(double value, int significant_digits) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significant_digits);
    if (error != std::errc()) return "?";
    return std::string(buffer, end);
}

std::string fixed_text(double value, int decimals) {
    char buffer[400];  // the largest double has 309 digits before the point
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return std::isnan(value) ? "nan" : "?";
    return std::string(buffer, end);
}

std::string quote_for_message(std::string_view text) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (char c : text) {
        if (shown == 40) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
        ++shown;
    }
    out += "\"";
    return out;
}

}  // namespace convcast

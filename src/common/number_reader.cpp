#include "common/number_reader.h"

#include <charconv>

#include "common/decimal.h"
#include "common/text.h"

namespace convcast {

namespace {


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

bool parse_real(std::string_view token, double& value) {
    if (token.empty() || match_number(token, true) != token.size()) return false;
    // parse_decimal knows only 'e' and 'E' for the exponent. A number too small
    // for a double reads as zero of its sign, as a C library reads it; one too
    // large is refused.
    const std::size_t exponent = token.find_first_of("dD");
    if (exponent == std::string_view::npos) return parse_decimal(token, value);
    std::string text(token);
    text[exponent] = 'e';
    return parse_decimal(text, value);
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
    // A text of more than 64 characters (a precision beyond any a message
    // needs) is written "?".
    std::string text = format_general(value, significant_digits);
    if (text.size() > 64) return "?";
    return text;
}

std::string fixed_text(double value, int decimals) {
    // The largest double has 309 digits before the point; a text of more than
    // 400 characters (a count of decimals beyond any a file needs) is written "?".
    std::string text = format_fixed(value, decimals);
    if (text.size() > 400) return "?";
    return text;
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

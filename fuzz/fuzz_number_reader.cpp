// The free-format number reader that both input files go through, against
// independent references: a regular expression for the grammar and
// std::from_chars for the value.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>

#include "common/number_reader.h"
#include "fuzz_support.h"

namespace {

using namespace convcast;
using fuzzing::require;

// The point needs digits on at least one side and an exponent letter needs digits after it, so
// "5.", ".5" and "1d3" match while ".", "1e" and the empty token do not.
const std::regex real_grammar(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eEdD][+-]?[0-9]+)?)");
const std::regex integer_grammar(R"([+-]?[0-9]+)");

// The grammar is settled first and the value compared only for tokens inside it. That order also
// keeps token[0] valid below, since an empty token has already returned.
void check_real(std::string_view token) {
    double value = 0;
    const bool accepted = parse_real(token, value);
    const std::string shown = quote_for_message(token);
    if (!std::regex_match(token.begin(), token.end(), real_grammar)) {
        require(!accepted, "parse_real accepts a token outside the number grammar", shown);
        return;
    }
    // std::from_chars takes neither a leading plus nor a d exponent, so "+1.5D3" is rewritten to
    // "1.5e3" for it; a minus sign stays.
    std::string text(token.substr(token[0] == '+' ? 1 : 0));
    for (char& c : text)
        if (c == 'd' || c == 'D') c = 'e';
    double reference = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), reference);
    require(end == text.data() + text.size(), "std::from_chars stops inside a grammatical number", shown);
    // std::from_chars leaves reference untouched on this error, so the test looks at the reader's
    // own value: 1e999 must be refused, while 1e-999 may be accepted as zero.
    if (error == std::errc::result_out_of_range) {
        // Either an overflow, which must be refused, or an underflow, which
        // may read as zero or as a subnormal number.
        if (accepted)
            require(std::fabs(value) < std::numeric_limits<double>::min(),
                    "parse_real accepts a number too large for a double", shown);
        return;
    }
    require(error == std::errc(), "std::from_chars refuses a grammatical number", shown);
    require(accepted == std::isfinite(reference), "parse_real refuses a finite number in the grammar", shown);
    // Zero and minus zero compare equal, so the sign bits are compared as well: "-0" has to keep
    // its sign.
    if (accepted)
        require(value == reference && std::signbit(value) == std::signbit(reference),
                "parse_real reads another value than std::from_chars", shown);
}

void check_integer(std::string_view token) {
    std::int32_t value = 0;
    const bool accepted = parse_integer(token, value);
    const std::string shown = quote_for_message(token);
    if (!std::regex_match(token.begin(), token.end(), integer_grammar)) {
        require(!accepted, "parse_integer accepts a token that is not an integer", shown);
        return;
    }
    const std::string_view digits = token.substr(token[0] == '+' ? 1 : 0);
    // The reference is wider than 32 bits, so 2147483648 is read and then fails the range test;
    // digits too many even for long long set error, which makes fits false too.
    long long reference = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), reference);
    const bool fits = error == std::errc() && end == digits.data() + digits.size() &&
                      reference >= std::numeric_limits<std::int32_t>::min() &&
                      reference <= std::numeric_limits<std::int32_t>::max();
    require(accepted == fits, accepted ? "parse_integer accepts an integer beyond 32 bits"
                                       : "parse_integer refuses a 32-bit integer",
            shown);
    if (accepted) require(value == reference, "parse_integer reads another value", shown);
}

// Rebuilds the content from its lines, which shows that no byte was lost, and then passes each
// item of each line to both number checks.
void check_lines(std::string_view content) {
    const std::vector<TextLine> lines = split_lines(content);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        require(lines[i].number == static_cast<int>(i) + 1, "split_lines numbers the lines out of order");
        require(lines[i].text.find('\n') == std::string_view::npos, "split_lines leaves a line feed in a line");
        if (i > 0) joined += '\n';
        joined += lines[i].text;
        // The carriage return of a CRLF is taken off; put it back to compare.
        const std::size_t at = joined.size();
        // While the text rebuilt so far matches, its size is also the offset in content, so for
        // "a\r\nb" the byte at offset 1 is the carriage return to restore.
        if (at < content.size() && content[at] == '\r') joined += '\r';
    }
    // The loop puts line feeds only between lines, so a final one is added here; "a\n" must
    // therefore split into one line, not two.
    const bool ends_with_line_feed = !content.empty() && content.back() == '\n';
    if (ends_with_line_feed) joined += '\n';
    require(joined == content, "split_lines loses or adds bytes", quote_for_message(content));

    for (const TextLine& line : lines) {
        for (std::string_view item : split_items(line.text)) {
            require(!item.empty(), "split_items gives an empty item");
            for (char c : item)
                require(!is_blank(c) && c != ',', "split_items leaves a blank or a comma in an item",
                        quote_for_message(item));
            check_real(item);
            check_integer(item);
        }
    }
}

void check_quote(std::string_view text) {
    const std::string quoted = quote_for_message(text);
    // The bound comes to 165 bytes, however long the input is.
    require(quoted.size() <= 2 + 40 * 4 + 3, "quote_for_message gives a long text");
    for (char c : quoted) {
        const auto u = static_cast<unsigned char>(c);
        require(u >= 0x20 && u < 0x7F, "quote_for_message lets a control or non-ASCII byte through");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    check_quote(content);
    check_lines(content);
    // Taken whole, a short input also tries tokens that split_items never gives: the empty one,
    // and those holding blanks or commas.
    if (size <= 64) {
        check_real(content);
        check_integer(content);
    }
    return 0;
}

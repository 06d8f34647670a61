#pragma once
// Free-format numbers as both input files write them.
//
// A number is an optional sign, then digits with an optional decimal point and
// digits (or a point and digits), then an optional exponent (e, E, d or D, an
// optional sign, digits). Blanks are spaces, tabs and carriage returns, so
// files saved on Windows or with tabs read like plain ones.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"  // is_blank

namespace convcast {

// A real number: the whole token must match the grammar above and be finite.
[[nodiscard]] bool parse_real(std::string_view token, double& value);

// An integer: optional sign and digits only, within the range of 32 bits.
[[nodiscard]] bool parse_integer(std::string_view token, std::int32_t& value);

// The lines of a text file, without their line ends ("\n", the "\r" of a CRLF
// counts as a blank and is removed at the end of the line).
struct TextLine {
    int number;            // 1-based line number in the file
    std::string_view text;
};
[[nodiscard]] std::vector<TextLine> split_lines(std::string_view content);

// True when the line holds only blanks.
[[nodiscard]] bool is_blank_line(std::string_view line);

// The items of a line, separated by blanks or commas.
[[nodiscard]] std::vector<std::string_view> split_items(std::string_view line);

// A number for a message: printf's %g with the given significant digits, in
// the C locale's form whatever the locale of the process.
[[nodiscard]] std::string number_text(double value, int significant_digits = 6);

// printf's %.*f: rounded to `decimals` decimals (to nearest on the binary
// value), in the C locale's form whatever the locale of the process.
[[nodiscard]] std::string fixed_text(double value, int decimals);

// Shortens a text for a message, so that a binary line does not flood the console.
[[nodiscard]] std::string quote_for_message(std::string_view text);

}  // namespace convcast

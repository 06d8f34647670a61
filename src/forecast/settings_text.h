#pragma once
// in_settings.dat: 53 values, each after two comment lines.

#include <string>
#include <string_view>
#include <vector>

#include "common/settings.h"

namespace convcast {

// Reads the settings from the file's content. `file_name` names the file in
// messages. Throws RunStop(input_error) naming the entry (position and field
// name), the line and the text found when the file ends early or a value
// cannot be read as its type.
[[nodiscard]] Settings read_settings(std::string_view content, const std::string& file_name = "in_settings.dat");

// As read_settings, and appends to `notes` what was read perhaps not as
// meant: a value followed by a comma and a digit ("30,9", a decimal comma) is
// read up to the comma, as the file is defined, and gets a note.
[[nodiscard]] Settings read_settings(std::string_view content, const std::string& file_name,
                                     std::vector<std::string>& notes);

// A line of the file quoted for a message: Windows-1251 text (the example's
// Russian comments) shown decoded, UTF-8 shown as it is, anything else as
// quote_for_message shows it.
[[nodiscard]] std::string quote_settings_line(std::string_view line);

// The bytes of in_settings.dat for `settings`: for each entry the two comment
// lines of the example case (Windows-1251), then the value; CRLF line ends.
// Integers are written as digits, reals by the shortest text that reads back
// as the same number, always with a decimal point ("25.0", "0.1", "1.0e+20").
// read_settings of the result gives `settings` back; for the example case's
// values the bytes are those of its file. Throws std::invalid_argument,
// naming the entry, for a real that is not finite: the file cannot hold it.
[[nodiscard]] std::string settings_file_bytes(const Settings& settings);

// A real as settings_file_bytes writes it.
[[nodiscard]] std::string setting_real_text(double value);

}  // namespace convcast

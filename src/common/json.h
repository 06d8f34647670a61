#pragma once
// JSON text written by every writer of the program: case.json, the summaries,
// the scores, the import reports.

#include <string>
#include <string_view>

namespace convcast {

// A JSON string of UTF-8 text, in double quotes: '"' and '\' escaped, line
// feed, carriage return and tab as \n \r \t, the other control characters
// and DEL as \u00XX, and each byte that begins no valid UTF-8 sequence as
// \ufffd (the replacement character), so that the document is valid JSON
// whatever the text.
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace convcast

#pragma once
// input.dat: the sounding, three free-format numbers per level (pressure hPa,
// temperature °C, dew point °C), level 1 the lowest; and its validation.

#include <string>
#include <string_view>
#include <vector>

#include "common/error_log.h"
#include "common/records.h"

namespace convcast {

// Where the reading of the levels ended, for a note to the user.
struct SoundingReadEnd {
    bool at_end_of_file = true;  // false: an item that is not a number ended it
    int line = 0;                // line of that item
    std::string item;            // the item
    bool partial_level = false;  // the file ended inside a level
    // The first line read whose numbers are written with decimal commas
    // ("962,00 31,60 23,00"), which the reading takes as separators; 0: none.
    int decimal_comma_line = 0;
    std::string decimal_comma_item;  // its first number with a comma ("962,00")
};

// The notes on how the reading of `file_name` ended (an item that is not a
// number, a level cut short), `level_count` levels having been read.
[[nodiscard]] std::vector<std::string> sounding_read_notes(const SoundingReadEnd& end, int level_count,
                                                           const std::string& file_name = "input.dat");

// "input.dat:1: found \"962,00\", a number with a decimal comma; a decimal
// point is expected ...", or empty when the reading found no decimal comma.
[[nodiscard]] std::string decimal_comma_message(const SoundingReadEnd& end, const std::string& file_name = "input.dat");

// Reads levels one after the other until a level cannot be read: the end of
// the file before its third number, or an item that is not a number. Each
// level starts on a new line; a level may run on over the following lines;
// whatever follows the third number on its line is ignored. Blanks and
// commas both separate numbers, so "962,00" is read as 962 and 0; a line of
// three numbers written so is remembered in `end`.
[[nodiscard]] Sounding read_sounding_levels(std::string_view content, SoundingReadEnd* end = nullptr);

// A warning entry of the validation, as data: what it is about and where.
enum class SoundingWarningKind {
    strange_temperature,  // "Странное значение температуры": above 50 or below -100 C
    strange_dew_point,    // "Странное значение температуры точки росы": the same bounds
};

struct SoundingWarning {
    SoundingWarningKind kind = SoundingWarningKind::strange_temperature;
    int level = 0;     // 1-based level of the sounding, as the entry's "Строка"
    double value = 0;  // the value the entry shows
};

// Validates the sounding and writes its error and warning entries to `log`;
// each warning entry is also appended to `warnings` when given, in the order
// of the log. Throws RunStop(input_error) when the sounding is unusable;
// returns when the run may go on (possibly with warnings written).
void validate_sounding(const Sounding& sounding, ErrorLog& log, std::vector<SoundingWarning>* warnings = nullptr);

}  // namespace convcast

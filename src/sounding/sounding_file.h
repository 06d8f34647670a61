#pragma once
// input.dat: the sounding, three free-format numbers per level (pressure hPa,
// temperature °C, dew point °C), level 1 the lowest; and its validation.

#include <string>
#include <string_view>

#include "common/error_log.h"
#include "common/records.h"

namespace convcast {

// Where the reading of the levels ended, for a note to the user.
struct SoundingReadEnd {
    bool at_end_of_file = true;  // false: an item that is not a number ended it
    int line = 0;                // line of that item
    std::string item;            // the item
    bool partial_level = false;  // the file ended inside a level
};

// Reads levels one after the other until a level cannot be read: the end of
// the file before its third number, or an item that is not a number. Each
// level starts on a new line; a level may run on over the following lines;
// whatever follows the third number on its line is ignored.
[[nodiscard]] Sounding read_sounding_levels(std::string_view content, SoundingReadEnd* end = nullptr);

// Validates the sounding and writes its error and warning entries to `log`.
// Throws RunStop(input_error) when the sounding is unusable; returns when the
// run may go on (possibly with warnings written).
void validate_sounding(const Sounding& sounding, ErrorLog& log);

}  // namespace convcast

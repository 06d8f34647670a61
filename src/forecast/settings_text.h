#pragma once
// in_settings.dat: 53 values, each after two comment lines.

#include <string>
#include <string_view>

#include "common/settings.h"

namespace convcast {

// Reads the settings from the file's content. `file_name` names the file in
// messages. Throws RunStop(input_error) naming the entry (position and field
// name), the line and the text found when the file ends early or a value
// cannot be read as its type.
[[nodiscard]] Settings read_settings(std::string_view content, const std::string& file_name = "in_settings.dat");

}  // namespace convcast

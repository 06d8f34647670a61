#pragma once
// Settings files written by the tests: the example's values with some changed.

#include <map>
#include <string>
#include <vector>

#include "common/settings.h"

namespace convcast::testing {

// The values of examples/oun_19970617_00z/in_settings.dat, in file order.
inline std::vector<std::string> example_setting_values() {
    return {"0",    "0",   "1",    "25.0", "0",    "25.0", "850.0", "0",   "15.0", "850.0", "1",   "200.0", "81",  "2.0",
            "1800", "3.0", "60.0", "0",    "60.0", "60.0", "0.0",   "1",   "21",   "0.0",   "3.0", "2",     "0.0", "0.0",
            "2.0",  "1",   "5",    "9999.0", "3000.0", "0.1", "6.0", "0",  "0.9",  "0.8",   "0.0", "1.0",   "1.0", "1.0",
            "0",    "0.0", "0.0",  "0.0",  "0.0",  "0",    "0.0",  "0.0", "0.0",  "-1.0",  "0.0"};
}

// A settings file: two comment lines and the value line for each entry, with
// the values of `overrides` (by position) in place of the example's.
inline std::string settings_text(const std::map<int, std::string>& overrides = {}, const std::string& eol = "\r\n") {
    std::vector<std::string> values = example_setting_values();
    for (const auto& [position, value] : overrides) values[static_cast<std::size_t>(position - 1)] = value;
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += "Entry " + std::to_string(i + 1) + eol;
        text += "second comment" + eol;
        text += values[i] + eol;
    }
    return text;
}

}  // namespace convcast::testing

#pragma once
// What the fuzz targets of the weather-service feeds (WMO TEMP, BUFR TEMP)
// require of every imported sounding, level by level.

#include <cmath>
#include <cstddef>
#include <string>

#include "common/number_reader.h"
#include "formats/import.h"
#include "fuzz_support.h"

namespace convcast::fuzzing {

// The value is finite and its text reads back as exactly its number.
inline void check_value(const ImportedValue& v, const char* what) {
    double read = 0;
    require(std::isfinite(v.value) && parse_real(v.text, read) && read == v.value,
            "the text of an imported value does not read back as its number", std::string(what) + " " + v.text);
}

// Level k of the sounding keeps the rules of every format: values that read
// back, not above the top, the dew point not above the temperature, and a
// pressure below that of the level before.
inline void check_level(const ImportedSounding& s, std::size_t k, const ImportOptions& options) {
    const ImportedLevel& l = s.levels[k];
    check_value(l.pressure_hpa, "pressure");
    check_value(l.temperature_c, "temperature");
    check_value(l.dew_point_c, "dew point");
    require(l.pressure_hpa.value >= options.top_hpa, "an imported level lies above the top");
    require(l.dew_point_c.value <= l.temperature_c.value, "an imported dew point lies above the temperature");
    if (k > 0)
        require(l.pressure_hpa.value < s.levels[k - 1].pressure_hpa.value, "imported pressures do not fall", l.where);
}

}  // namespace convcast::fuzzing

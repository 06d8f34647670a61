#pragma once
// Made-up soundings for the tests, their levels written as
// {pressure hPa, temperature C, dew point C}.

#include <cstddef>
#include <vector>

#include "common/records.h"

namespace convcast::testing {

// The sounding of `levels`, the first of them level 1.
inline Sounding sounding_of(const std::vector<SoundingLevel>& levels) {
    Sounding s(static_cast<int>(levels.size()));
    for (int k = 1; k <= s.level_count; ++k) {
        const SoundingLevel& level = levels[static_cast<std::size_t>(k - 1)];
        s.pressure_hpa[k] = level.pressure_hpa;
        s.temperature_c[k] = level.temperature_c;
        s.dew_point_c[k] = level.dew_point_c;
    }
    return s;
}

}  // namespace convcast::testing

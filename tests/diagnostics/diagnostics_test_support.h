#pragma once
// A five-level column by hand for the diagnostics tests.

#include "common/model_column.h"

namespace convcast::testing {

// Levels 500 m apart (0, 0.5, ..., 2.0 km), air of 1 kg/m³, no water.
inline ModelColumn five_levels() {
    ModelColumn c(5);
    for (int k = 1; k <= 5; ++k) {
        c.level_height_m[k] = 500.0 * (k - 1);
        c.level_height_km[k] = c.level_height_m[k] / 1000;
        c.air_density_cgs[k] = 0.001;
    }
    return c;
}

}  // namespace convcast::testing

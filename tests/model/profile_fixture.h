#pragma once
// The environment profile the model tests start from.

#include "common/records.h"

namespace convcast::testing {

// An environment profile of two levels, linear in height from the ground to `top_m`.
inline EnvironmentProfile linear_profile(double t_bottom_k, double t_top_k, double q_bottom, double q_top,
                                         double top_m) {
    EnvironmentProfile e;
    for (int i = 0; i < 2; ++i) {
        e.level_count++;
        e.height_m.append(i == 0 ? 0 : top_m);
        e.temperature_k.append(i == 0 ? t_bottom_k : t_top_k);
        e.specific_humidity.append(i == 0 ? q_bottom : q_top);
        e.pressure_hpa.append(0);
        e.temperature_c.append(0);
        e.dew_point_c.append(0);
        e.relative_humidity_pct.append(0);
    }
    return e;
}

}  // namespace convcast::testing

#pragma once
// The environment profile and the settings the model tests start from.

#include "common/records.h"
#include "common/settings.h"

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

// Settings of a model column of 200 m levels: a cloud of 3 km radius with the ice
// phase on, a 3 K warmer ground and a 2 m/s updraft at the bottom, and the impulse,
// the moisture, the forcing and the band never starting. Each test sets the number
// of levels and the time step.
inline Settings model_column_settings() {
    Settings s;
    s.dz_m = 200;
    s.cloud_radius_m = 3000;
    s.mixing_coefficient = 0.1;
    s.mixing_thickness_km = 6;
    s.hail_density_gcm3 = 0.9;
    s.ice_phase_on = 1;
    s.surface_excess_k = 3;
    s.bottom_updraft_ms = 2;
    s.impulse_time_min = 9999;
    s.moisture_time_min = 9999;
    s.surface_excess_end_min = 9999;
    s.surface_cooling_period_min = 60;
    s.forcing_end_min = -1;
    s.band_end_min = -1;
    s.melt_rate_factor = s.rain_evap_factor = s.hail_evap_factor = 1;
    return s;
}

}  // namespace convcast::testing

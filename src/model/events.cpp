#include <cmath>

#include "model/cloud_model.h"
#include "numerics/numerics.h"

namespace convcast {

void apply_updraft_impulse(ModelColumn& c, const Settings& s) {
    if (c.time_min >= s.impulse_time_min) c.updraft_impulse_count += 1;
    if (c.updraft_impulse_count != 1) return;
    // A sine-squared hump, 0 at level 1 (3.14 for pi leaves 2.5e-6 of the
    // amplitude at the top level), added to the previous-step velocity.
    for (int k = s.impulse_bottom_level; k <= s.impulse_top_level; ++k) {
        const double x = (static_cast<double>(k - 1) * 3.14) / static_cast<double>(s.impulse_top_level - 1);
        c.updraft_prev[k] = numerics::sin(x) * numerics::sin(x) * s.impulse_updraft_ms + c.updraft_prev[k];
        c.updraft[k] = c.updraft_prev[k];
    }
}

void apply_moisture_impulse(ModelColumn& c, const Settings& s) {
    if (c.time_min >= s.moisture_time_min) c.moisture_impulse_count += 1;
    if (c.moisture_impulse_count != 1) return;
    for (int k = s.moisture_bottom_level; k <= s.moisture_top_level; ++k) {
        c.vapour[k] = c.saturation_humidity[k];
        c.vapour_prev[k] = c.saturation_humidity[k];
    }
}

void remove_initial_excess(ModelColumn& c, const Settings& s) {
    if (c.time_min > s.surface_excess_end_min) c.excess_removal_count += 1;
    if (c.excess_removal_count != 1) return;
    for (int k = 1; k <= c.nz; ++k) c.temperature[k] = c.temperature[k] - c.initial_temperature_excess[k];
}

void apply_surface_cooling(ModelColumn& c, const Settings& s) {
    c.surface_cooling_total = s.dt_s / 60 * s.surface_cooling_k / s.surface_cooling_period_min + c.surface_cooling_total;
    c.surface_cooling = c.surface_cooling_total;
    if (s.surface_cooling_on != 0 && c.time_min <= s.surface_cooling_end_min)
        c.temperature[1] = c.env_temperature_k[1] + c.initial_temperature_excess[1] - c.surface_cooling;
}

// Whole tables, as the tables of a column all hold its nz levels: the copies
// reuse their storage.
void save_previous_state(ModelColumn& c) {
    c.updraft_prev = c.updraft;
    c.vapour_prev = c.vapour;
    c.cloud_water_prev = c.cloud_water;
    c.temperature_prev = c.temperature;
    c.rain_prev = c.rain;
    c.hail_prev = c.hail;
}

}  // namespace convcast

/*
 * Builds a new set of tables from the thinned sounding, with the pressures copied unchanged.
 * Temperature and dew point are corrected separately, each with its own switch, surface value and
 * top pressure. That independence can leave a dew point above its temperature, which a second
 * function looks for in the result.
 */
#include "sounding/conditioning.h"

namespace convcast {

namespace {

// Ta(k) = T(k) + (Ts - T(1)) x (P(k) - top) / (P(1) - top) below the top pressure.
void taper(const LevelTable<double>& p, const LevelTable<double>& in, LevelTable<double>& out, int m,
           bool on, double surface_value, double top_hpa) {
    for (int k = 1; k <= m; ++k) {
        // With 1000 hPa at level 1, a top of 900 and a surface value 5 above in[1], level 1 gains
        // 5 and 950 hPa gains 2.5.
        if (on && p[k] > top_hpa)
            out[k] = in[k] + (surface_value - in[1]) * (p[k] - top_hpa) / (p[1] - top_hpa);
        else
            out[k] = in[k];
    }
}

}  // namespace

SoundingTables adjust_low_levels(const SoundingTables& thinned, const Settings& settings) {
    const int m = thinned.level_count;
    SoundingTables adjusted(m);
    for (int k = 1; k <= m; ++k) adjusted.pressure_hpa[k] = thinned.pressure_hpa[k];
    taper(thinned.pressure_hpa, thinned.temperature_c, adjusted.temperature_c, m, settings.t_adjust_on != 0,
          settings.t_surface_c, settings.t_adjust_top_hpa);
    taper(thinned.pressure_hpa, thinned.dew_point_c, adjusted.dew_point_c, m, settings.td_adjust_on != 0,
          settings.td_surface_c, settings.td_adjust_top_hpa);
    return adjusted;
}

int first_dew_point_above_temperature(const SoundingTables& adjusted) {
    for (int k = 1; k <= adjusted.level_count; ++k)
        if (adjusted.dew_point_c[k] > adjusted.temperature_c[k]) return k;
    return 0;
}

}  // namespace convcast

/*
 * Decides which levels of the sounding to keep, records that in its flags and returns a compact
 * table of the kept levels, renumbered from 1 in their old order. All flags are settled before the
 * copy, because the size of the new table is counted from them.
 */
#include <cmath>

#include "sounding/conditioning.h"

namespace convcast {

bool is_standard_level(double p) {
    static constexpr double standard_levels[] = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100};
    for (double level : standard_levels)
        if (level - 0.5 < p && p < level + 0.5) return true;
    return false;
}

SoundingTables thin_sounding(Sounding& s, const Settings& settings) {
    const int n = s.level_count;
    if (settings.thinning_on == 0) {
        for (int i = 1; i <= n; ++i) s.keep[i] = 1;
    } else {
        const double d = settings.thinning_min_dp_hpa;
        const auto& p = s.pressure_hpa;
        // First pass: every flag from the unthinned neighbours.
        for (int i = 1; i <= n; ++i) {
            if (i == 1 || i == n || is_standard_level(p[i]))
                s.keep[i] = 1;
            else
                s.keep[i] = (std::fabs(p[i] - p[i + 1]) < d || std::fabs(p[i] - p[i - 1]) < d) ? 0 : 1;
        }
        // Second pass: recover a dropped level that lies farther than d from
        // every kept level, until a sweep changes nothing.
        bool changed = true;
        // With d = 15 and levels 1000, 990, 980, 970, 960, the first pass keeps only the two ends.
        // The sweep then recovers 980, which is 20 from both, and 970 stays dropped because 980
        // already counts as kept. Flags only change from 0 to 1, so the loop ends.
        while (changed) {
            changed = false;
            for (int i = 1; i <= n; ++i) {
                if (s.keep[i]) continue;
                double nearest = 999999.0;
                for (int j = 1; j <= n; ++j)
                    if (j != i && s.keep[j] && std::fabs(p[i] - p[j]) < nearest) nearest = std::fabs(p[i] - p[j]);
                if (nearest > d) {
                    s.keep[i] = 1;
                    changed = true;
                }
            }
        }
    }
    int m = 0;
    for (int i = 1; i <= n; ++i)
        if (s.keep[i]) ++m;
    SoundingTables thinned(m);
    int k = 0;
    for (int i = 1; i <= n; ++i) {
        if (!s.keep[i]) continue;
        ++k;
        thinned.pressure_hpa[k] = s.pressure_hpa[i];
        thinned.temperature_c[k] = s.temperature_c[i];
        thinned.dew_point_c[k] = s.dew_point_c[i];
    }
    return thinned;
}

}  // namespace convcast

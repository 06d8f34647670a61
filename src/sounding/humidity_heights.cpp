#include <cmath>

#include "common/thermo.h"
#include "numerics/numerics.h"
#include "sounding/conditioning.h"

namespace convcast {

ConditionedSounding derive_humidity_and_heights(const SoundingTables& adjusted) {
    const int n = adjusted.level_count;
    ConditionedSounding c(n);
    for (int k = 1; k <= n; ++k) {
        const double p = adjusted.pressure_hpa[k];
        c.pressure_hpa[k] = p;
        c.temperature_c[k] = adjusted.temperature_c[k];
        c.dew_point_c[k] = adjusted.dew_point_c[k];
        const double e = vapour_pressure(adjusted.dew_point_c[k]);
        c.vapour_pressure_hpa[k] = e;
        // Specific humidity from the vapour pressure, in double precision and
        // in this order: (0.622 e) * 1, then the division. The `* 1` is exact
        // (it changes no bit) and is kept as the formula is written; regrouping
        // it, e.g. 0.622 * (e / (...)), would round differently. The profile
        // builder's humidity_from_vapour_pressure (environment/profile_builder.cpp)
        // looks the same but computes in single precision, with 0.622f and
        // 0.378f: the two are separate bit-exact contracts, not to be merged.
        const double q = 0.622 * e * 1 / (p - 0.378 * e);
        c.specific_humidity[k] = q;
        c.gas_constant[k] = (1 - q) * 287.05 + q * 461.51;
    }
    if (n >= 1) c.height_m[1] = 0;
    auto& t = c.temperature_c;
    // Hypsometric relation for a layer whose temperature is linear in height,
    // with the gas constant of the layer's upper level.
    for (int k = 1; k <= n - 1; ++k) {
        // Avoids 0/0 in an isothermal layer, and x/0 in a layer whose two
        // temperatures differ by less than the rounding of their kelvin values.
        if (t[k + 1] == t[k] || t[k + 1] + 273.15 == t[k] + 273.15) t[k + 1] = t[k] + 0.0001;
        const double a = ((t[k + 1] - t[k]) * c.gas_constant[k + 1]) / 9.8 *
                         numerics::log(c.pressure_hpa[k + 1] / c.pressure_hpa[k]);
        c.height_m[k + 1] = c.height_m[k] - a / numerics::log((t[k + 1] + 273.15) / (t[k] + 273.15));
    }
    c.surface_pressure_hpa = n >= 1 ? c.pressure_hpa[1] : 0;
    return c;
}

}  // namespace convcast

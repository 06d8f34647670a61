/*
 * Advances the temperature and water contents of a column by one time step of its microphysical
 * rates. The order matters: three rates are scaled by their settings first, the droplet radius is
 * taken from the cloud water before it changes, then the state is updated, and the saturation
 * humidity follows from the new temperature. The state changes on levels 2 to nz - 1 only. Two
 * passes gather the levels that need a costly function in c.scratch, evaluate them together and
 * write the results back.
 */
#include <cmath>

#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "numerics/batch.h"
#include "numerics/numerics.h"

namespace convcast {

using namespace microphysics;

CONVCAST_LEVEL_LANES
void apply_process_rates(ModelColumn& c, const Settings& settings) {
    const int nz = c.nz;
    const double dt = settings.dt_s;
    const double melting_factor = settings.melt_rate_factor;
    const double rain_evaporation_factor = settings.rain_evap_factor;
    const double hail_evaporation_factor = settings.hail_evap_factor;
    // Scaled in place, so each set of rates may go through here just once; a second call would
    // apply the factors again.
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 1; k <= nz; ++k) {
        c.hail_melting_rate[k] *= melting_factor;
        c.rain_evaporation_rate[k] *= rain_evaporation_factor;
        c.hail_evaporation_rate[k] *= hail_evaporation_factor;
    }
    // Cloud-droplet radius for the next step's collection rates: 300 droplets
    // per cm³ of unit density (3768 = 4 x 3.14 x 300).
    // The cube roots of the levels with cloud water taken at once.
    LevelScratch& w = c.scratch;
    int m = 0;
    for (int k = 2; k <= nz - 1; ++k) {
        // Just the evaporation is taken off; cloud_water still has its value from before this
        // step's update.
        const double q = c.cloud_water[k] - dt * c.cloud_evaporation_rate[k];
        if (q - q_min > 0) {
            w.level[m] = k;
            // The cube of the radius, in cm³. With a density of 0.001 g/cm³ and q of 0.001 this is
            // 3e-6 / 3768 = 8.0e-10, so the radius is about 9.3e-4 cm.
            w.a[m] = 3 * c.air_density_cgs[k] * q / 3768.0;
            ++m;
        } else {
            c.cloud_droplet_radius[k] = 0;
        }
    }
    numerics::pow_third_n(w.a.data(), w.b.data(), m);
    for (int i = 0; i < m; ++i) c.cloud_droplet_radius[w.level[i]] = w.b[i];
    // The state from the rates, level by level.
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= nz - 1; ++k) {
        const double condensation = c.condensation_rate[k];
        const double cloud_evaporation = c.cloud_evaporation_rate[k];
        const double rain_evaporation = c.rain_evaporation_rate[k];
        const double hail_evaporation = c.hail_evaporation_rate[k];
        const double hail_sublimation = c.hail_sublimation_rate[k];
        const double hail_deposition = c.hail_deposition_rate[k];
        const double rain_freezing = c.rain_freezing_rate[k];
        const double hail_melting = c.hail_melting_rate[k];
        const double riming = c.riming_rate[k];
        const double autoconversion = c.autoconversion_rate[k];
        const double accretion = c.accretion_rate[k];

        // Each rate below leaves one water content and enters another with the opposite sign, so
        // vapour, cloud water, rain and hail keep their sum apart from rounding. A new process
        // needs both entries, and its latent heat here.
        double t = c.temperature[k];
        t += (condensation - cloud_evaporation - hail_evaporation) * (dt * lv_over_cp);
        t -= (dt * lv_over_cp) * rain_evaporation;
        t += dt * ls_over_cp * (hail_deposition - hail_sublimation);
        t += dt * lf_over_cp * ((rain_freezing - hail_melting) + riming);
        c.temperature[k] = t;

        double qv = c.vapour[k];
        qv += ((cloud_evaporation - condensation) + rain_evaporation) * dt;
        qv += ((hail_sublimation + hail_evaporation) - hail_deposition) * dt;
        c.vapour[k] = qv;

        double qc = c.cloud_water[k];
        qc += (condensation - cloud_evaporation) * dt;
        qc -= (autoconversion + accretion) * dt;
        qc -= dt * riming;
        c.cloud_water[k] = qc;

        double qr = c.rain[k];
        qr += ((autoconversion + accretion) - rain_evaporation) * dt;
        qr += (hail_melting - rain_freezing) * dt;
        c.rain[k] = qr;

        c.hail[k] +=
            (((((rain_freezing + hail_deposition) - hail_melting) - hail_sublimation) - hail_evaporation) + riming) * dt;
    }
    // The saturation humidity of the new temperature: the kept value where t
    // and p are those it was kept with, the exponentials of the other levels
    // at once.
    m = 0;
    for (int k = 2; k <= nz - 1; ++k) {
        const double t = c.temperature[k];
        const double p = c.env_pressure_hpa[k];
        if (!c.end_saturation.find(k, {t, p}, c.saturation_humidity[k])) {
            w.level[m] = k;
            w.a[m] = water_saturation_exponent(t, warm_branch.t0);
            ++m;
        }
    }
    numerics::exp_n(w.a.data(), w.b.data(), m);
    for (int i = 0; i < m; ++i) {
        const int k = w.level[i];
        // The key must be the t and p that the exponent was taken with; neither changes between
        // the two loops.
        const double t = c.temperature[k];
        const double p = c.env_pressure_hpa[k];
        const double qs = saturation_of_exponential(w.b[i], p);
        c.saturation_humidity[k] = qs;
        c.end_saturation.keep(k, {t, p}, qs);
    }
    // The one-time transfer of a share of the cloud water to rain.
    if (static_cast<double>(c.step_number) == settings.transfer_step) {
        for (int k = 2; k <= nz - 1; ++k) {
            if (c.level_height_m[k] <= settings.transfer_top_m && c.level_height_m[k] >= settings.transfer_bottom_m) {
                // A fraction of 0.25 moves 0.0005 out of 0.002. The temperature is untouched, so
                // the saturation humidity just found still holds.
                const double d = settings.transfer_fraction * c.cloud_water[k];
                c.cloud_water[k] -= d;
                c.rain[k] += d;
            }
        }
    }
}

}  // namespace convcast

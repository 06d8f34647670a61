#include <cmath>

#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"

namespace convcast {

using namespace microphysics;

void apply_process_rates(ModelColumn& c, const Settings& settings) {
    const int nz = c.nz;
    const double dt = settings.dt_s;
    for (int k = 1; k <= nz; ++k) {
        c.hail_melting_rate[k] *= settings.melt_rate_factor;
        c.rain_evaporation_rate[k] *= settings.rain_evap_factor;
        c.hail_evaporation_rate[k] *= settings.hail_evap_factor;
    }
    // Cloud-droplet radius for the next step's collection rates: 300 droplets
    // per cm³ of unit density (3768 = 4 x 3.14 x 300).
    for (int k = 2; k <= nz - 1; ++k) {
        const double q = c.cloud_water[k] - dt * c.cloud_evaporation_rate[k];
        c.cloud_droplet_radius[k] = q - q_min > 0 ? std::pow(3 * c.air_density_cgs[k] * q / 3768.0, one_third) : 0;
    }
    const double step = static_cast<double>(c.step_number);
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

        double t = c.temperature[k];
        t += (condensation - cloud_evaporation - hail_evaporation) * (dt * lv_over_cp);
        t -= (dt * lv_over_cp) * rain_evaporation;
        t += dt * ls_over_cp * (hail_deposition - hail_sublimation);
        t += dt * lf_over_cp * ((rain_freezing - hail_melting) + riming);
        c.temperature[k] = t;

        c.vapour[k] += ((cloud_evaporation - condensation) + rain_evaporation) * dt;
        c.vapour[k] += ((hail_sublimation + hail_evaporation) - hail_deposition) * dt;

        c.cloud_water[k] += (condensation - cloud_evaporation) * dt;
        c.cloud_water[k] -= (autoconversion + accretion) * dt;
        c.cloud_water[k] -= dt * riming;

        c.rain[k] += ((autoconversion + accretion) - rain_evaporation) * dt;
        c.rain[k] += (hail_melting - rain_freezing) * dt;

        c.hail[k] +=
            (((((rain_freezing + hail_deposition) - hail_melting) - hail_sublimation) - hail_evaporation) + riming) * dt;

        c.saturation_humidity[k] = std::exp(17.27 * (t - 273.15) / (t - 35.86)) * 3.8 / c.env_pressure_hpa[k];

        if (c.level_height_m[k] <= settings.transfer_top_m && step == settings.transfer_step &&
            c.level_height_m[k] >= settings.transfer_bottom_m) {
            const double d = settings.transfer_fraction * c.cloud_water[k];
            c.cloud_water[k] -= d;
            c.rain[k] += d;
        }
    }
}

}  // namespace convcast

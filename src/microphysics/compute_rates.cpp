/*
 * Works out the rates of the microphysical processes for each level from 2 to nz and stores them
 * in the column. Each level's state is gathered into a LevelState, passed to either the warm or
 * the cold branch, and the returned rates are copied to the arrays that apply_process_rates
 * integrates. The state itself is not changed here.
 */
#include <cmath>
#include <limits>

#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "microphysics/process_rates.h"
#include "numerics/numerics.h"

namespace convcast {

using namespace microphysics;

void compute_process_rates(ModelColumn& c, const Settings& settings) {
    const double dt = settings.dt_s;
    const double efficiency = settings.hail_collection_eff;
    const bool ice_phase = settings.ice_phase_on != 0;
    for (int k = 2; k <= c.nz; ++k) {
        const double t = c.temperature[k];
        const double rho = c.air_density_cgs[k];
        // With the ice phase off every level is warm, however cold the air. The limit itself,
        // 273.14, belongs to the cold branch. For warm levels the density power is NaN, the mark
        // on which cold_process_rates would compute it itself.
        const bool warm = !ice_phase || t > 273.14;
        // rho^0.75 of the rain freezing, kept per level: the cold branch only.
        const double density_power =
            warm ? std::numeric_limits<double>::quiet_NaN()
                 : c.freezing_density_power(k, {rho}, [rho] { return numerics::pow(rho, 0.75); });
        // The values are matched to the members of LevelState by position, so their order must
        // follow its declaration; two swapped doubles would still compile.
        const LevelState s{t,
                           c.env_pressure_hpa[k],
                           c.vapour[k],
                           c.cloud_water[k],
                           c.rain[k],
                           c.hail[k],
                           rho,
                           c.vapour_diffusivity[k],
                           c.thermal_conductivity[k],
                           c.rain_number[k],
                           c.rain_mean_radius[k],
                           c.rain_reynolds_number[k],
                           c.rain_fall_speed[k],
                           c.hail_number[k],
                           c.hail_mean_radius[k],
                           c.hail_reynolds_number[k],
                           c.hail_fall_speed[k],
                           c.cloud_droplet_radius[k],
                           c.cloud_droplet_fall_speed[k],
                           c.riming_loss[k],
                           dt,
                           efficiency,
                           density_power};
        // The warm branch is given the column's stored saturation humidity, while the cold one
        // computes its own for each working temperature.
        const ProcessRates r = warm ? warm_process_rates(s, c.saturation_humidity[k]) : cold_process_rates(s);
        // All rates are overwritten at each level, so none survives from an earlier step or the
        // other branch. They are stored without the settings' rate factors, which
        // apply_process_rates multiplies in.
        c.condensation_rate[k] = r.condensation;
        c.cloud_evaporation_rate[k] = r.cloud_evaporation;
        c.rain_evaporation_rate[k] = r.rain_evaporation;
        c.hail_evaporation_rate[k] = r.hail_evaporation;
        c.hail_sublimation_rate[k] = r.hail_sublimation;
        c.hail_deposition_rate[k] = r.hail_deposition;
        c.rain_freezing_rate[k] = r.rain_freezing;
        c.hail_melting_rate[k] = r.hail_melting;
        c.riming_rate[k] = r.riming;
        c.autoconversion_rate[k] = r.autoconversion;
        c.accretion_rate[k] = r.accretion;
    }
}

}  // namespace convcast

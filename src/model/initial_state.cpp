#include <cmath>

#include "common/thermo.h"
#include "model/cloud_model.h"
#include "numerics/numerics.h"

namespace convcast {

namespace {

// Relative humidity (a fraction) from specific humidity, temperature and
// pressure, with the Magnus saturation vapour pressure.
double relative_humidity(double q, double t_k, double p_hpa) {
    const double r = q / 0.622;
    const double e = r * p_hpa / (r * 0.378 + 1);
    // The Magnus form of vapour_pressure() in common/thermo.h, but not the same
    // bits: here 241.9 is the double nearest 241.9, there it is the float
    // 241.9f (241.899993896484375) of the sounding conditioning, and here the
    // °C come from the kelvin value. Both results are bit-exact parts of the
    // output; calling vapour_pressure() here, or the other way round, would
    // change them. Keep the two apart.
    const double e_s = 6.108 * numerics::exp(17.5687 * (t_k - 273.15) / ((t_k - 273.15) + 241.9));
    return e / e_s;
}

}  // namespace

void initialize_model_column(ModelColumn& c, ForecastSummary& summary, const EnvironmentLookup& environment,
                             double surface_pressure_hpa, const Settings& settings) {
    const int nz = c.nz;
    c.rain_intercept = 0.16;
    c.hail_intercept = 0.0003;
    c.updraft_impulse_count = 0;
    c.moisture_impulse_count = 0;
    c.excess_removal_count = 0;
    c.surface_cooling_total = 0;
    // The running values of the summary start afresh; the thunderstorm
    // criterion is set once, at the end of the run.
    summary.max_top_height_km = 0;
    summary.max_thickness_km = 0;
    summary.max_updraft_ms = 0;
    summary.dangerous_hail_bottom_km = 1.0e9;
    summary.dangerous_hail_top_km = 0;
    summary.severe_hail_bottom_km = 1.0e9;
    summary.severe_hail_top_km = 0;
    c.liquid_content_max_gm3 = 0;
    c.hail_content_max_gm3 = 0;

    for (int k = 1; k <= nz; ++k) {
        c.level_height_m[k] = settings.dz_m * (k - 1);
        c.level_height_km[k] = c.level_height_m[k] / 1000;
    }

    for (int k = 1; k <= nz; ++k) {
        c.env_updraft[k] = 0;
        c.updraft[k] = 0;
        c.env_temperature_k[k] = environment.environment_temperature_at(c.level_height_m[k]);
        c.temperature[k] = c.env_temperature_k[k];
        c.env_pressure_hpa[k] = environment.environment_pressure_at(c.level_height_m[k]);
        c.saturation_humidity[k] = saturation_humidity_of(c.temperature[k], c.env_pressure_hpa[k]);
        c.env_saturation_humidity[k] = saturation_humidity_of(c.env_temperature_k[k], c.env_pressure_hpa[k]);
        c.env_humidity[k] = environment.environment_humidity_at(c.level_height_m[k]);
        c.vapour[k] = c.env_humidity[k];
        c.env_virtual_temperature[k] = (1 + 0.608 * c.env_humidity[k]) * c.env_temperature_k[k];
        c.virtual_temperature[k] = (1 + 0.608 * c.vapour[k]) * c.temperature[k];
        c.air_density[k] = c.env_pressure_hpa[k] * 100 / (c.env_virtual_temperature[k] * 287.0);
        c.air_density_cgs[k] = c.air_density[k] * 0.001;

        const double rh_env = relative_humidity(c.env_humidity[k], c.env_temperature_k[k], c.env_pressure_hpa[k]);
        const double rh_cloud = relative_humidity(c.vapour[k], c.temperature[k], c.env_pressure_hpa[k]);
        if (settings.humidity_from_rh != 0) {
            c.vapour[k] = rh_cloud * c.saturation_humidity[k];
            c.env_humidity[k] = rh_env * c.env_saturation_humidity[k];
        }

        // Excess over saturation becomes cloud water.
        double x = c.vapour[k] - c.saturation_humidity[k];
        if (x < 0) x = 0;
        c.cloud_water[k] = x;
        c.vapour[k] = c.vapour[k] - x;

        c.env_cloud_water[k] = 0;
        c.updraft_prev[k] = c.updraft[k];
        c.temperature_prev[k] = c.temperature[k];
        c.vapour_prev[k] = c.vapour[k];
        c.cloud_water_prev[k] = c.cloud_water[k];
        c.env_temperature_c[k] = c.env_temperature_k[k] - 273.15;
        c.riming_loss[k] = settings.riming_loss_fraction;
        c.rain_density[k] = 1.0;

        c.vapour_diffusivity[k] = (c.env_temperature_c[k] * 0.0015 + 0.22) * surface_pressure_hpa / c.env_pressure_hpa[k];
        c.thermal_conductivity[k] = (c.env_temperature_c[k] * 0.017 + 2.38) * 1000;
        const double t = c.temperature[k];
        c.dynamic_viscosity[k] = numerics::pow(t / 296.16, 1.5) * (0.07626132000000001 / (t + 120.0));
        c.kinematic_viscosity[k] = c.dynamic_viscosity[k] / c.air_density_cgs[k];
        c.best_number_factor[k] =
            8.0 / (c.air_density_cgs[k] * 3.14 * (c.kinematic_viscosity[k] * c.kinematic_viscosity[k]));
    }

    // Boundary values that no later step computes.
    c.edge_inflow[1] = 0;
    c.edge_inflow[nz] = 0;
    c.rain_fall_speed[nz] = 0;
    c.hail_fall_speed[nz] = 0;

    c.updraft[1] = settings.bottom_updraft_ms;
    c.updraft_prev[1] = settings.bottom_updraft_ms;
    c.advecting_velocity[2] = 0.25 * c.updraft[1];  // 1-2-1 smoothing of the initial velocities

    c.initial_temperature_excess[1] = settings.surface_excess_k;
    for (int k = 2; k <= nz; ++k) c.initial_temperature_excess[k] = 0;
    c.temperature[1] = c.env_temperature_k[1] + c.initial_temperature_excess[1];
    c.temperature_prev[1] = c.temperature[1];

    c.lateral_mixing = settings.mixing_coefficient;

    c.freezing_level_km = 0;
    for (int k = 1; k <= nz - 1; ++k) {
        if (c.env_temperature_k[k] >= 273.15 && c.env_temperature_k[k + 1] < 273.15) {
            c.freezing_level_km = c.level_height_km[k + 1];
            break;
        }
    }
    c.surface_cooling = 0;
}

}  // namespace convcast

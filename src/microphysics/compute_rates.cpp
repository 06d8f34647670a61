#include <cmath>
#include <limits>

#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "microphysics/process_rates.h"
#include "numerics/batch.h"
#include "numerics/numerics.h"

namespace convcast {

using namespace microphysics;

namespace {

LevelState level_state(const ModelColumn& c, int k, double dt, double efficiency, double density_power) {
    return LevelState{c.temperature[k],
                      c.env_pressure_hpa[k],
                      c.vapour[k],
                      c.cloud_water[k],
                      c.rain[k],
                      c.hail[k],
                      c.air_density_cgs[k],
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
}

}  // namespace

// The rates level by level as warm_process_rates and cold_process_rates give
// them, in three passes so that the exponentials of the saturation tests
// every level makes first are taken for all levels at once: the exponents of
// qsw at t (warm) or t2 (cold), then those of the cold levels' t3 where it
// differs from t2, then the branches.
void compute_process_rates(ModelColumn& c, const Settings& settings) {
    const double dt = settings.dt_s;
    const double efficiency = settings.hail_collection_eff;
    const bool ice_phase = settings.ice_phase_on != 0;
    const int n = c.nz - 1;  // levels 2..nz at i = k - 2
    LevelScratch& w = c.scratch;
    double* exponent = w.a.data();
    double* saturation = w.b.data();  // exp(exponent), then qsw at t or t2
    double* freezing = w.c.data();
    double* t2 = w.d.data();
    double* density_power = w.e.data();
    double* t3 = w.f.data();
    const auto warm_at = [&](int k) { return !ice_phase || c.temperature[k] > 273.14; };
    for (int k = 2; k <= c.nz; ++k) {
        const int i = k - 2;
        const double t = c.temperature[k];
        const double rho = c.air_density_cgs[k];
        if (warm_at(k)) {
            density_power[i] = std::numeric_limits<double>::quiet_NaN();
            exponent[i] = water_saturation_exponent(t, warm_branch.t0);
        } else {
            // rho^0.75 of the rain freezing, kept per level: the cold branch only.
            density_power[i] = c.freezing_density_power(k, {rho}, [rho] { return numerics::pow(rho, 0.75); });
            const LevelState s = level_state(c, k, dt, efficiency, density_power[i]);
            freezing[i] = rain_freezing_rate(s);
            t2[i] = freezing[i] * lf_over_cp * dt + t;
            exponent[i] = water_saturation_exponent(t2[i], cold_branch.t0);
        }
    }
    numerics::exp_n(exponent, saturation, n);
    int m = 0;
    for (int k = 2; k <= c.nz; ++k) {
        const int i = k - 2;
        saturation[i] = saturation_of_exponential(saturation[i], c.env_pressure_hpa[k]);
        if (warm_at(k)) continue;
        t3[i] = riming_temperature(level_state(c, k, dt, efficiency, density_power[i]), t2[i]);
        if (t3[i] != t2[i]) {
            w.level[m] = i;
            exponent[m] = water_saturation_exponent(t3[i], cold_branch.t0);
            ++m;
        }
    }
    double* t3_exponential = w.a.data() + n;
    numerics::exp_n(exponent, t3_exponential, m);
    int next = 0;  // the next of the listed levels
    for (int k = 2; k <= c.nz; ++k) {
        const int i = k - 2;
        const LevelState s = level_state(c, k, dt, efficiency, density_power[i]);
        ProcessRates r;
        if (warm_at(k)) {
            c.saturation_humidity[k] = saturation[i];
            r = warm_process_rates_at(s, saturation[i]);
        } else {
            double qs3 = saturation[i];
            if (next < m && w.level[next] == i) qs3 = saturation_of_exponential(t3_exponential[next++], s.p);
            r = cold_process_rates(s, ColdStart{freezing[i], t2[i], saturation[i], t3[i], qs3});
        }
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

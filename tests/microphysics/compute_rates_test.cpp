// compute_process_rates on a column: which branch each level takes, which
// levels get rates, and that the level's tables reach the rates unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "common/model_column.h"
#include "common/settings.h"
#include "microphysics/microphysics.h"
#include "microphysics/process_rates.h"
#include "rates_test_support.h"

namespace convcast::microphysics::testing {
namespace {

// Builds a five-level column, runs compute_process_rates over it once and checks the tables it
// leaves behind. The expected values come from calling warm_process_rates or cold_process_rates
// directly on a state copied field by field from the same column, so the comparison tests branch
// choice and table wiring rather than the formulas. Every output starts at a stale marker, which
// separates a level that was skipped from one whose rate came out as zero. The inputs are read
// back after the run, so the checks rely on the call leaving them as they were.
constexpr int nz = 5;
constexpr double stale = 7.0;  // a value no rate computes

// Five levels of cloudy air with rain and hail, each level a little different
// so that a table read from the wrong level or in the wrong place shows.
ModelColumn cloudy_column(const double (&temperature)[nz]) {
    ModelColumn c(nz);
    for (int k = 1; k <= nz; ++k) {
        // Levels count from 1 but the array from 0, so level k takes entry k - 1.
        c.temperature[k] = temperature[k - 1];
        c.env_pressure_hpa[k] = 600 - 20 * k;
        c.vapour[k] = 0.0030 + 0.0004 * k;
        // Level 2 holds 6e-4, below the autoconversion threshold 5e-7 / 0.00076 = 6.6e-4; level 3
        // holds 7e-4, above its 6.8e-4, so both outcomes occur in one column.
        c.cloud_water[k] = 4e-4 + 1e-4 * k;
        c.rain[k] = 1e-4 * k;
        c.hail[k] = 2e-5 * k;
        c.air_density_cgs[k] = 0.0008 - 0.00002 * k;
        c.vapour_diffusivity[k] = 0.25 + 0.01 * k;
        c.thermal_conductivity[k] = 2100 + 10 * k;
        c.rain_number[k] = 0.004 + 0.0001 * k;
        c.rain_mean_radius[k] = 0.02 + 0.001 * k;
        c.rain_reynolds_number[k] = 50 + k;
        c.rain_fall_speed[k] = 300 + k;
        c.hail_number[k] = 0.0005 + 0.0001 * k;
        c.hail_mean_radius[k] = 0.15 + 0.01 * k;
        c.hail_reynolds_number[k] = 800 + k;
        c.hail_fall_speed[k] = 900 + k;
        c.cloud_droplet_radius[k] = 0.0008 + 0.0001 * k;
        c.cloud_droplet_fall_speed[k] = 0;
        c.riming_loss[k] = 0.1;
        c.saturation_humidity[k] = stale;
        // All eleven rates are prefilled, so an output the call fails to write keeps 7 and breaks
        // the exact comparison.
        for (LevelTable<double>* rate : {&c.condensation_rate, &c.cloud_evaporation_rate, &c.rain_evaporation_rate,
                                 &c.hail_evaporation_rate, &c.hail_sublimation_rate, &c.hail_deposition_rate,
                                 &c.rain_freezing_rate, &c.hail_melting_rate, &c.riming_rate,
                                 &c.autoconversion_rate, &c.accretion_rate})
            (*rate)[k] = stale;
    }
    return c;
}

Settings rate_settings(int ice_phase_on) {
    Settings s;
    s.ice_phase_on = ice_phase_on;
    s.dt_s = 20;
    s.hail_collection_eff = 0.8;
    return s;
}

// The level's state, taken from the tables by name.
LevelState state_at(const ModelColumn& c, int k, const Settings& s) {
    // Value-initialised, so a field missed below would be zero rather than indeterminate.
    LevelState l{};
    l.t = c.temperature[k];
    l.p = c.env_pressure_hpa[k];
    l.qv = c.vapour[k];
    l.qc = c.cloud_water[k];
    l.qr = c.rain[k];
    l.qh = c.hail[k];
    l.rho = c.air_density_cgs[k];
    l.dv = c.vapour_diffusivity[k];
    l.ka = c.thermal_conductivity[k];
    l.nr = c.rain_number[k];
    l.rr = c.rain_mean_radius[k];
    l.rer = c.rain_reynolds_number[k];
    l.vr = c.rain_fall_speed[k];
    l.nh = c.hail_number[k];
    l.rh = c.hail_mean_radius[k];
    l.reh = c.hail_reynolds_number[k];
    l.vh = c.hail_fall_speed[k];
    l.rc = c.cloud_droplet_radius[k];
    l.vc = c.cloud_droplet_fall_speed[k];
    l.fl = c.riming_loss[k];
    l.dt = s.dt_s;
    l.efficiency = s.hail_collection_eff;
    return l;
}

ProcessRates rates_at(const ModelColumn& c, int k) {
    ProcessRates r;
    r.condensation = c.condensation_rate[k];
    r.cloud_evaporation = c.cloud_evaporation_rate[k];
    r.rain_evaporation = c.rain_evaporation_rate[k];
    r.hail_evaporation = c.hail_evaporation_rate[k];
    r.hail_sublimation = c.hail_sublimation_rate[k];
    r.hail_deposition = c.hail_deposition_rate[k];
    r.rain_freezing = c.rain_freezing_rate[k];
    r.hail_melting = c.hail_melting_rate[k];
    r.riming = c.riming_rate[k];
    r.autoconversion = c.autoconversion_rate[k];
    r.accretion = c.accretion_rate[k];
    return r;
}

// The direct call also hands back the saturation humidity through its second argument. That value
// is checked against the table, then against the separately typed formula with 273.15, so an error
// shared by both calls still shows.
void expect_warm_level(const ModelColumn& c, int k, const Settings& s) {
    SCOPED_TRACE(::testing::Message() << "warm level " << k);
    double saturation = 0;
    expect_rates_equal(rates_at(c, k), warm_process_rates(state_at(c, k, s), saturation));
    EXPECT_EQ(c.saturation_humidity[k], saturation);
    EXPECT_EQ(saturation, ref::qsw(c.temperature[k], c.env_pressure_hpa[k], 273.15));
}

void expect_cold_level(const ModelColumn& c, int k, const Settings& s) {
    SCOPED_TRACE(::testing::Message() << "cold level " << k);
    expect_rates_equal(rates_at(c, k), cold_process_rates(state_at(c, k, s)));
    EXPECT_EQ(c.saturation_humidity[k], stale) << "the cold branch leaves the saturation humidity";
}

TEST(ComputeProcessRates, BranchFollowsTemperatureWithIceOn) {
    // The smallest double above 273.14: levels 2 and 3 straddle the limit by one step, which pins
    // 273.14 itself to the cold branch.
    const double just_above = std::nextafter(273.14, 274.0);
    ModelColumn c = cloudy_column({280, 273.14, just_above, 250, 285});
    const Settings s = rate_settings(1);
    compute_process_rates(c, s);
    // Level 1 is at 280 K with cloud and rain, so only its position can explain the untouched
    // rates.
    for (const auto& r : all_rates) EXPECT_EQ(rates_at(c, 1).*r.member, stale) << "level 1 gets no rates";
    EXPECT_EQ(c.saturation_humidity[1], stale);
    expect_cold_level(c, 2, s);
    expect_warm_level(c, 3, s);
    expect_cold_level(c, 4, s);
    expect_warm_level(c, nz, s);  // the top level gets rates too
    // Guards against the cold comparison passing on two zeros. Level 4 has 4e-4 of rain at 250 K,
    // where the freezing formula exceeds its cap, giving 4e-4 / 20 = 2e-5.
    EXPECT_GT(c.rain_freezing_rate[4], 0.0);
}

TEST(ComputeProcessRates, IceOffIsWarmAtEveryTemperature) {
    // Levels 4 and 5 lie below 238.16 K, where the cold branch would freeze all rain within one
    // step.
    ModelColumn c = cloudy_column({280, 273.14, 260, 238, 230});
    const Settings s = rate_settings(0);
    compute_process_rates(c, s);
    for (int k = 2; k <= nz; ++k) {
        expect_warm_level(c, k, s);
        // Zero rather than stale: the warm branch must write the ice rates too, not skip them.
        EXPECT_EQ(c.rain_freezing_rate[k], 0.0) << k;
        EXPECT_EQ(c.riming_rate[k], 0.0) << k;
        EXPECT_EQ(c.hail_deposition_rate[k], 0.0) << k;
        EXPECT_EQ(c.hail_sublimation_rate[k], 0.0) << k;
    }
}

// A column of the given levels at 2..n + 1 (level 1 a copy of the first).
ModelColumn column_of(const std::vector<LevelState>& levels) {
    const int nz = static_cast<int>(levels.size()) + 1;
    ModelColumn c(nz);
    for (int k = 1; k <= nz; ++k) {
        const LevelState& l = levels[k < 2 ? 0 : k - 2];
        c.temperature[k] = l.t;
        c.env_pressure_hpa[k] = l.p;
        c.vapour[k] = l.qv;
        c.cloud_water[k] = l.qc;
        c.rain[k] = l.qr;
        c.hail[k] = l.qh;
        c.air_density_cgs[k] = l.rho;
        c.vapour_diffusivity[k] = l.dv;
        c.thermal_conductivity[k] = l.ka;
        c.rain_number[k] = l.nr;
        c.rain_mean_radius[k] = l.rr;
        c.rain_reynolds_number[k] = l.rer;
        c.rain_fall_speed[k] = l.vr;
        c.hail_number[k] = l.nh;
        c.hail_mean_radius[k] = l.rh;
        c.hail_reynolds_number[k] = l.reh;
        c.hail_fall_speed[k] = l.vh;
        c.cloud_droplet_radius[k] = l.rc;
        c.cloud_droplet_fall_speed[k] = l.vc;
        c.riming_loss[k] = l.fl;
        c.saturation_humidity[k] = stale;
    }
    return c;
}

// Every path of both branches, and each level again without hail, with a
// trace of hail below the presence threshold, without rain, with such a trace
// of rain and without cloud water, mixed in one column per time step, each level in every position:
// four levels at a time take the common branches in lanes, the others and
// the last n % 4 levels go one by one, and every level must get the rates
// (and the warm levels the saturation humidity) of its branch taken level by
// level, with the ice phase on and off, at the step of the paths' table and
// at a power of two.
TEST(ComputeProcessRates, EveryPathInEveryPositionGivesTheLevelsOwnRates) {
    std::map<double, std::vector<LevelState>> by_step;
    for (const auto& list : {cold_path_levels(), warm_path_levels()}) {
        for (const LevelState& level : list) {
            std::vector<LevelState> variants(6, level);
            variants[1].qh = 0;
            variants[2].qh = 5e-11;
            variants[3].qr = 0;
            variants[4].qr = 5e-11;
            variants[5].qc = 0;
            for (const LevelState& v : variants) by_step[v.dt].push_back(v);
        }
    }
    for (auto& [step, step_levels] : by_step) {
        // The step of the table, and the power of two at or above it, by
        // which the lanes multiply instead of dividing.
        for (const double dt : {step, std::exp2(std::ceil(std::log2(step)))}) {
            std::vector<LevelState> levels = step_levels;
            for (LevelState& s : levels) s.dt = dt;
            if (levels.size() % 4 == 0) levels.push_back(levels.front());  // a level left over for the last
            const int n = static_cast<int>(levels.size());
            for (int ice_phase_on : {1, 0}) {
                Settings settings = rate_settings(ice_phase_on);
                settings.dt_s = dt;
                settings.hail_collection_eff = levels.front().efficiency;
                for (int shift = 0; shift < n; ++shift) {
                    std::vector<LevelState> shifted(levels.begin() + shift, levels.end());
                    shifted.insert(shifted.end(), levels.begin(), levels.begin() + shift);
                    ModelColumn c = column_of(shifted);
                    compute_process_rates(c, settings);
                    for (int i = 0; i < n; ++i) {
                        SCOPED_TRACE(::testing::Message() << "dt " << dt << ", ice " << ice_phase_on << ", level "
                                                          << (shift + i) % n << " at position " << i);
                        const LevelState& s = shifted[i];
                        ASSERT_EQ(s.efficiency, settings.hail_collection_eff);
                        const int k = i + 2;
                        if (ice_phase_on == 0 || s.t > 273.14) {
                            double saturation = 0;
                            expect_rates_equal(rates_at(c, k), warm_process_rates(s, saturation));
                            EXPECT_EQ(c.saturation_humidity[k], saturation);
                        } else {
                            expect_rates_equal(rates_at(c, k), cold_process_rates(s));
                            EXPECT_EQ(c.saturation_humidity[k], stale);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace convcast::microphysics::testing

// Physical properties of the dynamics, checked against what physics requires
// instead of against the program's earlier output: the column's water is
// conserved where no air crosses the side of the cloud, the upwind transport
// carries things the way the air goes, air at rest in a neutral column stays
// at rest through whole steps, and the buoyancy, the adiabatic cooling, the
// flow through the side and the lateral exchange have the signs and sizes
// worked out by hand. Also the properties of air that the initialization
// gives the microphysics, against published values.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/model_column.h"
#include "common/records.h"
#include "common/settings.h"
#include "environment/environment_profile.h"
#include "microphysics/microphysics.h"
#include "microphysics/tolerance.h"
#include "model/cloud_model.h"
#include "model/profile_fixture.h"

namespace convcast {
namespace {

constexpr double dz = 200;       // m
constexpr double dt = 2;         // s
constexpr double radius = 3000;  // m, of the cloud

Settings dynamics_settings(int nz) {
    Settings s;
    s.nz = nz;
    s.dz_m = dz;
    s.dt_s = dt;
    s.cloud_radius_m = radius;
    s.forcing_end_min = -1;  // no forcing at a level
    s.band_end_min = -1;     // nor in a band
    return s;
}

double total_water(const ModelColumn& c, int k) { return c.vapour[k] + c.cloud_water[k] + c.rain[k] + c.hail[k]; }

// The water of the levels that the transport changes, 2..nz-1, each a layer
// dz thick at the level's air density: kg/m².
double column_water(const ModelColumn& c) {
    double sum = 0;
    for (int k = 2; k <= c.nz - 1; ++k) sum += c.air_density[k] * dz * total_water(c, k);
    return sum;
}

// A column of moist, cloudy air with rain and hail at every level, its
// environment drier and cooler, the previous-step copies equal to the state,
// and the air density falling by `ratio` from each level to the next.
ModelColumn cloudy_column(int nz, double ratio) {
    ModelColumn c(nz);
    double rho = 1.15;
    for (int k = 1; k <= nz; ++k) {
        const double z = dz * (k - 1);
        c.level_height_m[k] = z;
        c.air_density[k] = rho;
        c.air_density_cgs[k] = rho * 0.001;
        rho *= ratio;
        c.env_temperature_k[k] = 295 - 0.0065 * z;
        c.env_humidity[k] = 0.008 * std::exp(-z / 2500);
        c.env_virtual_temperature[k] = (1 + 0.608 * c.env_humidity[k]) * c.env_temperature_k[k];
        c.temperature[k] = c.temperature_prev[k] = c.env_temperature_k[k] + 1.5;
        c.vapour[k] = c.vapour_prev[k] = 0.014 * std::exp(-z / 2500);
        c.cloud_water[k] = c.cloud_water_prev[k] = 1e-3 * (1 + 0.3 * std::sin(0.9 * k));
        c.rain[k] = c.rain_prev[k] = 4e-4 * (1 + 0.5 * std::cos(1.3 * k));
        c.hail[k] = c.hail_prev[k] = 2e-4 * (1 + 0.4 * std::sin(2.1 * k + 1));
    }
    return c;
}

// A steady flow through an isothermal atmosphere: the density falls by the
// same factor r from each level to the next and the updraft carries the same
// mass flux M through every level, w = M / rho. The centred differences of
// the continuity then give no flow through the side, and the 1-2-1 smoothed
// updraft still carries a uniform mass flux, M (1/2 + (r + 1/r) / 4). With no
// lateral mixing the water of levels 2..nz-1 can change only by what that
// flux carries through their lowest and highest faces, each from the level
// the air comes from. The flow is prescribed, the same at every step; there
// is no fall speed.
TEST(ColumnWater, ConservedWhereNoAirCrossesTheSide) {
    constexpr int nz = 12;
    const double ratio = 0.98;  // a scale height of about 10 km at levels 200 m apart
    const Settings s = dynamics_settings(nz);
    for (const double mass_flux : {3.3, -2.2}) {  // kg/(m² s): an updraft and a downdraft
        SCOPED_TRACE(mass_flux);
        ModelColumn c = cloudy_column(nz, ratio);
        c.lateral_mixing = 0;
        const double carried = mass_flux * (0.5 + (ratio + 1 / ratio) / 4);
        const bool up = mass_flux > 0;
        for (int step = 1; step <= 6; ++step) {
            SCOPED_TRACE(step);
            const auto prescribe_flow = [&c, mass_flux] {
                for (int k = 1; k <= nz; ++k) c.updraft[k] = c.updraft_prev[k] = mass_flux / c.air_density[k];
            };
            prescribe_flow();
            smooth_advecting_velocity(c);
            const double before = column_water(c);
            const double through_bottom = carried * total_water(c, up ? 1 : 2);
            const double through_top = carried * total_water(c, up ? nz - 1 : nz);

            advect_fields(c, s);
            prescribe_flow();  // the transport of the updraft itself is not what is under test
            fall_out(c, s);
            compute_virtual_temperature(c);
            compute_edge_inflow(c, s);
            select_edge_values(c);
            exchange_scalars(c, s);
            save_previous_state(c);

            for (int k = 2; k <= nz - 1; ++k) EXPECT_LT(std::fabs(c.edge_inflow[k]), 1e-12) << "level " << k;
            EXPECT_TRUE(within_relative(column_water(c), before + dt * (through_bottom - through_top), 1e-13));
        }
    }
}

// Rain and hail falling through air of uniform density at speeds that vary
// with height, none of either yet at level 2 and none falling from the top
// level: nothing reaches the ground, so the water of levels 2..nz-1 stays the
// same, and its centre of mass sinks by the water-weighted mean of the
// distance V dt that each level's water falls in the step.
TEST(ColumnWater, FallOutMovesWaterDownWithoutLosingIt) {
    constexpr int nz = 10;
    const Settings s = dynamics_settings(nz);
    ModelColumn c = cloudy_column(nz, 1.0);
    for (int k = 1; k <= nz; ++k) {
        c.rain_fall_speed[k] = k < nz ? 300 + 60 * k : 0;  // cm/s
        c.hail_fall_speed[k] = k < nz ? 800 + 40 * k : 0;
    }
    for (const int k : {1, 2}) c.rain[k] = c.hail[k] = 0;
    struct Moments {
        double mass, height, fall;  // sums of x, z x and (V dt) x over levels 2..nz-1
    };
    const auto moments = [&](const LevelTable<double>& x, const LevelTable<double>& v) {
        Moments m{0, 0, 0};
        for (int k = 2; k <= nz - 1; ++k) {
            m.mass += x[k];
            m.height += c.level_height_m[k] * x[k];
            m.fall += v[k] / 100 * dt * x[k];
        }
        return m;
    };
    const Moments rain = moments(c.rain, c.rain_fall_speed), hail = moments(c.hail, c.hail_fall_speed);
    fall_out(c, s);
    const Moments rain_after = moments(c.rain, c.rain_fall_speed), hail_after = moments(c.hail, c.hail_fall_speed);
    EXPECT_TRUE(within_relative(rain_after.mass, rain.mass, 1e-14));
    EXPECT_TRUE(within_relative(hail_after.mass, hail.mass, 1e-14));
    EXPECT_TRUE(within_relative(rain_after.height, rain.height - rain.fall, 1e-13));
    EXPECT_TRUE(within_relative(hail_after.height, hail.height - hail.fall, 1e-13));
    for (int k = 1; k <= nz; ++k) {
        EXPECT_GE(c.rain[k], 0) << k;
        EXPECT_GE(c.hail[k], 0) << k;
    }
}

// Every field the same at every level has no gradient to carry: the upwind
// step leaves it as it is, whatever the velocity, its sign or its size.
TEST(UpwindTransport, UniformFieldsStayUniform) {
    constexpr int nz = 9;
    const Settings s = dynamics_settings(nz);
    ModelColumn c(nz);
    const double velocity[nz] = {0, 3.7, -12.5, 40, -0.001, 150, -150, 7, 0};  // m/s; 150 is a Courant number of 1.5
    for (int k = 1; k <= nz; ++k) {
        c.advecting_velocity[k] = velocity[k - 1];
        c.temperature[k] = c.temperature_prev[k] = 287.3;
        c.vapour[k] = c.vapour_prev[k] = 0.0091;
        c.updraft[k] = c.updraft_prev[k] = 4.2;
        c.cloud_water[k] = c.cloud_water_prev[k] = 1.3e-3;
        c.rain[k] = c.rain_prev[k] = 2.1e-4;
        c.hail[k] = c.hail_prev[k] = 7e-5;
    }
    advect_fields(c, s);
    for (int k = 1; k <= nz; ++k) {
        EXPECT_EQ(c.temperature[k], 287.3) << k;
        EXPECT_EQ(c.vapour[k], 0.0091) << k;
        EXPECT_EQ(c.updraft[k], 4.2) << k;
        EXPECT_EQ(c.cloud_water[k], 1.3e-3) << k;
        EXPECT_EQ(c.rain[k], 2.1e-4) << k;
        EXPECT_EQ(c.hail[k], 7e-5) << k;
    }
}

// The upwind step takes a level's new value from the level itself and the
// one the air comes from: with a Courant number c = |a| dt / dz of at most 1
// it is the blend (1 - c) x_k + c x_upstream, so it lies between the two, and
// the level downstream has no say in it.
TEST(UpwindTransport, EachLevelHearsOnlyFromUpstream) {
    constexpr int nz = 14;
    const Settings s = dynamics_settings(nz);
    ModelColumn c(nz);
    std::uint32_t seed = 20240601;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;  // in [0, 1)
    };
    for (int k = 1; k <= nz; ++k) {
        c.advecting_velocity[k] = (next() * 2 - 1) * dz / dt;  // |c| up to 1
        c.rain_prev[k] = 1e-3 * next();
    }
    c.advecting_velocity[5] = dz / dt;   // c = 1: the upstream value itself
    c.advecting_velocity[6] = -dz / dt;
    c.advecting_velocity[7] = 0;
    ModelColumn advected = c;
    advect_fields(advected, s);
    for (int k = 2; k <= nz - 1; ++k) {
        const int upstream = c.advecting_velocity[k] >= 0 ? k - 1 : k + 1;
        const int downstream = c.advecting_velocity[k] >= 0 ? k + 1 : k - 1;
        const double lo = std::min(c.rain_prev[k], c.rain_prev[upstream]);
        const double hi = std::max(c.rain_prev[k], c.rain_prev[upstream]);
        const double slack = 4 * std::numeric_limits<double>::epsilon() * hi;
        EXPECT_GE(advected.rain[k], lo - slack) << "level " << k;
        EXPECT_LE(advected.rain[k], hi + slack) << "level " << k;

        ModelColumn changed = c;
        changed.rain_prev[downstream] += 5e-3;
        advect_fields(changed, s);
        EXPECT_EQ(changed.rain[k], advected.rain[k]) << "level " << k << " depends on level " << downstream;
    }
}

// A blob carried by a steady, uniform updraft or downdraft. The upwind step
// moves each bit of it on by one level with probability c = |a| dt / dz, so
// after n steps its centre of mass has moved by n a dt, as the air has, and
// its variance has grown by n c (1 - c) dz², the scheme's numerical
// diffusion; the amount stays the same while none of it reaches level 2 or
// nz - 1.
TEST(UpwindTransport, ABlobMovesWithTheAir) {
    constexpr int nz = 32, steps = 10;
    const Settings s = dynamics_settings(nz);
    for (const double a : {75.0, -50.0}) {  // m/s: Courant numbers 0.75 and 0.5
        SCOPED_TRACE(a);
        ModelColumn c(nz);
        const double blob[] = {1e-3, 3e-3, 4e-3, 2e-3, 1e-3};
        for (int i = 0; i < 5; ++i) c.cloud_water[14 + i] = c.cloud_water_prev[14 + i] = blob[i];
        for (int k = 1; k <= nz; ++k) {
            c.level_height_m[k] = dz * (k - 1);
            c.advecting_velocity[k] = a;
        }
        const auto moments = [&c] {
            double m0 = 0, m1 = 0, m2 = 0;
            for (int k = 1; k <= nz; ++k) {
                const double z = c.level_height_m[k], x = c.cloud_water[k];
                m0 += x;
                m1 += z * x;
                m2 += z * z * x;
            }
            const double mean = m1 / m0;
            return std::array<double, 3>{m0, mean, m2 / m0 - mean * mean};
        };
        const auto start = moments();
        for (int n = 0; n < steps; ++n) {
            advect_fields(c, s);
            save_previous_state(c);
        }
        const auto end = moments();
        const double courant = std::fabs(a) * dt / dz;
        EXPECT_EQ(c.cloud_water[2], 0);
        EXPECT_EQ(c.cloud_water[nz - 1], 0);
        EXPECT_TRUE(within_relative(end[0], start[0], 1e-14)) << "amount";
        EXPECT_NEAR(end[1] - start[1], steps * a * dt, 1e-9) << "centre of mass, m";
        EXPECT_TRUE(within_relative(end[2] - start[2], steps * courant * (1 - courant) * dz * dz, 1e-9))
            << "variance";
        for (int k = 1; k <= nz; ++k) EXPECT_GE(c.cloud_water[k], 0) << k;
    }
}

using testing::linear_profile;

// The settings of a run with nothing to start convection: no excess
// temperature at the ground, no updraft at the bottom, no impulse of either
// kind, no forcing, no surface cooling, no transfer to rain; the lateral
// mixing, the ice phase and the microphysics as in a real run.
Settings quiet_settings(int nz) {
    Settings s = dynamics_settings(nz);
    s.step_count = 600;  // 20 minutes
    s.mixing_coefficient = 0.1;
    s.mixing_thickness_km = 6;
    s.ice_phase_on = 1;
    s.hail_density_gcm3 = 0.9;
    s.hail_collection_eff = 0.8;
    s.melt_rate_factor = s.rain_evap_factor = s.hail_evap_factor = 1;
    s.surface_excess_k = 0;
    s.surface_excess_end_min = 60;
    s.bottom_updraft_ms = 0;
    s.impulse_time_min = 1e9;
    s.impulse_bottom_level = 1;
    s.impulse_top_level = nz / 2;
    s.impulse_updraft_ms = 3;
    s.moisture_time_min = 1e9;
    s.moisture_bottom_level = 1;
    s.moisture_top_level = 5;
    s.surface_cooling_on = 0;
    s.surface_cooling_period_min = 60;
    s.transfer_step = 0;
    return s;
}

// Air at rest in a neutral column, the cloud the same as its environment and
// below saturation at every level, warm up to 2.2 km and cold from 2.4 km
// up. Nothing may move, warm, cool, moisten or condense through
// whole steps of the model: transport, exchange, buoyancy, both branches of
// the microphysics, boundaries and diagnostics.
TEST(AirAtRest, StaysAtRestInANeutralColumn) {
    constexpr int nz = 21;
    const Settings s = quiet_settings(nz);
    const EnvironmentProfile profile = linear_profile(290, 260, 0.008, 0.0012, 4000);
    const EnvironmentLookup lookup(profile, 1000);
    ModelColumn c(nz);
    ForecastSummary summary;
    int steps = 0;
    double largest_change = 0;
    const auto observe = [&](const ModelColumn& column, const ForecastSummary&) {
        ++steps;
        for (int k = 1; k <= nz; ++k) {
            for (const double change :
                 {column.updraft[k], column.temperature[k] - column.env_temperature_k[k],
                  column.vapour[k] - column.env_humidity[k], column.cloud_water[k], column.rain[k], column.hail[k]})
                largest_change = std::max(largest_change, std::fabs(change));
        }
    };
    EXPECT_FALSE(run_cloud_model(c, summary, lookup, 1000, s, observe).has_value());
    ASSERT_EQ(steps, 600);
    for (int k = 1; k <= nz; ++k) ASSERT_LT(c.env_humidity[k], c.env_saturation_humidity[k]) << "level " << k;
    ASSERT_LT(c.env_temperature_k[14], 273.14);
    ASSERT_GT(c.env_temperature_k[12], 273.15);
    EXPECT_EQ(largest_change, 0);
    EXPECT_EQ(summary.max_updraft_ms, 0);
    EXPECT_EQ(summary.max_top_height_km, 0);
    EXPECT_EQ(summary.thunderstorm_forecast, 0);
}

// A column at rest with the environment at 300 K virtual temperature.
ModelColumn resting_column(int nz) {
    ModelColumn c(nz);
    for (int k = 1; k <= nz; ++k) {
        c.level_height_m[k] = dz * (k - 1);
        c.env_temperature_k[k] = c.temperature[k] = c.temperature_prev[k] = 295;
        c.env_humidity[k] = c.vapour[k] = c.vapour_prev[k] = 0.01;
        c.env_virtual_temperature[k] = c.virtual_temperature[k] = 300;
        c.air_density[k] = 1.1;
    }
    return c;
}

// The acceleration of air at rest: g (Tv - Tv_env) / Tv_env from a virtual
// temperature excess, -g (qc + qr + qh) from the weight of the condensate of
// the previous step. By hand, with g = 9.81 m/s², Tv_env = 300 K and
// dt = 2 s: 1.5 K warmer gains 2 x 9.81 x 1.5 / 300 = 0.0981 m/s, 1.5 K
// colder loses as much, and 3 g/kg of condensate loses 2 x 9.81 x 0.003 =
// 0.05886 m/s.
TEST(AirAtRest, WarmAirRisesColdAndLoadedAirSinks) {
    constexpr int nz = 7;
    const Settings s = dynamics_settings(nz);
    ModelColumn c = resting_column(nz);
    c.lateral_mixing = 0.1;
    c.virtual_temperature[3] = 301.5;
    c.virtual_temperature[4] = 298.5;
    c.cloud_water_prev[5] = 0.002;
    c.rain_prev[5] = 0.0008;
    c.hail_prev[5] = 0.0002;
    select_edge_values(c);
    update_updraft(c, s);
    EXPECT_NEAR(c.updraft[3], 0.0981, 1e-15);
    EXPECT_NEAR(c.updraft[4], -0.0981, 1e-15);
    EXPECT_NEAR(c.updraft[5], -0.05886, 1e-15);
    for (const int k : {2, 6}) EXPECT_EQ(c.updraft[k], 0) << k;
}

// Lifted air cools at the dry adiabatic lapse rate, 9.8 K/km, and sinking air
// warms: at 2 m/s for 2 s by 2 x 2 x 0.0098 = 0.0392 K. By hand.
TEST(Exchange, RisingAirCoolsAndSinkingAirWarms) {
    constexpr int nz = 6;
    const Settings s = dynamics_settings(nz);
    ModelColumn c = resting_column(nz);
    c.lateral_mixing = 0.1;
    c.updraft_prev[3] = 2;
    c.updraft_prev[4] = -2;
    select_edge_values(c);
    exchange_scalars(c, s);
    EXPECT_NEAR(c.temperature[3], 295 - 0.0392, 1e-12);
    EXPECT_NEAR(c.temperature[4], 295 + 0.0392, 1e-12);
    EXPECT_EQ(c.temperature[2], 295);
    EXPECT_EQ(c.vapour[3], 0.01) << "the lapse rate cools, it does not dry";
}

// Continuity in a cylinder of radius R: air enters through the side where
// the mass flux rho w grows with height and leaves where it shrinks,
// u = -(R / 2) (1 / rho) d(rho w)/dz, negative inward. By hand, R / 2 = 1500 m:
//   - uniform air, w growing by 1 m/s every 200 m: u = -1500 x 0.005 = -7.5 m/s;
//   - uniform air, w shrinking by 1 m/s every 200 m: u = +7.5 m/s;
//   - w = 4 m/s in air thinning by 0.01 kg/m³ every 200 m, at 1.13 kg/m³:
//     u = 1500 x 4 x 0.01 / 200 / 1.13 = 0.26548672566 m/s.
TEST(Exchange, AirEntersWhereTheMassFluxGrowsWithHeight) {
    constexpr int nz = 7;
    const Settings s = dynamics_settings(nz);
    const struct {
        const char* name;
        double w0, dw, rho0, drho;  // per level
        double expected_u;          // at level 4
    } cases[] = {
        {"accelerating updraft", 1, 1, 1.1, 0, -7.5},
        {"decelerating updraft", 8, -1, 1.1, 0, 7.5},
        {"steady updraft in thinning air", 4, 0, 1.16, -0.01, 1500 * 4 * 0.01 / 200 / 1.13},
    };
    for (const auto& tc : cases) {
        ModelColumn c(nz);
        for (int k = 1; k <= nz; ++k) {
            c.updraft[k] = tc.w0 + tc.dw * (k - 1);
            c.air_density[k] = tc.rho0 + tc.drho * (k - 1);
        }
        compute_edge_inflow(c, s);
        EXPECT_NEAR(c.edge_inflow[4], tc.expected_u, 1e-12) << tc.name;
    }
}

// Through the side the cloud is drawn towards its environment: inflowing air
// (u < 0) brings the environment's values at the rate 2 |u| / R, outflowing
// air leaves with the cloud's own and changes nothing, and turbulent mixing
// draws at 2 alpha |w| / R. By hand, with R = 3000 m and dt = 2 s: an inflow
// of 0.6 m/s takes 2 x 0.6 x 2 / 3000 = 0.0008 of the difference in a step,
// mixing of alpha = 0.2 at |w| = 1.5 m/s takes 2 x 0.2 x 1.5 x 2 / 3000 =
// 0.0004 of it.
TEST(Exchange, TheSideDrawsTheCloudTowardsTheEnvironment) {
    constexpr int nz = 6;
    const Settings s = dynamics_settings(nz);
    ModelColumn c = resting_column(nz);
    for (int k = 1; k <= nz; ++k) {
        c.temperature[k] = 297;  // 2 K warmer than the environment
        c.vapour[k] = 0.012;     // 2 g/kg moister
        c.cloud_water[k] = 0.001;
    }
    c.lateral_mixing = 0.2;
    c.edge_inflow[2] = -0.6;  // inflow, at rest
    c.edge_inflow[3] = 0.6;   // outflow, at rest
    c.updraft[4] = 1.5;       // mixing only; no previous updraft, so no adiabatic cooling
    select_edge_values(c);
    exchange_scalars(c, s);
    const struct {
        int level;
        double fraction;
    } cases[] = {{2, 0.0008}, {3, 0}, {4, 0.0004}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.level);
        EXPECT_NEAR(c.temperature[tc.level], 297 - tc.fraction * 2, 1e-12);
        EXPECT_NEAR(c.vapour[tc.level], 0.012 - tc.fraction * 0.002, 1e-17);
        EXPECT_NEAR(c.cloud_water[tc.level], 0.001 - tc.fraction * 0.001, 1e-17);
    }
}

// A column initialized from an environment from 30 °C at the ground to
// -40 °C at 10 km, and 1000 hPa at the ground.
struct AirColumn {
    AirColumn() : profile(linear_profile(303.15, 233.15, 0.012, 0.0002, 10000)), lookup(profile, 1000), column(51) {
        Settings s = dynamics_settings(51);
        s.riming_loss_fraction = 0;
        initialize_model_column(column, summary, lookup, 1000, s);
    }
    EnvironmentProfile profile;
    EnvironmentLookup lookup;
    ModelColumn column;
    ForecastSummary summary;
};

// The properties of air the initialization gives the microphysics, against
// published values at the level's temperature and pressure:
//   - the density of moist air, p / (Rd Tv) with Rd = 287.05 J/(kg K), to 0.1 %;
//   - the dynamic viscosity, Sutherland's law with 1.716e-5 Pa s at 273.15 K
//     and S = 110.4 K, to 1 %;
//   - the diffusivity of water vapour in air, 0.211 (T / 273.15)^1.94
//     (1013.25 / p) cm²/s (Pruppacher and Klett), to 4 %;
//   - the Best number of a raindrop of the level's mean-mass radius,
//     32 g rho_w rho_a r³ / (3 mu²) with g = 980.665 cm/s², to 0.1 %.
TEST(AirProperties, AsPublishedFromWarmToColdAir) {
    AirColumn air;
    ModelColumn& c = air.column;
    for (int k = 1; k <= c.nz - 1; ++k) c.rain[k] = 1e-3;
    update_spectra(c, /*with_best_numbers=*/true, dynamics_settings(c.nz));
    for (int k = 1; k <= c.nz - 1; k += 5) {
        SCOPED_TRACE(::testing::Message() << "level " << k << ", " << c.env_temperature_c[k] << " °C");
        const double t = c.env_temperature_k[k], p = c.env_pressure_hpa[k];
        EXPECT_TRUE(within_relative(c.air_density[k], p * 100 / (287.05 * c.env_virtual_temperature[k]), 1e-3));
        const double sutherland = 1.716e-4 * std::pow(t / 273.15, 1.5) * (273.15 + 110.4) / (t + 110.4);  // g/(cm s)
        EXPECT_TRUE(within_relative(c.dynamic_viscosity[k], sutherland, 0.01));
        EXPECT_TRUE(within_relative(c.vapour_diffusivity[k], 0.211 * std::pow(t / 273.15, 1.94) * (1013.25 / p), 0.04));
        const double r = c.rain_mean_radius[k], mu = c.dynamic_viscosity[k];
        const double best = 32 * 980.665 * 1.0 * c.air_density_cgs[k] * (r * r * r) / (3 * mu * mu);
        EXPECT_TRUE(within_relative(c.rain_best_number[k], best, 1e-3));
    }
}

// The thermal conductivity of air, (5.69 + 0.017 T) x 1e-5 cal/(cm s K) for T
// in °C (Pruppacher and Klett), is (2382 + 7.12 T) erg/(cm s K). The program
// takes (2.38 + 0.017 T) x 1000: the intercept converted from calories, the
// slope not, so the conductivity is 19 % low at -40 °C and 11 % high at
// 30 °C. (It enters only the heat-conduction term of the diffusional growth,
// which is itself 1e8 too small; see the formulas' tests.) The model keeps its
// value, as its reports are a contract; the test stays disabled until a
// revision of the model that is allowed to change its results.
TEST(AirProperties, DISABLED_ThermalConductivityAsPublished) {
    const AirColumn air;
    const ModelColumn& c = air.column;
    for (int k = 1; k <= c.nz; k += 5) {
        const double t_c = c.env_temperature_c[k];
        EXPECT_TRUE(within_relative(c.thermal_conductivity[k], (5.69 + 0.017 * t_c) * 1e-5 * 4.1868e7, 0.01))
            << "level " << k << ", " << t_c << " °C";
    }
}

}  // namespace
}  // namespace convcast

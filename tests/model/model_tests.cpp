/*
 * Checks the cloud model's column stage by stage: the initial state, timed events, vertical
 * transport, exchange with the environment, and finally the whole time loop. The initial-state
 * tests build a column from a linear sounding, while most of the others fill one by hand, so that
 * a single routine can be called on known values. The routines read the fields ending in _prev as
 * the state of the previous step and write the current ones, which is why the hand-made column
 * sets both. Most expectations repeat the model's arithmetic with its grouping and compare
 * exactly, so rearranging a formula on either side can make a test fail.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/thermo.h"
#include "microphysics/tolerance.h"
#include "model/cloud_model.h"
#include "model/profile_fixture.h"

namespace convcast {
namespace {

using testing::linear_profile;

// A column of `nz` levels, steps of 2 s.
Settings small_settings(int nz = 5) {
    // The 2 s step reappears as a bare factor 2 in the expected values below, so changing it here
    // means changing them all.
    Settings s = testing::model_column_settings();
    s.nz = nz;
    s.dt_s = 2;
    return s;
}

// Holds everything one initialization needs and runs it in the constructor. Members are
// initialized in the order of their declaration, so profile must stay declared before lookup,
// which is built from the member and not from the argument.
struct Initialized {
    explicit Initialized(const EnvironmentProfile& e, const Settings& s)
        : settings(s), profile(e), lookup(profile, 1000), column(s.nz) {
        initialize_model_column(column, summary, lookup, 1000, settings);
    }
    Settings settings;
    EnvironmentProfile profile;
    EnvironmentLookup lookup;
    ModelColumn column;
    ForecastSummary summary;
};

TEST(InitialState, EnvironmentOnTheGridWithTheWarmBubbleAtTheGround) {
    // The sounding falls from 300 K to 292 K and from 0.012 to 0.008 over 800 m. Five levels 200 m
    // apart therefore differ by 2 K each.
    const Initialized m(linear_profile(300, 292, 0.012, 0.008, 800), small_settings());
    const ModelColumn& c = m.column;
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(c.level_height_m[k], 200.0 * (k - 1));
        EXPECT_EQ(c.env_temperature_k[k], 300 - 2.0 * (k - 1));
        EXPECT_EQ(c.air_density_cgs[k], c.air_density[k] * 0.001);
        EXPECT_EQ(c.rain_density[k], 1.0);
        EXPECT_EQ(c.env_saturation_humidity[k], saturation_humidity_of(c.env_temperature_k[k], c.env_pressure_hpa[k]));
        EXPECT_EQ(c.best_number_factor[k],
                  8.0 / (c.air_density_cgs[k] * 3.14 * (c.kinematic_viscosity[k] * c.kinematic_viscosity[k])));
    }
    EXPECT_EQ(c.env_pressure_hpa[1], 1000);
    // The bubble is 3 K warmer than the 300 K environment, and the previous-step field must carry
    // it too, since the first step starts from there.
    EXPECT_EQ(c.temperature[1], 303);
    EXPECT_EQ(c.temperature_prev[1], 303);
    EXPECT_EQ(c.updraft[1], 2);
    // The smoothing weights are 0.25, 0.5 and 0.25, so the updraft of 2 at level 1 alone
    // contributes 0.25 * 2 = 0.5 to level 2 and nothing to level 3.
    EXPECT_EQ(c.advecting_velocity[2], 0.5);
    EXPECT_EQ(c.advecting_velocity[3], 0);
    // Level 1's saturation humidity and virtual temperature come from the unperturbed temperature.
    EXPECT_EQ(c.saturation_humidity[1], saturation_humidity_of(300, 1000));
    EXPECT_EQ(m.summary.dangerous_hail_bottom_km, 1.0e9);
    EXPECT_EQ(c.lateral_mixing, 0.1);
    EXPECT_EQ(c.freezing_level_km, 0);  // warm everywhere
}

// The ground level, where the environment is given rather than interpolated
// (300 K, 0.012 kg/kg, 1000 hPa), against values computed with mpmath from
// the expressions of initial_state.cpp and thermo.h (independent_values.py).
TEST(InitialState, GroundLevelWorkedOutIndependently) {
    const Initialized m(linear_profile(300, 292, 0.012, 0.008, 800), small_settings());
    const ModelColumn& c = m.column;
    // The virtual temperature can be followed by hand: 300 * (1 + 0.608 * 0.012) = 302.1888.
    const struct {
        const char* name;
        double actual, expected;
        int ulps;
    } cases[] = {
        {"saturation humidity", c.saturation_humidity[1], 0.021988236730480434, 4},
        {"environment saturation humidity", c.env_saturation_humidity[1], 0.021988236730480434, 4},
        {"virtual temperature", c.env_virtual_temperature[1], 302.1888, 4},
        {"air density", c.air_density[1], 1.153027695762149, 4},
        {"dynamic viscosity", c.dynamic_viscosity[1], 0.00018511742805145149, 4},
        {"kinematic viscosity", c.kinematic_viscosity[1], 0.1605489865784093, 4},
        {"Best number factor", c.best_number_factor[1], 85724.59907453835, 8},
        {"vapour diffusivity", c.vapour_diffusivity[1], 0.26027500000000003, 4},
        {"thermal conductivity", c.thermal_conductivity[1], 2836.4500000000003, 4},
    };
    for (const auto& tc : cases) EXPECT_TRUE(within_ulps(tc.actual, tc.expected, tc.ulps)) << tc.name;

    // With the humidity taken from the relative humidity: the sounding's
    // relative humidity (Magnus) times the model's saturation humidity.
    Settings s = small_settings();
    s.humidity_from_rh = 1;
    const Initialized rh(linear_profile(300, 292, 0.012, 0.008, 800), s);
    // The result is 0.01192 and not the sounding's 0.012, because the relative humidity is formed
    // with one saturation formula and turned back with another.
    EXPECT_TRUE(within_ulps(rh.column.env_humidity[1], 0.011918933910529306, 8));
    EXPECT_TRUE(within_ulps(rh.column.vapour[1], 0.011918933910529306, 8));
}

TEST(InitialState, SupersaturationBecomesCloudWater) {
    const Initialized m(linear_profile(290, 282, 0.05, 0.001, 800), small_settings());
    const ModelColumn& c = m.column;
    // At the ground 0.05 exceeds saturation at 290 K. The vapour is cut to the saturation value
    // and the excess becomes cloud water, so the two still add up to the environment's humidity.
    // At the top 0.001 is below saturation and stays vapour.
    EXPECT_GT(c.cloud_water[1], 0);
    EXPECT_EQ(c.vapour[1], c.saturation_humidity[1]);
    EXPECT_EQ(c.cloud_water[1] + c.vapour[1], c.env_humidity[1]);
    EXPECT_EQ(c.cloud_water_prev[1], c.cloud_water[1]);
    EXPECT_EQ(c.cloud_water[5], 0);
    EXPECT_EQ(c.vapour[5], c.env_humidity[5]);
}

TEST(InitialState, HumidityFromRelativeHumidity) {
    Settings s = small_settings();
    // The value 3 selects the relative humidity just as 1 does in the test above.
    s.humidity_from_rh = 3;
    const Initialized m(linear_profile(300, 292, 0.012, 0.008, 800), s);
    const ModelColumn& c = m.column;
    // Starts at level 2 because the ground values are given and not interpolated; the ground is
    // covered by the independent values above.
    for (int k = 2; k <= 5; ++k) {
        const double q = 0.012 - 0.004 * (k - 1) / 4.0;
        const double t = c.env_temperature_k[k], p = c.env_pressure_hpa[k];
        // With r = q / 0.622, the vapour pressure is r p / (1 + 0.378 r). Dividing it by the
        // Magnus saturation pressure gives the relative humidity.
        const double r = q / 0.622;
        const double rh = r * p / (r * 0.378 + 1) / (6.108 * std::exp(17.5687 * (t - 273.15) / ((t - 273.15) + 241.9)));
        EXPECT_NEAR(c.env_humidity[k], rh * c.env_saturation_humidity[k], 1e-15);
        // If the model ignored the setting, the humidity would be the interpolated q, for example
        // 0.010 at level 3.
        EXPECT_NE(c.env_humidity[k], q);
    }
}

TEST(InitialState, FreezingLevelIsTheLowestWarmToColdCrossing) {
    struct Case {
        double bottom, top;
        double expected_km;
    };
    // 5 levels 200 m apart over 800 m: temperatures fall by (bottom - top) / 4 per level.
    const Case cases[] = {{275.15, 271.15, 0.6}, {274.15, 273.15, 0}, {273.15, 269.15, 0.2}, {270, 260, 0}};
    // In the first case the levels are 275.15, 274.15, 273.15, 272.15 and 271.15 K. Exactly 273.15
    // still counts as warm, so the height is that of level 4, 0.6 km. The second column never gets
    // colder than 273.15 and the fourth is cold from the ground up; neither has a crossing, so
    // both give 0.
    for (const Case& c : cases) {
        const Initialized m(linear_profile(c.bottom, c.top, 0.004, 0.003, 800), small_settings());
        EXPECT_DOUBLE_EQ(m.column.freezing_level_km, c.expected_km) << c.bottom;
    }
}

// A column where the dynamics can be checked by hand.
ModelColumn hand_column(int nz = 5) {
    ModelColumn c(nz);
    for (int k = 1; k <= nz; ++k) {
        c.level_height_m[k] = 200.0 * (k - 1);
        c.level_height_km[k] = c.level_height_m[k] / 1000;
        c.env_temperature_k[k] = 290 - k;
        c.env_humidity[k] = 0.01;
        c.env_virtual_temperature[k] = (1 + 0.608 * 0.01) * c.env_temperature_k[k];
        c.virtual_temperature[k] = c.env_virtual_temperature[k];
        c.air_density[k] = 1.2 - 0.02 * k;
        c.air_density_cgs[k] = c.air_density[k] * 0.001;
        c.temperature[k] = c.temperature_prev[k] = c.env_temperature_k[k];
        c.vapour[k] = c.vapour_prev[k] = 0.01;
    }
    return c;
}

TEST(Events, UpdraftImpulseOnceAtTheFirstStepReachingItsTime) {
    Settings s = small_settings();
    s.impulse_time_min = 0;
    s.impulse_bottom_level = 1;
    s.impulse_top_level = 5;
    s.impulse_updraft_ms = 4;
    ModelColumn c = hand_column();
    c.updraft_prev[3] = 1;
    c.time_min = 0;
    apply_updraft_impulse(c, s);
    // The impulse follows sin² between the bottom and top levels. Level 3 is halfway, at (3 - 1) *
    // 3.14 / (5 - 1) = 1.57, so it gets almost the full 4 on top of the 1 it had.
    const double x3 = (2 * 3.14) / 4;
    EXPECT_EQ(c.updraft_prev[3], std::sin(x3) * std::sin(x3) * 4 + 1);
    EXPECT_EQ(c.updraft[3], c.updraft_prev[3]);
    EXPECT_EQ(c.updraft_prev[1], 0);
    EXPECT_NEAR(c.updraft_prev[5], 4 * 2.5e-6, 1e-6);  // 3.14 for pi leaves a trace at the top level
    const double before = c.updraft_prev[3];
    // The second call adds no motion but still counts: the counter is what makes the impulse act
    // once.
    apply_updraft_impulse(c, s);
    EXPECT_EQ(c.updraft_prev[3], before);
    EXPECT_EQ(c.updraft_impulse_count, 2);

    // A top below the bottom gives nothing, but the counter still advances.
    s.impulse_bottom_level = 4;
    s.impulse_top_level = 3;
    ModelColumn d = hand_column();
    apply_updraft_impulse(d, s);
    EXPECT_EQ(d.updraft_impulse_count, 1);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(d.updraft_prev[k], 0);
}

TEST(Events, MoistureImpulseExcessRemovalAndCooling) {
    Settings s = small_settings();
    s.moisture_time_min = 1;
    s.moisture_bottom_level = 2;
    s.moisture_top_level = 3;
    ModelColumn c = hand_column();
    for (int k = 1; k <= 5; ++k) c.saturation_humidity[k] = 0.02 + k * 0.001;
    c.time_min = 0.5;
    apply_moisture_impulse(c, s);
    // Half a minute before the set time nothing may change. From that time on, vapour in levels 2
    // to 3 is raised to saturation in both the current and the previous field.
    EXPECT_EQ(c.vapour[2], 0.01);
    c.time_min = 1;
    apply_moisture_impulse(c, s);
    EXPECT_EQ(c.vapour[2], 0.022);
    EXPECT_EQ(c.vapour_prev[3], 0.023);
    EXPECT_EQ(c.vapour[4], 0.01);
    // The air is brought exactly to saturation, so no cloud water results.
    EXPECT_EQ(c.cloud_water[2], 0);

    // The excess is removed at the first step whose time exceeds the end, not at it.
    s.surface_excess_end_min = 10;
    c.initial_temperature_excess[1] = 3;
    c.temperature[1] = 292;
    c.time_min = 10;
    remove_initial_excess(c, s);
    EXPECT_EQ(c.temperature[1], 292);
    c.time_min = 10.1;
    remove_initial_excess(c, s);
    EXPECT_EQ(c.temperature[1], 289);
    // The first removal took 292 down to 289. A repeated call must not take off the 3 K again.
    remove_initial_excess(c, s);
    EXPECT_EQ(c.temperature[1], 289);

    // Cooling accrues every step; with it on, level 1 is reset until the end time.
    s.surface_cooling_on = 1;
    s.surface_cooling_end_min = 5;
    s.surface_cooling_k = 1.5;
    s.surface_cooling_period_min = 30;
    ModelColumn d = hand_column();
    d.initial_temperature_excess[1] = 3;
    d.time_min = 5;
    apply_surface_cooling(d, s);
    // A step of 2 s is 2 / 60 min, and the rate is 1.5 K per 30 min, so each step adds about
    // 0.0017 K.
    const double cooling = 2.0 / 60 * 1.5 / 30;
    EXPECT_EQ(d.surface_cooling, cooling);
    // Level 1 is reset to the environment's 289 K plus the excess of 3 K less the cooling so far.
    // Time 5 equals the end time and still counts as within it.
    EXPECT_EQ(d.temperature[1], 289 + 3 - cooling);
    d.time_min = 5.1;
    // An impossible temperature, to show that level 1 is no longer written once the end time has
    // passed, although the total keeps growing.
    d.temperature[1] = 1;
    apply_surface_cooling(d, s);
    EXPECT_EQ(d.surface_cooling_total, cooling + cooling);
    EXPECT_EQ(d.temperature[1], 1);
}

TEST(Transport, UpwindAdvectionFromThePreviousStep) {
    Settings s = small_settings();
    ModelColumn c = hand_column();
    for (int k = 1; k <= 5; ++k) c.rain_prev[k] = 0.001 * k;
    c.advecting_velocity[2] = 0;    // no motion: the previous value
    c.advecting_velocity[3] = 5;    // upward: the difference from below
    c.advecting_velocity[4] = -5;   // downward: the difference from above
    c.rain[1] = c.rain[5] = 7;      // levels 1 and nz are never written
    advect_fields(c, s);
    EXPECT_EQ(c.rain[2], 0.002);
    // The difference is taken on the side the air comes from. Here rain falls by 2 * 5 * 0.001 /
    // 200 = 5e-5 to 0.00295; at level 4 the downward motion brings 0.00405.
    EXPECT_EQ(c.rain[3], 0.003 - 2 * 5.0 * ((0.003 - 0.002) / 200));
    EXPECT_EQ(c.rain[4], 0.004 - 2 * -5.0 * ((0.005 - 0.004) / 200));
    EXPECT_EQ(c.rain[1], 7);
    EXPECT_EQ(c.rain[5], 7);
}

TEST(Transport, FallOut) {
    // No fall speed at k and k + 1: unchanged, whatever the densities.
    double x = 0.002;
    fall_out_level(200, 2, x, 0.005, 0, 0, 0.0011, 0.0009);
    EXPECT_EQ(x, 0.002);
    // Rain only above, falling: rain arrives at k.
    x = 0;
    fall_out_level(200, 2, x, 0.001, 0, 500, 0.0011, 0.0011);
    const double mean = 0.0005, v = 250;
    // Both terms are 250 * 0.001 / 200 / 100 = 1.25e-5, so 5e-5 arrives in 2 s. The first term is
    // 0 because the densities are equal. The division by 100 is needed as fall speeds are in cm/s
    // and the level spacing in metres.
    EXPECT_EQ(x, 0 + 2 * (0.0 + (500 - 0) * mean / 200 / 100 + v * (0.001 - 0) / 200 / 100));
    EXPECT_GT(x, 0);

    Settings s = small_settings();
    ModelColumn c = hand_column();
    for (int k = 1; k <= 5; ++k) {
        c.rain[k] = 0.001;
        c.rain_fall_speed[k] = 400;
    }
    // With no fall speed at the top, nothing arrives at level 4 to make up for what leaves it.
    c.rain_fall_speed[5] = 0;
    fall_out(c, s);
    EXPECT_EQ(c.rain[5], 0.001);  // the top level neither loses nor gains
    EXPECT_EQ(c.rain[1], 0.001);  // level 1 is left to the lower boundary rule
    EXPECT_LT(c.rain[4], 0.001);  // it loses to the level below, with no fall from above
}

TEST(Transport, SmoothingAndTinyColumns) {
    ModelColumn c = hand_column();
    for (int k = 1; k <= 5; ++k) c.updraft[k] = k * k;
    smooth_advecting_velocity(c);
    // With updrafts 4, 9 and 16 around level 3 this is 1 + 4.5 + 4 = 9.5. Levels 1 and nz have no
    // neighbour on one side and stay 0.
    EXPECT_EQ(c.advecting_velocity[3], 0.25 * 4 + 0.5 * 9 + 0.25 * 16);
    EXPECT_EQ(c.advecting_velocity[1], 0);
    EXPECT_EQ(c.advecting_velocity[5], 0);

    // Two levels leave no interior level between 1 and nz, so all three routines must do nothing.
    ModelColumn two = hand_column(2);
    const ModelColumn before = two;
    Settings s = small_settings(2);
    advect_fields(two, s);
    fall_out(two, s);
    smooth_advecting_velocity(two);
    EXPECT_EQ(two.temperature.values(), before.temperature.values());
    EXPECT_EQ(two.advecting_velocity.values(), before.advecting_velocity.values());
}

TEST(Exchange, MixingCoefficientFollowsThePreviousThickness) {
    Settings s = small_settings();
    ModelColumn c = hand_column();
    c.cloud_thickness_km = 6;
    update_mixing_coefficient(c, s);
    // Twice 3000 m is 6 km, so a cloud 6 km thick is just where the reduction starts. At 8 km the
    // coefficient falls to 0.1 * 6 / 8 = 0.075.
    EXPECT_EQ(c.lateral_mixing, 0.1);
    c.cloud_thickness_km = 8;
    update_mixing_coefficient(c, s);
    EXPECT_EQ(c.lateral_mixing, 0.1 * 2.0 * 3000 / 1000.0 / 8);
}

TEST(Exchange, EdgeValuesAndTheUpdate) {
    Settings s = small_settings();
    ModelColumn c = hand_column();
    c.updraft[2] = -3;
    c.edge_inflow[2] = -0.1;  // inflow takes the environment
    c.edge_inflow[3] = 0;     // none takes the cloud's own
    c.temperature[3] = 295;
    select_edge_values(c);
    EXPECT_EQ(c.abs_updraft[2], 3);
    EXPECT_EQ(c.edge_temperature[2], c.env_temperature_k[2]);
    EXPECT_EQ(c.edge_temperature[3], 295);

    double x = 10;
    exchange_update(2, x, 4, -0.5, 0.1, 3000, 6, 6, 0.01, 0.02);
    // The mixing term is -4 * 0.000267 and the inflow term 4 * -0.000333; with the two added rates
    // of 0.01 and 0.02 the sum is 0.0276 per second, so x becomes 10.0552 after 2 s.
    EXPECT_EQ(x, ((6 - 10.0) * (0.1 / 3000 * 2.0 * 4) + (10 - 6.0) * (2.0 / 3000 * -0.5) + 0.01 + 0.02) * 2 + 10);

    // Still air with no inflow: only the adiabatic cooling of the previous updraft acts.
    ModelColumn d = hand_column();
    d.updraft_prev[3] = 1.5;
    d.cloud_water[3] = 0.001;
    d.lateral_mixing = 0.1;
    select_edge_values(d);
    exchange_scalars(d, s);
    // The cooling is 1.5 * 0.0098 = 0.0147 K per second, or 0.0294 K in the step. It uses the
    // previous updraft; the current one is 0 here.
    EXPECT_EQ(d.temperature[3], (0 + 0 + -(1.5 * 0.0098) + 0) * 2 + d.env_temperature_k[3]);
    EXPECT_EQ(d.vapour[3], 0.01);
    EXPECT_EQ(d.cloud_water[3], 0.001);
}

TEST(Exchange, BuoyancyWeightAndForcings) {
    Settings s = small_settings();
    ModelColumn c = hand_column();
    c.lateral_mixing = 0.1;
    c.virtual_temperature[3] = c.env_virtual_temperature[3] + 1;  // a warm bubble
    // Water is put only into the previous-step fields, since the weight is taken from them: 0.003
    // * 9.81 * 2 gives a downward change of about 0.059 at level 4.
    c.cloud_water_prev[4] = 0.002;
    c.rain_prev[4] = 0.001;
    select_edge_values(c);
    update_updraft(c, s);
    // One kelvin of excess virtual temperature over about 288.7 K gives roughly 0.068 after 2 s.
    EXPECT_EQ(c.updraft[3], (1.0 * 9.81 / c.env_virtual_temperature[3]) * 2);
    EXPECT_EQ(c.updraft[4], -((0.002 + 0.001 + 0) * 9.81) * 2 + 0);

    // Band forcing at heights and times inside both closed ranges; level forcing on one level.
    s.band_bottom_m = 200;
    s.band_top_m = 400;
    s.band_start_min = 1;
    s.band_end_min = 2;
    s.band_accel = 0.5;
    s.forcing_level = 4;
    s.forcing_accel = 0.25;
    s.forcing_end_min = 2;
    ModelColumn d = hand_column();
    // Time 2 is the last moment of both forcings, and levels 2 and 3 lie exactly on the band's
    // limits of 200 and 400 m, so all the ends are tested as included.
    d.time_min = 2;
    select_edge_values(d);
    update_updraft(d, s);
    EXPECT_EQ(d.updraft[2], 0.5 * 2);
    EXPECT_EQ(d.updraft[3], 0.5 * 2);
    EXPECT_EQ(d.updraft[4], 0.25 * 2);
    d.time_min = 2.01;
    // Motion from the first call is wiped, so that a nonzero value afterwards could only come from
    // the second.
    for (int k = 1; k <= 5; ++k) d.updraft[k] = 0;
    update_updraft(d, s);
    EXPECT_EQ(d.updraft[3], 0);
    // A forcing at level 1 or nz has no effect on the motion.
    for (int level : {1, 5}) {
        s.forcing_level = level;
        ModelColumn e = hand_column();
        select_edge_values(e);
        update_updraft(e, s);
        EXPECT_EQ(e.updraft[level], 0);
    }
}

TEST(Exchange, ClippingAndLowerBoundary) {
    ModelColumn c = hand_column();
    c.rain[2] = 1e-3;
    c.rain[3] = 3e-3;
    c.hail[2] = 2e-3;
    c.hail[3] = 1e-3;
    c.cloud_water[4] = -1e-12;
    c.rain[4] = 5e-11;
    c.hail[4] = 1e-10;
    clip_hydrometeors(c);
    EXPECT_EQ(c.cloud_water[4], 0);
    EXPECT_EQ(c.rain[4], 0);
    // The threshold itself is kept: 5e-11 of rain is cleared, but hail at exactly 1e-10 stays.
    EXPECT_EQ(c.hail[4], 1e-10);
    rain_hail_lower_boundary(c);
    // Level 1 continues the straight line through levels 3 and 2. For rain that is 2 * 0.001 -
    // 0.003 = -0.001, which is held at 0; for hail 2 * 0.002 - 0.001 = 0.003.
    EXPECT_EQ(c.rain[1], 0);
    EXPECT_EQ(c.hail[1], 3e-3);
}

TEST(TimeLoop, NoStepsKeepTheStartingValues) {
    Settings s = small_settings();
    s.step_count = 0;
    const EnvironmentProfile e = linear_profile(300, 292, 0.012, 0.008, 800);
    const EnvironmentLookup lookup(e, 1000);
    ModelColumn c(5);
    ForecastSummary summary;
    summary.max_updraft_ms = 99;  // reset by the initialization
    // An empty result means that the run ended normally. The column and summary are initialized
    // even when no step follows.
    EXPECT_FALSE(run_cloud_model(c, summary, lookup, 1000, s).has_value());
    EXPECT_EQ(summary.max_updraft_ms, 0);
    EXPECT_EQ(summary.dangerous_hail_bottom_km, 1.0e9);
    EXPECT_EQ(summary.thunderstorm_forecast, 0);
    EXPECT_EQ(c.step_number, 0);
}

TEST(TimeLoop, StepTimesAndTheObserver) {
    Settings s = small_settings();
    s.step_count = 3;
    s.dt_s = 30;
    const EnvironmentProfile e = linear_profile(300, 292, 0.012, 0.008, 800);
    const EnvironmentLookup lookup(e, 1000);
    ModelColumn c(5);
    ForecastSummary summary;
    std::vector<double> times;
    const auto result = run_cloud_model(c, summary, lookup, 1000, s,
                                        [&](const ModelColumn& column, const ForecastSummary&) { times.push_back(column.time_min); });
    EXPECT_FALSE(result.has_value());
    // The observer sees the time at which a step begins: three steps of 30 s give 0, 0.5 and 1.0
    // min, not 1.5.
    EXPECT_EQ(times, (std::vector<double>{0, 0.5, 1.0}));
    EXPECT_EQ(c.step_number, 3);
}

}  // namespace
}  // namespace convcast

/*
 * Runs the conditioning steps on small hand-made columns: thinning, the low-level adjustment, and
 * the derivation of humidity and heights. The thinning cases go through thinned_pressures, which
 * builds a Sounding and hands back only the pressures that remain. The later steps take
 * SoundingTables, so their tests fill those directly, without thinning first. Columns are indexed
 * from 1, with level 1 the highest pressure. Exact equality is asked where a value must pass
 * through unchanged or comes out exact in binary, and a tolerance where the expected figure was
 * rounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sounding/conditioning.h"

namespace convcast {
namespace {

// Temperature and dew point are fillers, 10 degrees apart at each level; the thinning cases look
// at pressures alone.
Sounding sounding_of(const std::vector<double>& pressures) {
    Sounding s(static_cast<int>(pressures.size()));
    for (int i = 1; i <= s.level_count; ++i) {
        s.pressure_hpa[i] = pressures[static_cast<std::size_t>(i - 1)];
        s.temperature_c[i] = 20 - i;
        s.dew_point_c[i] = 10 - i;
    }
    return s;
}

// `d` is the least pressure spacing in hPa, and an `on` of 0 switches thinning off. Returning the
// plain vector lets a case compare the whole result at once.
std::vector<double> thinned_pressures(const std::vector<double>& pressures, double d, int on = 1) {
    Settings settings;
    settings.thinning_on = on;
    settings.thinning_min_dp_hpa = d;
    Sounding s = sounding_of(pressures);
    const SoundingTables t = thin_sounding(s, settings);
    return t.pressure_hpa.values();
}

TEST(Thinning, KeepsEndsStandardAndSeparatedLevels) {
    struct Case {
        std::vector<double> in;
        double d;
        std::vector<double> out;
    };
    // Each entry is the input, the spacing d and the pressures expected to remain. In the first,
    // 998 goes because it is 2 from 1000, while 920 stays at exactly 5 from 925. In the second,
    // 688 and 686 lie 2 and 4 from the recovered 690 and stay out. The first and last levels
    // survive even a d of 50 with 1 hPa between them.
    const Case cases[] = {
        {{1000, 998, 990, 925, 920, 850}, 5, {1000, 990, 925, 920, 850}},
        {{1000, 700, 690, 688, 686, 500}, 5, {1000, 700, 690, 500}},           // second pass recovers 690
        {{1000, 860, 850.4, 850.3, 800}, 5, {1000, 860, 850.4, 850.3, 800}},   // within 0.5 hPa of 850: standard
        {{1000, 860, 850.5, 850.4, 800}, 5, {1000, 860, 850.4, 800}},          // 850.5 is not standard
        {{1000, 999, 998, 997}, 0, {1000, 999, 998, 997}},                     // d of 0 keeps everything
        {{1000, 999, 998, 997}, -3, {1000, 999, 998, 997}},
        {{1000, 999}, 50, {1000, 999}},
        {{1000}, 50, {1000}},
        {{}, 50, {}},
        // 990 lies exactly d from 1000 and stays dropped; 985 is recovered, and 980 then lies 5 from it.
        {{1000, 990, 985, 980, 900}, 10, {1000, 985, 900}},
    };
    for (const auto& c : cases) EXPECT_EQ(thinned_pressures(c.in, c.d), c.out) << "first pressure count " << c.in.size();
    // Thinning off copies the sounding.
    EXPECT_EQ(thinned_pressures({1000, 999.9, 999.8}, 25, 0), (std::vector<double>{1000, 999.9, 999.8}));
}

TEST(Thinning, StandardLevelTest) {
    for (double p : {1000.0, 999.6, 1000.4, 925.0, 850.0, 700.0, 500.0, 400.0, 300.0, 250.0, 200.0, 150.0, 100.0})
        EXPECT_TRUE(is_standard_level(p)) << p;
    // Halves are exact in binary, so 999.5, 1000.5 and 849.5 really test the limit: a distance of
    // exactly 0.5 hPa is already outside.
    for (double p : {999.5, 1000.5, 600.0, 849.5, 50.0, 0.0}) EXPECT_FALSE(is_standard_level(p)) << p;
}

// The surface excess is 30 - 25 = 5 and fades linearly in pressure up to 900 hPa. At 950 the share
// is (950 - 900) / (1000 - 900) = 0.5, so 22 becomes 24.5; at 900 and above nothing changes.
TEST(Adjustment, TapersToZeroAtTheTopPressure) {
    SoundingTables t(4);
    const double p[] = {1000, 950, 900, 850}, temp[] = {25, 22, 20, 17};
    for (int k = 1; k <= 4; ++k) {
        t.pressure_hpa[k] = p[k - 1];
        t.temperature_c[k] = temp[k - 1];
        t.dew_point_c[k] = temp[k - 1] - 5;
    }
    Settings s;
    s.t_adjust_on = 2;  // any non-zero value is on
    s.t_surface_c = 30;
    s.t_adjust_top_hpa = 900;
    SoundingTables a = adjust_low_levels(t, s);
    EXPECT_EQ(a.temperature_c.values(), (std::vector<double>{30, 24.5, 20, 17}));
    EXPECT_EQ(a.dew_point_c.values(), t.dew_point_c.values());
    EXPECT_EQ(a.pressure_hpa.values(), t.pressure_hpa.values());

    // Dew point on, imposed above the temperature: accepted as it is.
    s.t_adjust_on = 0;
    s.td_adjust_on = 1;
    s.td_surface_c = 40;
    s.td_adjust_top_hpa = 850;
    // The input is again `t`, not the previous result, so the temperature change made above does
    // not carry over.
    a = adjust_low_levels(t, s);
    EXPECT_EQ(a.dew_point_c[1], 40);
    EXPECT_EQ(a.dew_point_c[4], 12);
    EXPECT_EQ(a.temperature_c.values(), t.temperature_c.values());

    // A top at or below the lowest level's pressure changes nothing.
    s.td_adjust_top_hpa = 1000;
    // Here the top equals the pressure of level 1, so the taper has no depth and its share would
    // be 0/0; even the surface value of 40 must not be imposed.
    EXPECT_EQ(adjust_low_levels(t, s).dew_point_c.values(), t.dew_point_c.values());
    EXPECT_EQ(adjust_low_levels(SoundingTables(0), s).level_count, 0);
}

// The heights can be checked by hand with the hypsometric formula: 289 * 290.15 / 9.81 *
// ln(1000/900) is about 901 m for the first layer, and the second adds about 996 m.
TEST(HumidityAndHeights, WorkedExample) {
    SoundingTables t(3);
    const double p[] = {1000, 900, 800}, temp[] = {20, 14, 14}, td[] = {15, 10, 5};
    for (int k = 1; k <= 3; ++k) {
        t.pressure_hpa[k] = p[k - 1];
        t.temperature_c[k] = temp[k - 1];
        t.dew_point_c[k] = td[k - 1];
    }
    const ConditionedSounding c = derive_humidity_and_heights(t);
    EXPECT_NEAR(c.vapour_pressure_hpa[1], 17.0, 0.05);
    EXPECT_NEAR(c.vapour_pressure_hpa[2], 12.3, 0.05);
    EXPECT_NEAR(c.vapour_pressure_hpa[3], 8.72, 0.005);
    EXPECT_NEAR(c.specific_humidity[1], 0.0107, 0.00005);
    EXPECT_NEAR(c.specific_humidity[2], 0.00852, 0.000005);
    EXPECT_NEAR(c.specific_humidity[3], 0.00681, 0.000005);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(c.gas_constant[k], 289, 1.0);
    EXPECT_EQ(c.height_m[1], 0);
    EXPECT_NEAR(c.height_m[2], 900, 10);
    EXPECT_NEAR(c.height_m[3], 1890, 15);
    EXPECT_EQ(c.temperature_c[3], 14 + 0.0001);  // the isothermal layer's top is nudged
    EXPECT_EQ(c.temperature_c[2], 14);
    EXPECT_EQ(c.surface_pressure_hpa, 1000);
    // The vapour pressure uses 241.9 at single precision.
    EXPECT_EQ(c.vapour_pressure_hpa[1], 6.108 * std::exp(17.5687 * 15.0 / (15.0 + 241.899993896484375)));
}

// Warming with height must still give a positive thickness, about 420 m between 1000 and 950 hPa.
// A single level has no layer to integrate, so it gets height 0 and its own pressure as the
// surface pressure.
TEST(HumidityAndHeights, InversionAndSingleLevel) {
    SoundingTables t(2);
    t.pressure_hpa[1] = 1000;
    t.pressure_hpa[2] = 950;
    t.temperature_c[1] = 5;
    t.temperature_c[2] = 8;  // inversion
    t.dew_point_c[1] = 0;
    t.dew_point_c[2] = -10;
    EXPECT_GT(derive_humidity_and_heights(t).height_m[2], 400);
    SoundingTables one(1);
    one.pressure_hpa[1] = 1000;
    const ConditionedSounding c = derive_humidity_and_heights(one);
    EXPECT_EQ(c.height_m[1], 0);
    EXPECT_EQ(c.surface_pressure_hpa, 1000);
}

}  // namespace
}  // namespace convcast

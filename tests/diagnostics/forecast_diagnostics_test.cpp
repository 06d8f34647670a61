// update_forecast_diagnostics: contents, thickness, running maxima and the
// layers of dangerous and especially dangerous hail over several steps.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "diagnostics_test_support.h"

namespace convcast {
namespace {

constexpr int nz = 5;

TEST(ForecastDiagnostics, ContentsOfEveryLevel) {
    ModelColumn c = testing::five_levels();
    for (int k = 1; k <= nz; ++k) {
        c.cloud_water[k] = 3e-4 * k;
        c.rain[k] = 1e-4 * k;
        c.hail[k] = 7e-5 * k;
        // The density falls with height, so a result that used one level's density for the whole
        // column would fail.
        c.air_density_cgs[k] = 0.0012 - 0.0001 * k;
    }
    ForecastSummary summary;
    update_forecast_diagnostics(c, summary);
    double liquid_max = 0, hail_max = 0;
    for (int k = 1; k <= nz; ++k) {
        const double liquid = ((c.cloud_water[k] + c.rain[k]) * c.air_density_cgs[k]) * 1000.0;
        const double hail = (c.hail[k] * c.air_density_cgs[k]) * 1000.0;
        EXPECT_EQ(c.liquid_water_content[k], liquid) << k;
        EXPECT_EQ(c.liquid_water_content_g[k], liquid * 1000.0) << k;
        EXPECT_EQ(c.hail_content[k], hail) << k;
        EXPECT_EQ(c.hail_content_g[k], hail * 1000.0) << k;
        liquid_max = std::fmax(liquid_max, liquid * 1000.0);
        hail_max = std::fmax(hail_max, hail * 1000.0);
    }
    // Both content maxima are kept in the column, whereas the maxima of updraft, top and thickness
    // are kept in the summary.
    EXPECT_EQ(c.liquid_content_max_gm3, liquid_max);
    EXPECT_EQ(c.hail_content_max_gm3, hail_max);
}

// Where the base lies above the top, as in {0.5, 1.0}, the difference of -0.5 becomes 0. The
// second case spells out 1.0 - (1.0 - 0.2) because in doubles that need not equal 0.2 exactly.
TEST(ForecastDiagnostics, ThicknessIsTopMinusBaseButNeverNegative) {
    const struct {
        double top, base, thickness;
    } cases[] = {{1.5, 0.5, 1.0}, {1.0, 1.0 - 0.2, 1.0 - (1.0 - 0.2)}, {0.5, 1.0, 0}, {0, 1.0, 0}, {0, 0, 0}};
    for (const auto& tc : cases) {
        ModelColumn c = testing::five_levels();
        // A stale 9 shows that the thickness is written even when the result is 0.
        c.cloud_thickness_km = 9;  // the previous step's
        c.cloud_top_km = tc.top;
        c.cloud_base_km = tc.base;
        // A new summary for each case makes its maxima equal to that case's own values.
        ForecastSummary summary;
        update_forecast_diagnostics(c, summary);
        EXPECT_EQ(c.cloud_thickness_km, tc.thickness) << tc.top << " " << tc.base;
        EXPECT_EQ(summary.max_thickness_km, tc.thickness);
        EXPECT_EQ(summary.max_top_height_km, tc.top);
    }
}

// One step of the diagnostics on a column with the given values.
struct Step {
    double top, base;
    std::vector<double> updraft, cloud_water, hail;  // levels 1..5
};

// The second step is weaker or equal in every maximum, so its expected row repeats the first: its
// liquid content is 5e-4 * 0.001 * 1e6 = 0.5 g/m³ against the 1.0 already reached. The third step
// raises all five, with the thickness going to 2.0 - 0.5 = 1.5 km.
TEST(ForecastDiagnostics, RunningMaximaOnlyGrow) {
    const std::vector<Step> steps = {
        {1.5, 0.5, {1, 3, 2, 0, 0}, {0, 1e-3, 0, 0, 0}, {0, 0, 2e-4, 0, 0}},
        {1.0, 0.5, {1, 2, 2, 1, 0}, {0, 5e-4, 0, 0, 0}, {0, 0, 1e-4, 0, 0}},
        {2.0, 0.5, {0, 1, 4, 6, 0}, {0, 0, 0, 2e-3, 0}, {0, 0, 0, 0, 3e-4}},
    };
    // Expected after each step: max top, max thickness, max updraft, liquid and hail maxima (g/m³).
    const double expected[][5] = {{1.5, 1.0, 3, 1.0, 0.2}, {1.5, 1.0, 3, 1.0, 0.2}, {2.0, 1.5, 6, 2.0, 0.3}};
    // The column and the summary must both outlive the loop, because each carries part of the
    // running maxima from step to step.
    ModelColumn c = testing::five_levels();
    ForecastSummary summary;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const Step& s = steps[n];
        c.cloud_top_km = s.top;
        c.cloud_base_km = s.base;
        for (int k = 1; k <= nz; ++k) {
            c.updraft[k] = s.updraft[k - 1];
            c.cloud_water[k] = s.cloud_water[k - 1];
            c.hail[k] = s.hail[k - 1];
        }
        update_forecast_diagnostics(c, summary);
        EXPECT_EQ(summary.max_top_height_km, expected[n][0]) << "step " << n + 1;
        EXPECT_EQ(summary.max_thickness_km, expected[n][1]) << "step " << n + 1;
        EXPECT_EQ(summary.max_updraft_ms, expected[n][2]) << "step " << n + 1;
        // The contents are products of rounded decimals, so they are compared within a few units
        // in the last place, not exactly.
        EXPECT_DOUBLE_EQ(c.liquid_content_max_gm3, expected[n][3]) << "step " << n + 1;
        EXPECT_DOUBLE_EQ(c.hail_content_max_gm3, expected[n][4]) << "step " << n + 1;
    }
}

TEST(ForecastDiagnostics, DowndraftsLeaveTheMaximumUpdraftAtZero) {
    ModelColumn c = testing::five_levels();
    for (int k = 1; k <= nz; ++k) c.updraft[k] = -1.0 - k;
    ForecastSummary summary;
    update_forecast_diagnostics(c, summary);
    EXPECT_EQ(summary.max_updraft_ms, 0.0);
}

// A layer's bottom is the height of the hail level itself, but its top is the height of the next
// level up. Level 3 lies at 1.0 km, which gives a top of 1.5 km for both classes.
TEST(HailLayers, RadiusThresholdsAreInclusive) {
    ModelColumn c = testing::five_levels();
    // Level 2 dangerous, level 3 both classes, level 4 just short of dangerous.
    c.hail_mean_radius[2] = 0.05;
    c.hail_mean_radius[3] = 0.1;
    // This is the largest double under 0.05; if it counted, the dangerous top would move up to 2.0
    // km.
    c.hail_mean_radius[4] = std::nextafter(0.05, 0.0);
    ForecastSummary summary;
    update_forecast_diagnostics(c, summary);
    EXPECT_EQ(summary.dangerous_hail_top_km, 1.5) << "one level above level 3";
    EXPECT_EQ(summary.dangerous_hail_bottom_km, 0.5);
    EXPECT_EQ(summary.severe_hail_top_km, 1.5);
    EXPECT_EQ(summary.severe_hail_bottom_km, 1.0);
}

// A radius of 0.07 lies between the two thresholds of 0.05 and 0.1, so only the dangerous layer
// moves and the severe one keeps its start values throughout.
TEST(HailLayers, TopRisesAndBottomFallsOverTheRun) {
    ModelColumn c = testing::five_levels();
    ForecastSummary summary;
    const struct {
        int level;  // where dangerous hail is in this step, 0 for none
        double top, bottom;
    } steps[] = {
        {0, 0, 1.0e9},  // nothing yet: the bottom keeps its start value
        {3, 1.5, 1.0},  // first occurrence
        {2, 1.5, 0.5},  // lower: the bottom falls, the top stays
        {4, 2.0, 0.5},  // higher: the top rises, the bottom stays
        {0, 2.0, 0.5},  // none: both stay
    };
    for (const auto& s : steps) {
        for (int k = 1; k <= nz; ++k) c.hail_mean_radius[k] = k == s.level ? 0.07 : 0.0;
        update_forecast_diagnostics(c, summary);
        EXPECT_EQ(summary.dangerous_hail_top_km, s.top) << "hail at level " << s.level;
        EXPECT_EQ(summary.dangerous_hail_bottom_km, s.bottom) << "hail at level " << s.level;
        EXPECT_EQ(summary.severe_hail_top_km, 0.0);
        EXPECT_EQ(summary.severe_hail_bottom_km, 1.0e9);
    }
}

// The radius 0.2 exceeds both thresholds, yet neither layer changes: a layer's top is taken one
// level higher, and level nz has none above it.
TEST(HailLayers, TheTopLevelNeverCounts) {
    ModelColumn c = testing::five_levels();
    c.hail_mean_radius[nz] = 0.2;
    ForecastSummary summary;
    update_forecast_diagnostics(c, summary);
    EXPECT_EQ(summary.dangerous_hail_top_km, 0.0);
    EXPECT_EQ(summary.dangerous_hail_bottom_km, 1.0e9);
    EXPECT_EQ(summary.severe_hail_top_km, 0.0);
    EXPECT_EQ(summary.severe_hail_bottom_km, 1.0e9);
}

}  // namespace
}  // namespace convcast

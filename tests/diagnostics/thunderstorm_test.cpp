// evaluate_thunderstorm_criterion: four thresholds, all of which must hold.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "diagnostics/diagnostics.h"
#include "diagnostics_test_support.h"

namespace convcast {
namespace {

// Ordered comparisons with NaN are false, so a criterion that requires each threshold to be met
// gives 0 for a NaN input. A test for values below the threshold would let NaN through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One row of inputs, with the contents in g/m³, the updraft in m/s and the top in km; forecast is
// the expected flag, 1 or 0.
struct Maxima {
    const char* name;
    double hail_gm3, liquid_gm3, updraft_ms, top_km;
    int forecast;
};

class Thunderstorm : public ::testing::TestWithParam<Maxima> {};

// The criterion reads from two places: the content maxima come from the column, the updraft and
// the top from the summary. Both must be filled before the call.
TEST_P(Thunderstorm, Criterion) {
    const Maxima& m = GetParam();
    ModelColumn c = testing::five_levels();
    c.hail_content_max_gm3 = m.hail_gm3;
    c.liquid_content_max_gm3 = m.liquid_gm3;
    ForecastSummary summary;
    summary.max_updraft_ms = m.updraft_ms;
    summary.max_top_height_km = m.top_km;
    summary.thunderstorm_forecast = 1 - m.forecast;  // the result must be written, not kept
    evaluate_thunderstorm_criterion(c, summary);
    EXPECT_EQ(summary.thunderstorm_forecast, m.forecast);
}

// The two contents must exceed 0.1 and 1.0 g/m³ strictly, while the updraft and the top pass from
// exactly 5.0 m/s and 5.4 km on. That is why the row with all four at their thresholds gives 0.
// Each nextafter picks the neighbouring double, which pins the edge with no gap.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, Thunderstorm,
    ::testing::Values(Maxima{"AllWellAbove", 0.5, 2.0, 8.0, 9.0, 1},
                      Maxima{"HailContentExactlyThresholdFails", 0.1, 2.0, 8.0, 9.0, 0},
                      Maxima{"HailContentJustAbovePasses", std::nextafter(0.1, 1.0), 2.0, 8.0, 9.0, 1},
                      Maxima{"LiquidContentExactlyThresholdFails", 0.5, 1.0, 8.0, 9.0, 0},
                      Maxima{"LiquidContentJustAbovePasses", 0.5, std::nextafter(1.0, 2.0), 8.0, 9.0, 1},
                      Maxima{"UpdraftExactlyThresholdPasses", 0.5, 2.0, 5.0, 9.0, 1},
                      Maxima{"UpdraftJustBelowFails", 0.5, 2.0, std::nextafter(5.0, 0.0), 9.0, 0},
                      Maxima{"TopExactlyThresholdPasses", 0.5, 2.0, 8.0, 5.4, 1},
                      Maxima{"TopJustBelowFails", 0.5, 2.0, 8.0, std::nextafter(5.4, 0.0), 0},
                      Maxima{"AllExactlyAtThresholds", 0.1, 1.0, 5.0, 5.4, 0},
                      Maxima{"NoHailEver", 0, 2.0, 8.0, 9.0, 0},
                      Maxima{"NaNHailContent", nan, 2.0, 8.0, 9.0, 0},
                      Maxima{"NaNLiquidContent", 0.5, nan, 8.0, 9.0, 0},
                      Maxima{"NaNUpdraft", 0.5, 2.0, nan, 9.0, 0},
                      Maxima{"NaNTop", 0.5, 2.0, 8.0, nan, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests run under the name Thresholds/Thunderstorm, so this plain test forms a
// separate suite.
TEST(Thunderstorm, RunWithoutStepsKeepsTheStartValues) {
    const ModelColumn c = testing::five_levels();
    ForecastSummary summary;
    evaluate_thunderstorm_criterion(c, summary);
    EXPECT_EQ(summary.thunderstorm_forecast, 0);
    EXPECT_EQ(summary.max_top_height_km, 0.0);
    EXPECT_EQ(summary.max_thickness_km, 0.0);
    EXPECT_EQ(summary.max_updraft_ms, 0.0);
    // The bottoms start very high so that the first hail level found lowers them; a bottom of
    // 1.0e9 together with a top of 0 means no such hail occurred.
    EXPECT_EQ(summary.dangerous_hail_bottom_km, 1.0e9);
    EXPECT_EQ(summary.dangerous_hail_top_km, 0.0);
    EXPECT_EQ(summary.severe_hail_bottom_km, 1.0e9);
    EXPECT_EQ(summary.severe_hail_top_km, 0.0);
    EXPECT_EQ(c.liquid_content_max_gm3, 0.0);
    EXPECT_EQ(c.hail_content_max_gm3, 0.0);
}

}  // namespace
}  // namespace convcast

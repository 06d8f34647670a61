#include <gtest/gtest.h>

#include "model/cloud_model.h"
#include "model/profile_fixture.h"

namespace convcast {
namespace {

using testing::linear_profile;

// A 12 km column of 200 m levels, 10 minutes in steps of 5 s.
Settings column_settings() {
    Settings s = testing::model_column_settings();
    s.nz = 61;
    s.dt_s = 5;
    s.step_count = 120;
    s.hail_collection_eff = 1;
    s.forcing_level = 2;
    return s;
}

void expect_same_summary(const ForecastSummary& a, const ForecastSummary& b) {
    EXPECT_EQ(a.max_top_height_km, b.max_top_height_km);
    EXPECT_EQ(a.max_thickness_km, b.max_thickness_km);
    EXPECT_EQ(a.max_updraft_ms, b.max_updraft_ms);
    EXPECT_EQ(a.dangerous_hail_bottom_km, b.dangerous_hail_bottom_km);
    EXPECT_EQ(a.dangerous_hail_top_km, b.dangerous_hail_top_km);
    EXPECT_EQ(a.severe_hail_bottom_km, b.severe_hail_bottom_km);
    EXPECT_EQ(a.severe_hail_top_km, b.severe_hail_top_km);
    EXPECT_EQ(a.thunderstorm_forecast, b.thunderstorm_forecast);
}

TEST(SummaryStart, TheInitializationResetsEveryRunningValueOfAReusedSummary) {
    const Settings s = column_settings();
    const EnvironmentProfile e = linear_profile(293, 233, 0.002, 0.0001, 12000);
    const EnvironmentLookup lookup(e, 1000);
    ModelColumn c(s.nz);
    ForecastSummary summary;  // as an earlier run left it
    summary.max_top_height_km = 11.2;
    summary.max_thickness_km = 9.4;
    summary.max_updraft_ms = 45;
    summary.dangerous_hail_bottom_km = 3.2;
    summary.dangerous_hail_top_km = 8.8;
    summary.severe_hail_bottom_km = 4.6;
    summary.severe_hail_top_km = 7.0;
    summary.thunderstorm_forecast = 1;
    initialize_model_column(c, summary, lookup, 1000, s);
    ForecastSummary start;
    start.thunderstorm_forecast = 1;  // not a running value: the criterion sets it at the end of the run
    expect_same_summary(summary, start);
}

TEST(SummaryStart, ASecondRunWithTheSummaryOfAFirstReportsOnlyItsOwnCloud) {
    const Settings s = column_settings();
    // Moist and conditionally unstable: a deep cloud with hail and a thunderstorm.
    const EnvironmentProfile moist = linear_profile(303, 213, 0.016, 0.0005, 12000);
    // Dry and stable: no cloud at all.
    const EnvironmentProfile dry = linear_profile(293, 233, 0.002, 0.0001, 12000);
    const EnvironmentLookup moist_lookup(moist, 1000);
    const EnvironmentLookup dry_lookup(dry, 1000);

    ForecastSummary reused;
    ModelColumn first(s.nz);
    ASSERT_FALSE(run_cloud_model(first, reused, moist_lookup, 1000, s).has_value());
    ASSERT_GT(reused.max_top_height_km, 5.4);
    ASSERT_EQ(reused.thunderstorm_forecast, 1);

    ModelColumn second(s.nz);
    ASSERT_FALSE(run_cloud_model(second, reused, dry_lookup, 1000, s).has_value());
    ForecastSummary fresh;
    ModelColumn alone(s.nz);
    ASSERT_FALSE(run_cloud_model(alone, fresh, dry_lookup, 1000, s).has_value());
    EXPECT_EQ(fresh.max_top_height_km, 0);
    expect_same_summary(reused, fresh);
}

}  // namespace
}  // namespace convcast

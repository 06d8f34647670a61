// The core in memory: values in, values out, and what it does with faults
// that are not the input's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "forecast/forecast.h"
#include "forecast/settings_fixture.h"
#include "forecast/settings_text.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;

Settings example_settings() { return read_settings(testing::slurp(testing::example_case() / "in_settings.dat")); }
Sounding observed(const std::string& name) {
    return read_sounding_levels(testing::slurp(testing::soundings_dir() / name / "input.dat"));
}

TEST(Forecast, AnUnusableSoundingGivesItsEntriesAndNoReport) {
    Sounding sounding(3);
    const double levels[3][3] = {{1000, 20, 10}, {1000, 19, 9}, {850, 10, 5}};
    for (int k = 1; k <= 3; ++k) {
        sounding.pressure_hpa[k] = levels[k - 1][0];
        sounding.temperature_c[k] = levels[k - 1][1];
        sounding.dew_point_c[k] = levels[k - 1][2];
    }
    const Forecast f = forecast(example_settings(), sounding);
    EXPECT_EQ(f.outcome, RunOutcome::input_error);
    EXPECT_THAT(f.message, HasSubstr("input.dat: the sounding is unusable"));
    EXPECT_TRUE(f.report.empty());
    EXPECT_FALSE(f.profile_built);
    EXPECT_FALSE(f.log_entries.empty());
    EXPECT_EQ(error_log_bytes(f), f.log_entries) << "no completion line without a report";
}

TEST(Forecast, TheInputsAreNamedAsTheCallerNamesThem) {
    Settings settings = example_settings();
    settings.cloud_radius_m = 0;
    ForecastOptions options;
    options.settings_name = "settings of case 7";
    const Forecast f = forecast(settings, observed("oun_19970617_00z"), options);
    EXPECT_EQ(f.outcome, RunOutcome::input_error);
    EXPECT_THAT(f.message, HasSubstr("settings of case 7: entry 33 (cloud_radius_m) is 0"));
}

TEST(Forecast, AFaultThatIsNotTheInputsIsAnInternalError) {
    ForecastOptions options;
    options.observer = [](const ModelColumn&, const ForecastSummary&) { throw std::logic_error("observer broke"); };
    const Forecast f = forecast(example_settings(), observed("oun_19970617_00z"), options);
    EXPECT_EQ(f.outcome, RunOutcome::internal_error);
    EXPECT_EQ(exit_status(f.outcome), 5);
    EXPECT_EQ(f.message, "internal error: observer broke");
    EXPECT_TRUE(f.report.empty());
    EXPECT_STREQ(outcome_name(f.outcome), "internal error");
}

TEST(Forecast, ManyThreadsAtOnceGiveWhatOneGives) {
    const Settings settings = example_settings();
    const std::vector<std::string> names = {"oun_19970617_00z", "oun_20130120_12z", "jan_20060130_12z",
                                            "tbw_20000721_00z"};
    std::vector<Forecast> alone;
    for (const auto& name : names) alone.push_back(forecast(settings, observed(name)));
    std::vector<Forecast> together(names.size() * 2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] { together[i] = forecast(settings, observed(names[i % names.size()])); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < together.size(); ++i) {
        const Forecast& a = alone[i % names.size()];
        EXPECT_EQ(together[i].report, a.report) << names[i % names.size()];
        EXPECT_EQ(together[i].log_entries, a.log_entries);
        EXPECT_EQ(together[i].profile_trace.size(), a.profile_trace.size());
    }
}

}  // namespace
}  // namespace convcast

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "common/run_stop.h"
#include "forecast/checks.h"
#include "forecast/settings_text.h"
#include "forecast/settings_fixture.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using testing::settings_text;

std::string message_of(const std::string& text) {
    try {
        (void)read_settings(text);
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.reason(), StopReason::input_error);
        return stop.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(Settings, ReadsTheExampleFile) {
    const Settings s = read_settings(testing::slurp(testing::example_case() / "in_settings.dat"));
    EXPECT_EQ(s.thinning_on, 1);
    EXPECT_EQ(s.thinning_min_dp_hpa, 25.0);
    EXPECT_EQ(s.nz, 81);
    EXPECT_EQ(s.dz_m, 200.0);
    EXPECT_EQ(s.step_count, 1800);
    EXPECT_EQ(s.moisture_time_min, 9999.0);
    EXPECT_EQ(s.cloud_radius_m, 3000.0);
    EXPECT_EQ(s.band_end_min, -1.0);
    EXPECT_EQ(s.band_accel, 0.0);
    EXPECT_NO_THROW(check_model_settings(s));
}

TEST(Settings, ValueLinesTakeTheFirstItem) {
    const Settings s = read_settings(settings_text({{13, "  41 levels, a remark"}, {12, "150,0"}, {14, "3\tseconds"},
                                                    {33, "300"}, {37, "9d-1"}, {15, "+10"}}));
    EXPECT_EQ(s.nz, 41);
    EXPECT_EQ(s.dz_m, 150.0);
    EXPECT_EQ(s.dt_s, 3.0);
    EXPECT_EQ(s.cloud_radius_m, 300.0);  // a real setting written as an integer
    EXPECT_EQ(s.hail_density_gcm3, 0.9);
    EXPECT_EQ(s.step_count, 10);
}

TEST(Settings, BlankLinesAreNotCommentsAndQuotesOpenNothing) {
    std::string text = settings_text({}, "\n");
    // Blank and blank-only lines anywhere, and comments that begin with quotes.
    text.insert(0, "\n   \t\n");
    const std::string quoted = "'an apostrophe opens nothing\n\"nor does a quotation mark\n1\n";
    // Replace the comment lines of entry 3 (thinning_on) with quoted ones and value 1.
    const std::size_t at = text.find("Entry 3\n");
    const std::size_t end = text.find("Entry 4\n");
    text.replace(at, end - at, "\n" + quoted + "\n");
    const Settings s = read_settings(text + "anything after the last value\n1 2 3\n");
    EXPECT_EQ(s.thinning_on, 1);
    EXPECT_EQ(s.thinning_min_dp_hpa, 25.0);
    EXPECT_EQ(s.band_end_min, -1.0);
}

TEST(Settings, ErrorsNameTheEntryTheLineAndTheTextFound) {
    // Integer setting 13 (nz) written with a decimal point: its value is line 39.
    EXPECT_THAT(message_of(settings_text({{13, "81.0"}})),
                AllOf(HasSubstr("in_settings.dat:39"), HasSubstr("entry 13 (nz)"), HasSubstr("\"81.0\""),
                      HasSubstr("expected an integer")));
    EXPECT_THAT(message_of(settings_text({{14, "fast"}})),
                AllOf(HasSubstr("in_settings.dat:42"), HasSubstr("entry 14 (dt_s)"), HasSubstr("\"fast\""),
                      HasSubstr("expected a finite real number")));
    EXPECT_THAT(message_of(settings_text({{12, "1e999"}})), HasSubstr("entry 12 (dz_m)"));
    EXPECT_THAT(message_of(settings_text({{15, "99999999999"}})), HasSubstr("entry 15 (step_count)"));
    // An empty value line is passed over: the next comment line is taken as the value.
    EXPECT_THAT(message_of(settings_text({{4, ""}})),
                AllOf(HasSubstr("entry 4 (thinning_min_dp_hpa)"), HasSubstr("\"Entry 5\"")));
    // A file that ends early names the entry it was reading.
    std::string text = settings_text();
    text.resize(text.find("Entry 20"));
    EXPECT_THAT(message_of(text), AllOf(HasSubstr("ends before entry 20 (surface_cooling_period_min)")));
    text.resize(text.find("Entry 19") + std::string("Entry 19\r\nsecond comment\r\n").size());
    EXPECT_THAT(message_of(text), HasSubstr("before the value of entry 19 (surface_cooling_end_min)"));
    EXPECT_THAT(message_of(""), HasSubstr("entry 1 (reserved_01)"));
}

struct RefusedSetting {
    std::map<int, std::string> overrides;
    const char* named;
};

TEST(Settings, ModelSettingsThatWouldBreakTheRunAreRefused) {
    const RefusedSetting cases[] = {
        {{{13, "2"}}, "entry 13 (nz) is 2"},
        {{{12, "0"}}, "entry 12 (dz_m) is 0"},
        {{{14, "-1"}}, "entry 14 (dt_s) is -1"},
        {{{23, "90"}}, "entry 23 (impulse_top_level) is 90"},
        {{{22, "0"}}, "entry 22 (impulse_bottom_level) is 0"},
        {{{23, "1"}}, "entry 23 (impulse_top_level) is 1"},
        {{{32, "0"}, {31, "82"}}, "entry 31 (moisture_top_level) is 82"},
        {{{28, "5"}, {26, "0"}}, "entry 26 (forcing_level) is 0"},
        {{{18, "1"}, {20, "0"}}, "entry 20 (surface_cooling_period_min) is 0"},
        {{{33, "0"}}, "entry 33 (cloud_radius_m) is 0"},
        {{{35, "-0.5"}}, "entry 35 (mixing_thickness_km) is -0.5"},
        {{{37, "0"}}, "entry 37 (hail_density_gcm3) is 0"},
    };
    for (const auto& c : cases) {
        const Settings s = read_settings(settings_text(c.overrides));
        try {
            check_model_settings(s);
            ADD_FAILURE() << "accepted: " << c.named;
        } catch (const RunStop& stop) {
            EXPECT_THAT(stop.what(), HasSubstr(c.named));
            EXPECT_THAT(stop.what(), HasSubstr("in_settings.dat"));
        }
    }
}

TEST(Settings, PlaceholdersOfEventsThatNeverHappenAreAccepted) {
    const std::map<int, std::string> accepted[] = {
        {{32, "9999"}, {30, "0"}, {31, "500"}},  // moisture impulse after the run
        {{24, "61"}, {23, "1"}},                 // updraft impulse after the last step (59.97 min)
        {{23, "0"}},                             // empty impulse range
        {{28, "-1"}, {26, "500"}},               // level forcing off
        {{20, "0"}},                             // cooling off, zero period
        {{11, "0"}, {37, "0"}},                  // no ice phase, no hail density
        {{15, "0"}, {23, "500"}, {26, "0"}},     // no steps at all
        {{35, "0"}},
    };
    for (const auto& overrides : accepted) EXPECT_NO_THROW(check_model_settings(read_settings(settings_text(overrides))));
}

}  // namespace
}  // namespace convcast

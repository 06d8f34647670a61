#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/checks.h"
#include "forecast/settings_text.h"
#include "forecast/settings_fixture.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using testing::settings_text;
using testing::thrown_message;

// Returns the message with which reading stops. An exception of another type is not caught and
// fails the test by itself.
std::string message_of(const std::string& text) {
    try {
        (void)read_settings(text);
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.reason(), StopReason::input_error);
        return stop.what();
    }
    // Reached only when nothing was thrown. The empty text returned then makes the caller's own
    // check fail too.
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
    // The example must pass the second step as well, since the tests of refused values change it
    // one or two entries at a time.
    EXPECT_NO_THROW(check_model_settings(s));
}

TEST(Settings, ValueLinesTakeTheFirstItem) {
    // The first item ends at a blank, a tab or a comma, so "150,0" is 150 and not a decimal comma.
    // A "d" is accepted as the exponent letter, which makes "9d-1" 0.9, and a leading plus sign is
    // allowed.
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
    // Two comment lines and the value 1. If a quote opened a string that ran on over the line end,
    // the value would be swallowed and later entries would shift.
    const std::string quoted = "'an apostrophe opens nothing\n\"nor does a quotation mark\n1\n";
    // Replace the comment lines of entry 3 (thinning_on) with quoted ones and value 1.
    const std::size_t at = text.find("Entry 3\n");
    const std::size_t end = text.find("Entry 4\n");
    // The empty lines put around the entry must not count as its comment lines, or the value would
    // be looked for in the wrong line.
    text.replace(at, end - at, "\n" + quoted + "\n");
    // Reading ends with the last entry's value, so whatever follows it is ignored.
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
    // Numbers out of range are refused, not clamped: 1e999 is too large for a double, and
    // 99999999999 below is too large for a 32-bit integer.
    EXPECT_THAT(message_of(settings_text({{12, "1e999"}})), HasSubstr("entry 12 (dz_m)"));
    EXPECT_THAT(message_of(settings_text({{15, "99999999999"}})), HasSubstr("entry 15 (step_count)"));
    // An empty value line is passed over: the next comment line is taken as the value.
    EXPECT_THAT(message_of(settings_text({{4, ""}})),
                AllOf(HasSubstr("entry 4 (thinning_min_dp_hpa)"), HasSubstr("\"Entry 5\"")));
    // A file that ends early names the entry it was reading.
    std::string text = settings_text();
    // This cut falls before the comments of entry 20. The next one falls after both comments of
    // entry 19 but before its value, and the message tells the two apart.
    text.resize(text.find("Entry 20"));
    EXPECT_THAT(message_of(text), AllOf(HasSubstr("ends before entry 20 (surface_cooling_period_min)")));
    text.resize(text.find("Entry 19") + std::string("Entry 19\r\nsecond comment\r\n").size());
    EXPECT_THAT(message_of(text), HasSubstr("before the value of entry 19 (surface_cooling_end_min)"));
    EXPECT_THAT(message_of(""), HasSubstr("entry 1 (reserved_01)"));
}

// Values that read well but must be refused, with the part of the message that names the entry at
// fault.
struct RefusedSetting {
    std::map<int, std::string> overrides;
    const char* named;
};

TEST(Settings, ModelSettingsThatWouldBreakTheRunAreRefused) {
    // Some entries matter only when another switches their event on, so those cases change two.
    // Entry 32 set to 0 brings the moisture impulse into the run, where its top level 82 exceeds
    // the 81 levels; entry 28 switches on the level forcing, and entry 18 the surface cooling.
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
        // Reading is outside the lambda below, so the expected RunStop can only come from the
        // check.
        const Settings s = read_settings(settings_text(c.overrides));
        const std::string message = thrown_message<RunStop>([&] { check_model_settings(s); });
        EXPECT_THAT(message, HasSubstr(c.named));
        EXPECT_THAT(message, HasSubstr("in_settings.dat"));
    }
}

TEST(Settings, PlaceholdersOfEventsThatNeverHappenAreAccepted) {
    // Values that would be refused if their event took place. A top level of 1 is refused above,
    // but passes here because the impulse is set for minute 61 and the last of 1800 steps of 2 s
    // begins at 1799 * 2 / 60 = 59.97 min. A mixing thickness of 0 is allowed, while -0.5 is not.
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


// Every field of `a` and `b`, reals compared bit for bit (so -0.0 is not 0.0).
void expect_same_settings(const Settings& a, const Settings& b) {
    // Goes through the table of settings instead of naming members, so a setting added to the
    // table is compared too.
    for (const SettingField& field : setting_fields()) {
        // The table holds a pointer to either an integer or a real member; the other branch can
        // therefore take the double without a test.
        if (const auto* member = std::get_if<std::int32_t Settings::*>(&field.member))
            EXPECT_EQ(a.*(*member), b.*(*member)) << field.name;
        else {
            const auto real = std::get<double Settings::*>(field.member);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a.*real), std::bit_cast<std::uint64_t>(b.*real))
                << field.name << ": " << a.*real << " and " << b.*real;
        }
    }
}

TEST(SettingsWriter, WritesTheExampleFileByteForByte) {
    const std::string example = testing::slurp(testing::example_case() / "in_settings.dat");
    const std::string written = settings_file_bytes(read_settings(example));
    EXPECT_EQ(written.size(), example.size());
    // Compared as a bool so that a failure does not print both files in full.
    EXPECT_TRUE(written == example) << "the written file differs from the example's";
}

TEST(SettingsWriter, ChangedSettingsReadBackExactly) {
    Settings s = read_settings(testing::slurp(testing::example_case() / "in_settings.dat"));
    // These values test only writing and reading. Several could not be run, such as a step count
    // of -7, so check_model_settings is not called.
    s.reserved_01 = std::numeric_limits<std::int32_t>::min();
    s.nz = std::numeric_limits<std::int32_t>::max();
    s.step_count = -7;
    s.thinning_min_dp_hpa = 0.1 + 0.2;              // 0.30000000000000004
    s.t_surface_c = -0.0;
    s.dz_m = 1.0 / 3.0;
    s.dt_s = 5e-324;                                // the smallest denormal
    s.cloud_radius_m = 2500;
    s.mixing_coefficient = 1e300;
    s.surface_excess_k = 123456789.125;
    s.band_accel = -2.2250738585072014e-308;
    s.hail_density_gcm3 = 1e22;
    s.transfer_step = 1e-7;
    const std::string bytes = settings_file_bytes(s);
    expect_same_settings(read_settings(bytes), s);
    // Written again, the file is the same: the texts are stable.
    EXPECT_TRUE(settings_file_bytes(read_settings(bytes)) == bytes);
    // CRLF throughout, three lines an entry, the comment lines of the example.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3 * setting_count);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 3 * setting_count);
    EXPECT_THAT(cp1251_to_utf8(bytes), HasSubstr("33. Радиус облака, м.\r\nЯдро грозы шириной 6 км.\r\n2500.0\r\n"));
}

TEST(SettingsWriter, RealsHaveTheirShortestTextAndADecimalPoint) {
    EXPECT_EQ(setting_real_text(25), "25.0");
    EXPECT_EQ(setting_real_text(-1), "-1.0");
    EXPECT_EQ(setting_real_text(0), "0.0");
    EXPECT_EQ(setting_real_text(-0.0), "-0.0");
    EXPECT_EQ(setting_real_text(0.1), "0.1");
    EXPECT_EQ(setting_real_text(9999), "9999.0");
    EXPECT_EQ(setting_real_text(0.1 + 0.2), "0.30000000000000004");
    // The shortest text, 1e+22, has no decimal point, so ".0" is put in before the exponent.
    // 1.5e-07 below already has one and stays as it is.
    EXPECT_EQ(setting_real_text(1e22), "1.0e+22");
    EXPECT_EQ(setting_real_text(1.5e-7), "1.5e-07");
    // Each reads back as the same number.
    for (double v : {25.0, 0.1 + 0.2, 1e22, 1.5e-7, 5e-324, 1.7976931348623157e308}) {
        double back = 0;
        // Reading back must give exactly the same double, also for the smallest denormal and the
        // largest finite value, so the comparison below allows no tolerance.
        ASSERT_TRUE(parse_real(setting_real_text(v), back)) << setting_real_text(v);
        EXPECT_EQ(back, v);
    }
}

TEST(SettingsWriter, RefusesARealTheFileCannotHold) {
    Settings s;
    s.cloud_radius_m = std::numeric_limits<double>::quiet_NaN();
    // The fault lies with the caller and not with an input file, so the writer throws
    // std::invalid_argument rather than RunStop.
    EXPECT_THAT(thrown_message<std::invalid_argument>([&] { (void)settings_file_bytes(s); }),
                HasSubstr("entry 33 (cloud_radius_m)"));
    // The radius is made valid again so that the second exception can only be due to the infinite
    // time step.
    s.cloud_radius_m = 3000;
    s.dt_s = -std::numeric_limits<double>::infinity();
    EXPECT_THROW((void)settings_file_bytes(s), std::invalid_argument);
}

}  // namespace
}  // namespace convcast

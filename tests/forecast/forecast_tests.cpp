// The core in memory: values in, values out, and what it does with faults
// that are not the input's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/checks.h"
#include "forecast/forecast.h"
#include "forecast/settings_fixture.h"
#include "forecast/settings_text.h"
#include "sounding/sounding_file.h"
#include "sounding_fixture.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::thrown_message;
using testing::sounding_of;

// Reads the file anew on each call and returns the settings by value, so a test can change its
// copy without affecting another test.
Settings example_settings() { return read_settings(testing::slurp(testing::example_case() / "in_settings.dat")); }
// Takes the name of a folder under the soundings directory and parses its input.dat. Levels in the
// result count from 1.
Sounding observed(const std::string& name) {
    return read_sounding_levels(testing::slurp(testing::soundings_dir() / name / "input.dat"));
}

// Level 2 repeats the 1000 hPa of level 1. The fault comes back as an outcome and a message, not
// as an exception, and the log entries are still handed over.
TEST(Forecast, AnUnusableSoundingGivesItsEntriesAndNoReport) {
    const Sounding sounding = sounding_of({{1000, 20, 10}, {1000, 19, 9}, {850, 10, 5}});
    const Forecast f = forecast(example_settings(), sounding);
    EXPECT_EQ(f.outcome, RunOutcome::input_error);
    EXPECT_THAT(f.message, HasSubstr("input.dat: the sounding is unusable"));
    EXPECT_TRUE(f.report.empty());
    EXPECT_FALSE(f.profile_built);
    EXPECT_FALSE(f.log_entries.empty());
    EXPECT_EQ(error_log_bytes(f), f.log_entries) << "no completion line without a report";
}

// The caller's own name for the settings stands in front of the complaint, followed by the entry's
// number, its field name and the value found.
TEST(Forecast, TheInputsAreNamedAsTheCallerNamesThem) {
    Settings settings = example_settings();
    settings.cloud_radius_m = 0;
    ForecastOptions options;
    options.settings_name = "settings of case 7";
    const Forecast f = forecast(settings, observed("oun_19970617_00z"), options);
    EXPECT_EQ(f.outcome, RunOutcome::input_error);
    EXPECT_THAT(f.message, HasSubstr("settings of case 7: entry 33 (cloud_radius_m) is 0"));
}

// The observer is called from inside forecast(), so its exception arises in the middle of the run.
// It must not escape: it becomes an outcome with exit status 5 and the exception's text, and no
// report is given.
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

// Runs four soundings one at a time, then all of them twice in eight threads, and compares the
// results. A difference would point to state shared between runs.
TEST(Forecast, ManyThreadsAtOnceGiveWhatOneGives) {
    const Settings settings = example_settings();
    const std::vector<std::string> names = {"oun_19970617_00z", "oun_20130120_12z", "jan_20060130_12z",
                                            "tbw_20000721_00z"};
    std::vector<Forecast> alone;
    for (const auto& name : names) alone.push_back(forecast(settings, observed(name)));
    // Sized before the first thread starts, so each thread assigns its own element and the vector
    // is not reallocated under it. The settings and names are shared but only read.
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

// The example sounding with every value changed by `change`.
Sounding changed(const Sounding& s, double pressure_factor, double temperature_shift) {
    // Starts from a copy, so what is not set below carries over. A factor of 100 turns hPa into Pa
    // (962 becomes 96200) and a shift of 273.15 turns Celsius into kelvin. The dew point moves
    // with the temperature, so the difference between them stays.
    Sounding out = s;
    for (int k = 1; k <= s.level_count; ++k) {
        out.pressure_hpa[k] = s.pressure_hpa[k] * pressure_factor;
        out.temperature_c[k] = s.temperature_c[k] + temperature_shift;
        out.dew_point_c[k] = s.dew_point_c[k] + temperature_shift;
    }
    return out;
}

// Returns the notes that contain the given part, in their order. The tests use the size of the
// result to check that a note comes once, or not at all.
std::vector<std::string> notes_with(const Forecast& f, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& note : f.notes)
        if (note.find(part) != std::string::npos) found.push_back(note);
    return found;
}

// Denver, 30 July 2016 12Z: the lowest level is the ground at 838 hPa.
TEST(AdjustmentNotes, AnAdjustmentWhoseTopIsAtOrBelowTheGroundIsNamedAndChangesNothing) {
    const Sounding denver = observed("den_20160730_12z");
    // The tops in the cases below are chosen around this pressure, so the test stops if the
    // sounding has another.
    ASSERT_EQ(denver.pressure_hpa[1], 838.0);
    const Forecast plain = forecast(example_settings(), denver);
    ASSERT_EQ(plain.outcome, RunOutcome::completed) << plain.message;
    EXPECT_TRUE(notes_with(plain, "adjustment").empty());

    const struct {
        const char* name;
        int t_on, td_on;
        double t_top, td_top;
        // One note for each adjustment that is on and whose top is at or above 838 hPa in
        // pressure. With both on, 850 gives 2; 838 itself still gives 1; 837.9 gives none, because
        // the ground level then lies inside the adjusted layer and the report changes.
        int notes;  // adjustment notes expected
        bool report_unchanged;
    } cases[] = {
        {"temperature, top 850 hPa below the ground", 1, 0, 850, 850, 1, true},
        {"dew point, top 850 hPa", 0, 1, 850, 850, 1, true},
        {"both, top 850 hPa", 1, 1, 850, 850, 2, true},
        {"top at the ground's pressure", 1, 0, 838, 850, 1, true},
        {"top just above the ground", 1, 0, 837.9, 850, 0, false},
        {"top 150 hPa above the ground", 1, 1, 688, 688, 0, false},
        {"both off", 0, 0, 850, 850, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = example_settings();
        settings.t_adjust_on = c.t_on;
        settings.td_adjust_on = c.td_on;
        settings.t_adjust_top_hpa = c.t_top;
        settings.td_adjust_top_hpa = c.td_top;
        // Surface values are set in every case, also with both adjustments off, where the
        // unchanged report shows that they have no effect by themselves.
        settings.t_surface_c = 30;
        settings.td_surface_c = 16;
        const Forecast f = forecast(settings, denver);
        ASSERT_EQ(f.outcome, RunOutcome::completed) << f.message;
        const std::vector<std::string> notes = notes_with(f, "adjustment is on");
        EXPECT_EQ(notes.size(), static_cast<std::size_t>(c.notes));
        for (const std::string& note : notes) {
            EXPECT_THAT(note, HasSubstr("changes no level"));
            EXPECT_THAT(note, HasSubstr("lowest level's pressure, 838 hPa"));
        }
        // The arithmetic is as it was: an adjustment whose top is under the ground changes nothing.
        EXPECT_EQ(f.report == plain.report, c.report_unchanged);
        // The notes travel beside the log: neither a note nor an adjustment adds anything to the
        // log entries.
        EXPECT_EQ(f.log_entries, plain.log_entries);
    }
}

// Calls adjustment_notes directly, without a run. The top it suggests comes from the lowest
// level's pressure: 838 - 150 = 688 hPa.
TEST(AdjustmentNotes, TheNoteNamesTheSettingsAndTheirValues) {
    Settings settings = example_settings();
    settings.t_adjust_on = 1;
    const std::vector<std::string> notes = adjustment_notes(settings, 838);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "the temperature adjustment is on (setting 5, t_adjust_on) but changes no level: its top pressure, "
              "850 hPa (setting 7, t_adjust_top_hpa), is at or above the lowest level's pressure, 838 hPa; a top "
              "below it, e.g. 688 hPa, adjusts the lowest 150 hPa ('--surface T,TD' sets both adjustments so)");
    settings.t_adjust_on = 0;
    settings.td_adjust_on = 5;  // any value but 0 is on
    // A top equal to the lowest level's pressure is the boundary, and it still gives the note. The
    // temperature adjustment is off again, so the dew point's note stands alone.
    settings.td_adjust_top_hpa = 1000;
    const std::vector<std::string> dew = adjustment_notes(settings, 1000);
    ASSERT_EQ(dew.size(), 1u);
    EXPECT_THAT(dew[0], HasSubstr("the dew-point adjustment is on (setting 8, td_adjust_on)"));
    EXPECT_THAT(dew[0], HasSubstr("1000 hPa (setting 10, td_adjust_top_hpa)"));
}

// A sounding of two levels, the top at `top_m` and 300 hPa, -40 C, 0.25 g/kg.
ConditionedSounding two_levels(double top_m) {
    ConditionedSounding s(2);
    s.height_m[1] = 0;
    s.height_m[2] = top_m;
    s.pressure_hpa[1] = 1000;
    s.pressure_hpa[2] = 300;
    // Level 1 is given no temperature or humidity, because the note quotes the last level. The
    // humidity is in kg/kg, so 0.00025 is printed as 0.25 g/kg.
    s.temperature_c[2] = -40;
    s.specific_humidity[2] = 0.00025;
    return s;
}

// Two comparisons choose the text. A sounding that ends at or above the model's top gives no note.
// Otherwise the cloud top decides: for a sounding ending at 9 km, a cloud of 8.9 km gives a
// remark, and one of 9.0 km gives the stronger note that the forecast depends on unobserved air.
TEST(SoundingTopNote, SaysWhereTheSoundingEndsBelowTheModelsTopAndWhetherTheCloudReachedIt) {
    Settings settings = example_settings();  // 81 levels of 200 m: the top at 16 km
    const struct {
        const char* name;
        double sounding_top_m;
        double cloud_top_km;
        // The model's top is (nz - 1) x dz_m: 80 x 200 m = 16000 m for 81 levels, and 9 x 200 m =
        // 1800 m for 10.
        int nz;
        std::string note;
    } cases[] = {
        {"above the model's top", 16000.5, 15.9, 81, ""},
        {"at the model's top", 16000, 16.0, 81, ""},
        {"below it, the cloud lower", 9000, 8.9, 81,
         "case 1: the sounding ends at 9.00 km (300 hPa), below the model's top at 16.00 km ((nz - 1) x dz_m = 80 x "
         "200 m): above it the environment is not observed but continued with the last level's temperature, -40.0 C "
         "(isothermal), and specific humidity, 0.25 g/kg; the cloud top, 8.90 km, stayed below the sounding's top"},
        {"below it, the cloud as high", 9000, 9.0, 81,
         "case 1: the cloud top reached 9.00 km, at or above the sounding's top at 9.00 km (300 hPa): the forecast "
         "depends on air the sounding did not observe, continued up to the model's top at 16.00 km ((nz - 1) x dz_m "
         "= 80 x 200 m) with the last level's temperature, -40.0 C (isothermal), and specific humidity, 0.25 g/kg; a "
         "sounding that reaches higher is needed for a forecast to trust"},
        {"below a column of 10 levels", 1500, 0, 10,
         "case 1: the sounding ends at 1.50 km (300 hPa), below the model's top at 1.80 km ((nz - 1) x dz_m = 9 x 200 "
         "m): above it the environment is not observed but continued with the last level's temperature, -40.0 C "
         "(isothermal), and specific humidity, 0.25 g/kg; the cloud top, 0.00 km, stayed below the sounding's top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.nz = c.nz;
        ForecastSummary summary;
        // No model run is needed, as the note takes the cloud's height from this field.
        summary.max_top_height_km = c.cloud_top_km;
        EXPECT_EQ(sounding_top_note(two_levels(c.sounding_top_m), settings, summary, "case 1"), c.note);
    }
}

TEST(SoundingTopNote, AForecastOfASoundingThatEndsLowCarriesItAndKeepsItsFiles) {
    const Sounding whole = observed("oun_19970617_00z");
    // Counts the levels from the ground up to and including 500 hPa. The loop looks one level
    // ahead and ends at the first pressure below 500, so it relies on a sounding that goes higher.
    int levels = 0;
    while (whole.pressure_hpa[levels + 1] >= 500) ++levels;
    Sounding cut(levels);
    for (int k = 1; k <= levels; ++k) {
        cut.pressure_hpa[k] = whole.pressure_hpa[k];
        cut.temperature_c[k] = whole.temperature_c[k];
        cut.dew_point_c[k] = whole.dew_point_c[k];
    }
    ForecastOptions options;
    options.sounding_name = "cut.dat";
    const Forecast f = forecast(example_settings(), cut, options);
    ASSERT_EQ(f.outcome, RunOutcome::completed) << f.message;
    // The cut sounding ends at 5.42 km while the cloud grows to 7.60 km, so the stronger form of
    // the note is expected, under the caller's name for the sounding.
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_THAT(f.notes[0], ::testing::StartsWith("cut.dat: the cloud top reached 7.60 km, at or above the sounding's "
                                                  "top at 5.42 km (500 hPa)"));
    // The air missing from the sounding is reported in the note alone; the log stays empty and the
    // run still completes.
    EXPECT_EQ(f.log_entries, "");
    // The uncut sounding gives no note with the same settings, so the one above comes from the
    // cut.
    EXPECT_TRUE(forecast(example_settings(), whole).notes.empty());
}

TEST(LogWarnings, TheWarningEntriesComeAsDataBesideTheUnchangedBytes) {
    // Level 1 hot, level 3 a dew point far too low, levels 4 and 5 both too cold.
    const Sounding s = sounding_of({{1000, 55, 20},
                                    {900, 14, 10},
                                    {800, 5, -120},
                                    {700, -101, -102},
                                    {600, -105, -110},
                                    {500, -20, -30}});
    const Forecast f = forecast(example_settings(), s);
    ASSERT_EQ(f.outcome, RunOutcome::completed) << f.message;
    // The log is in code page 1251 and is converted to UTF-8 for the comparison. An entry takes
    // three lines, each ended by CR LF: a single space, the warning, and the level with its value
    // to one decimal.
    const std::string entry_t = "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры.";
    const std::string entry_td = "ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры точки росы.";
    EXPECT_EQ(cp1251_to_utf8(f.log_entries), " \r\n" + entry_t + "\r\nСтрока:   1 Значение:   55.0\r\n"
                                             " \r\n" + entry_td + "\r\nСтрока:   3 Значение: -120.0\r\n"
                                             " \r\n" + entry_t + "\r\nСтрока:   4 Значение: -101.0\r\n"
                                             " \r\n" + entry_td + "\r\nСтрока:   4 Значение: -102.0\r\n"
                                             " \r\n" + entry_t + "\r\nСтрока:   5 Значение: -105.0\r\n"
                                             " \r\n" + entry_td + "\r\nСтрока:   5 Значение: -110.0\r\n");
    // The same six warnings as data, in the log's order: level by level, the temperature before
    // the dew point where both are out of range. Levels 2 and 6 lie within -100 to 50 C and give
    // none.
    const struct {
        WarningKind kind;
        int level;
        double value;
    } expected[] = {{WarningKind::strange_temperature, 1, 55},  {WarningKind::strange_dew_point, 3, -120},
                    {WarningKind::strange_temperature, 4, -101}, {WarningKind::strange_dew_point, 4, -102},
                    {WarningKind::strange_temperature, 5, -105}, {WarningKind::strange_dew_point, 5, -110}};
    // Ends the test if the count differs, because the loop below uses the size of the warnings to
    // index the expected ones.
    ASSERT_EQ(f.warnings.size(), std::size(expected));
    for (std::size_t i = 0; i < f.warnings.size(); ++i) {
        EXPECT_EQ(f.warnings[i].kind, expected[i].kind) << i;
        EXPECT_EQ(f.warnings[i].level, expected[i].level) << i;
        EXPECT_EQ(f.warnings[i].value, expected[i].value) << i;
    }
    // All six warnings share one note. The strange temperatures at levels 1, 4 and 5 are written
    // as "1, 4-5", the dew points at 3, 4 and 5 as "3-5".
    const std::vector<std::string> notes = notes_with(f, "in error.log");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "input.dat: 6 warnings in error.log: 3 strange temperatures (levels 1, 4-5), 3 strange dew "
                        "points (levels 3-5) (above 50 C or below -100 C)");
}

TEST(LogWarnings, TheNoteCountsEachKind) {
    // The value is left at 0, as the note gives kinds, levels and steps but no values. The step is
    // shown for a non-finite state.
    const auto warning = [](WarningKind kind, int level, int step = 0) { return LogWarning{kind, level, step, 0}; };
    // Without a name from the caller, strange values alone are put down to input.dat; with a
    // non-finite model state among them the note has no such opening. The limits in brackets are
    // added when a strange temperature or dew point is counted, and left out for a model state by
    // itself.
    const struct {
        std::vector<LogWarning> warnings;
        const char* note;
    } cases[] = {
        {{}, ""},
        {{warning(WarningKind::strange_temperature, 7)},
         "input.dat: 1 warning in error.log: 1 strange temperature (level 7) (above 50 C or below -100 C)"},
        {{warning(WarningKind::strange_dew_point, 2), warning(WarningKind::strange_dew_point, 3)},
         "input.dat: 2 warnings in error.log: 2 strange dew points (levels 2-3) (above 50 C or below -100 C)"},
        {{warning(WarningKind::non_finite_state, 40, 12)},
         "1 warning in error.log: 1 non-finite model state (step 12, model level 40)"},
        {{warning(WarningKind::strange_temperature, 1), warning(WarningKind::non_finite_state, 3, 5)},
         "2 warnings in error.log: 1 strange temperature (level 1), 1 non-finite model state (step 5, model level 3) "
         "(above 50 C or below -100 C)"},
    };
    for (const auto& c : cases) EXPECT_EQ(warnings_note(c.warnings), c.note);
    // A name from the caller takes the place of input.dat.
    EXPECT_EQ(warnings_note({warning(WarningKind::strange_temperature, 1)}, "sounding 4"),
              "sounding 4: 1 warning in error.log: 1 strange temperature (level 1) (above 50 C or below -100 C)");
}

// Levels are sorted and repeats dropped before neighbours are joined, so 3, 1, 2, 2 gives 1-3. The
// limit counts runs, not levels: seven levels in four runs pass a limit of 6. Five runs with a
// limit of 3 end in "...", while exactly three are written in full.
TEST(LogWarnings, LevelsAreWrittenAsRuns) {
    const struct {
        std::vector<int> levels;
        std::size_t at_most;
        const char* text;
    } cases[] = {
        {{}, 6, ""},
        {{5}, 6, "5"},
        {{1, 2, 3}, 6, "1-3"},
        {{3, 1, 2, 2}, 6, "1-3"},
        {{1, 3, 5, 6, 7, 1000, 1001}, 6, "1, 3, 5-7, 1000-1001"},
        {{1, 3, 5, 7, 9}, 3, "1, 3, 5, ..."},
        {{1, 3, 5}, 3, "1, 3, 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(level_ranges(c.levels, c.at_most), c.text);
}

TEST(LogWarnings, AnUnstableRunCountsItsWarning) {
    Settings settings = example_settings();
    // With a time step of 1000 s the model state becomes non-finite within the 40 steps.
    settings.dt_s = 1000;
    settings.step_count = 40;
    const Forecast f = forecast(settings, observed("oun_19970617_00z"));
    ASSERT_EQ(f.outcome, RunOutcome::unstable);
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_EQ(f.warnings[0].kind, WarningKind::non_finite_state);
    EXPECT_GT(f.warnings[0].step, 0);
    // The text searched for ends before the step number, so the test does not depend on the exact
    // step at which the state breaks down.
    EXPECT_EQ(notes_with(f, "1 warning in error.log: 1 non-finite model state (step ").size(), 1u);
}

TEST(LogWarnings, WarningsBeforeAStopAreKept) {
    // A hot first level, then a sounding too long for the profile with thinning off.
    std::vector<SoundingLevel> levels;
    // Sixty levels from 1000 down to 410 hPa. The dew point falls from -40 to -99 C, just inside
    // the limit of -100, so the 52 C at level 1 is the one strange value.
    for (int k = 0; k < 60; ++k) levels.push_back({1000.0 - 10 * k, (k == 0 ? 52.0 : 20.0 - k), -40.0 - k});
    Settings settings = example_settings();
    // With thinning off all 60 levels are kept, more than the 40 allowed, and the run stops. The
    // warning recorded before that must survive both as data and in the notes.
    settings.thinning_on = 0;
    const Forecast f = forecast(settings, sounding_of(levels));
    ASSERT_EQ(f.outcome, RunOutcome::input_error);
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_EQ(notes_with(f, "1 strange temperature (level 1)").size(), 1u);
}

// The limits are strict: 1100 hPa and 60 C pass, 1100.5 and 60.5 do not. The pressure is judged at
// the lowest level, the temperature and dew point by their highest values, which share one note. A
// sounding without levels gives no note.
TEST(UnitNotes, ValuesThatCannotBeHectopascalsAndCelsiusAreNamed) {
    const Sounding oun = observed("oun_19970617_00z");
    const struct {
        const char* name;
        Sounding sounding;
        std::vector<std::string> notes;
    } cases[] = {
        {"hPa and C", oun, {}},
        {"Pa", changed(oun, 100, 0),
         {"input.dat: the lowest level's pressure is 96200 hPa, above 1100 hPa, more than air at the ground has: "
          "the pressures look like Pa; expected hPa"}},
        {"kelvin", changed(oun, 1, 273.15),
         {"input.dat: temperatures up to 304.75 C (level 1) and dew points up to 296.15 C (level 1), above 60 C, "
          "hotter than any air: they look like kelvin; expected degrees Celsius"}},
        {"1100 hPa, 60 C: still air", sounding_of({{1100, 60, 20}, {900, 10, 5}}), {}},
        {"just above", sounding_of({{1100.5, 60.5, 20}, {900, 10, 5}}),
         {"input.dat: the lowest level's pressure is 1100.5 hPa, above 1100 hPa, more than air at the ground has: "
          "the pressures look like Pa; expected hPa",
          "input.dat: temperatures up to 60.5 C (level 1), above 60 C, hotter than any air: they look like kelvin; "
          "expected degrees Celsius"}},
        {"a dew point alone", sounding_of({{1000, 20, 10}, {900, 10, 61}}),
         {"input.dat: dew points up to 61 C (level 2), above 60 C, hotter than any air: they look like kelvin; "
          "expected degrees Celsius"}},
        {"no levels", Sounding(0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unit_notes(c.sounding), c.notes);
    }
    // The Pa case expects 96200 in its note, which is this value times 100.
    ASSERT_EQ(oun.pressure_hpa[1], 962.0);
}

TEST(UnitNotes, APascalSoundingRunsWithTheNoteAndAKelvinOneStopsWithAHint) {
    const Sounding oun = observed("oun_19970617_00z");
    const Forecast pa = forecast(example_settings(), changed(oun, 100, 0));
    EXPECT_EQ(pa.outcome, RunOutcome::completed) << pa.message;  // it runs, as if valid: hence the note
    EXPECT_EQ(notes_with(pa, "look like Pa").size(), 1u);

    // The kelvin sounding fails the check that heights rise, and the message of that stop carries
    // the hint about the unit. The note is kept although the run did not complete.
    const Forecast k = forecast(example_settings(), changed(oun, 1, 273.15));
    EXPECT_EQ(k.outcome, RunOutcome::input_error);
    EXPECT_EQ(notes_with(k, "look like kelvin").size(), 1u);
    EXPECT_THAT(k.message, HasSubstr("expected a height that rises with falling pressure"));
    EXPECT_THAT(k.message, HasSubstr("; the temperatures, up to 304.75 C, look like kelvin; expected degrees "
                                     "Celsius (subtract 273.15)"));
}

TEST(UnitNotes, AHeightMessageWithoutKelvinHasNoHint) {
    // A dew point so far above freezing that the vapour pressure makes the height fall; temperatures of air.
    ConditionedSounding c(2);
    c.pressure_hpa[1] = 1000;
    c.pressure_hpa[2] = 900;
    c.temperature_c[1] = 20;
    c.temperature_c[2] = 15;
    c.height_m[1] = 0;
    // The height falls by 5 m while the pressure falls too, which the check refuses with a
    // RunStop. As the heights are set by hand, the temperatures here decide only whether the hint
    // is added.
    c.height_m[2] = -5;
    const std::string air = thrown_message<RunStop>([&] { check_heights_rise(c); });
    EXPECT_THAT(air, Not(HasSubstr("kelvin")));
    EXPECT_THAT(air, HasSubstr("is not physically possible"));
    // This is 20 C written in kelvin. Changing this one level is enough to bring the hint, which
    // quotes the highest temperature.
    c.temperature_c[1] = 293.15;
    EXPECT_THAT(thrown_message<RunStop>([&] { check_heights_rise(c); }),
                HasSubstr("the temperatures, up to 293.15 C, look like kelvin"));
}

// A sounding of `n` levels 0.75 hPa apart: none a standard level, all close.
Sounding many_levels(int n) {
    std::vector<SoundingLevel> levels;
    // Even 1200 levels keep a positive pressure: 999 - 1199 x 0.75 = 99.75 hPa at the last.
    for (int i = 0; i < n; ++i) levels.push_back({999.0 - i * 0.75, 20 - i * 0.01, 10 - i * 0.01});
    return sounding_of(levels);
}

TEST(TooManyLevels, TheMessageSaysWhatToChange) {
    const struct {
        const char* name;
        int thinning_on;
        // Has no effect while thinning is off. With it on, 0.5 hPa is less than the 0.75 hPa
        // between levels, so none is dropped and all 78 remain, above the 40 allowed.
        double step;
        int levels;
        std::vector<std::string> message_has;
        // The count field is three characters wide: 78 is padded with a blank, while 1200 does not
        // fit and shows as ***. The message gives the full number and explains the stars.
        std::string log_count;  // the entry's count field, as it was
    } cases[] = {
        {"thinning off", 0, 25, 78,
         {"input.dat: the sounding keeps 78 levels and thinning is off; at most 40 are allowed: turn thinning on "
          "(setting 3, thinning_on = 1) or raise its step (setting 4, thinning_min_dp_hpa) (the entry is in "
          "error.log)"},
         "Уровней:  78 "},
        {"thinning on, a small step", 1, 0.5, 78,
         {"input.dat: the sounding keeps 78 levels after thinning with a step of 0.5 hPa; at most 40 are allowed: "
          "raise the step (setting 4, thinning_min_dp_hpa) (the entry is in error.log)"},
         "Уровней:  78 "},
        {"more than 999, thinning off", 0, 25, 1200,
         {"the sounding keeps 1200 levels and thinning is off", "turn thinning on (setting 3",
          "(the entry is in error.log, whose count field shows *** above 999)"},
         "Уровней: *** "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = example_settings();
        settings.thinning_on = c.thinning_on;
        settings.thinning_min_dp_hpa = c.step;
        const Forecast f = forecast(settings, many_levels(c.levels));
        EXPECT_EQ(f.outcome, RunOutcome::input_error);
        for (const std::string& part : c.message_has) EXPECT_THAT(f.message, HasSubstr(part));
        // The log entry advises a larger step in every case. The message fits its advice to the
        // settings instead, and suggests turning thinning on only where it is off.
        EXPECT_THAT(f.message, Not(HasSubstr("raise the thinning's minimum pressure step")));
        // The entry's bytes are as they always were.
        EXPECT_EQ(cp1251_to_utf8(f.log_entries),
                  " \r\nОШИБКА. После прореживания осталось слишком много уровней зондирования.\r\n" + c.log_count +
                      "допустимо не более 40; увеличьте минимальный шаг прореживания по давлению.\r\n");
    }
}

}  // namespace
}  // namespace convcast

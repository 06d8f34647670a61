// The library's interface (include/convcast/convcast.h): the same results as
// the plain run, byte for byte, for every observed sounding; settings by
// name; the trace; many runs at once; the importers.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "convcast/convcast.h"
#include "common/settings.h"
#include "common/text_output.h"
#include "forecast/forecast.h"
#include "forecast/settings_text.h"
#include "sounding/sounding_file.h"
#include "test_support.h"
#include "tools/trace/trace.h"

namespace {

namespace api = convcast::api;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using convcast::testing::thrown_message;

// Where the stored outputs of one sounding lie; RunGivesThePlainRunsFiles reads output.dat,
// error.log and fort.99 from here.
fs::path reference_dir(const std::string& name) {
    return convcast::testing::source_dir() / "tests" / "cases" / "reference" / name;
}

// The raw bytes, not parsed: tests compare them whole, edit them to provoke a read error, or hand
// them to the core's own reader.
std::string example_settings_bytes() {
    return convcast::testing::slurp(convcast::testing::example_case() / "in_settings.dat");
}

// Read through the API from the file, so the sounding's name is the path of its input.dat; the
// tests that expect a message to start with s.name rely on that.
api::Sounding sounding_of(const std::string& name) {
    return api::read_sounding_file((convcast::testing::soundings_dir() / name / "input.dat").string());
}

// The API's UTF-8 text has bare line feeds while the files' bytes have CR LF, so the expected side
// loses its carriage returns before the two are compared.
std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The report's number after `label`, as it prints it (one decimal).
double report_value(const std::string& report_utf8, const std::string& label) {
    const std::size_t at = report_utf8.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    // stod skips leading blanks and line breaks and stops at the first character that is not part
    // of the number, so a label may end in a newline and a unit may follow the value. With a label
    // that occurs twice, the first occurrence counts.
    return std::stod(report_utf8.substr(at + label.size()));
}

// Ties three things together: the built-in defaults, the example case's file, and the core's field
// table from which names, types and descriptions are checked. A setting added or moved in one of
// them but not in the others fails here.
TEST(ApiSettings, DefaultsAreTheExampleCaseAndNamesAreTheFileOrder) {
    const api::Settings defaults;
    EXPECT_EQ(defaults, api::read_settings(example_settings_bytes()));
    EXPECT_EQ(defaults, api::Settings::defaults());
    // Compared inside EXPECT_TRUE, so a failure does not print both files; the byte comparisons
    // further down do the same.
    EXPECT_TRUE(api::settings_file_bytes(defaults) == example_settings_bytes());

    const auto& fields = convcast::setting_fields();
    for (const api::SettingInfo& info : api::setting_list()) {
        // Positions count from 1 and the table from 0: nz, entry 13, is fields[12].
        const auto& field = fields[static_cast<std::size_t>(info.position - 1)];
        EXPECT_EQ(info.name, field.name);
        // The member is a variant of pointers to members; the alternative it holds tells an
        // integer setting from a real one.
        EXPECT_EQ(info.integer, std::holds_alternative<std::int32_t convcast::Settings::*>(field.member)) << info.name;
        // The description is the table's, with the table's unit.
        EXPECT_TRUE(info.description.starts_with(field.description)) << info.name << ": " << info.description;
        if (!field.unit.empty()) {
            EXPECT_TRUE(info.description.ends_with(field.unit)) << info.name;
        }
        // Compares addresses, not contents: find_setting must return a pointer into the very list
        // that setting_list hands out, so that list cannot be a fresh copy per call.
        EXPECT_EQ(api::find_setting(info.name), &info);
    }
    EXPECT_EQ(defaults.get("nz"), 81);
    EXPECT_EQ(defaults.get("cloud_radius_m"), 3000);
    EXPECT_EQ(defaults.at(52), -1.0);
    // An unknown name is a null pointer here, whereas set and get throw std::out_of_range for it.
    EXPECT_EQ(api::find_setting("radius"), nullptr);
}

// Two kinds of refusal are kept apart: a name or position that does not exist is
// std::out_of_range, a value the setting cannot hold is InputError.
TEST(ApiSettings, SetByNameAndRefuseWhatTheSettingCannotHold) {
    api::Settings s;
    s.set("cloud_radius_m", 2500);
    s.set("nz", 61);
    EXPECT_EQ(s.get("cloud_radius_m"), 2500);
    EXPECT_NE(s, api::Settings());
    // Changed settings survive being written as a file and read back, not just the defaults.
    EXPECT_EQ(api::read_settings(api::settings_file_bytes(s)), s);

    EXPECT_THROW(s.set("radius", 1), std::out_of_range);
    EXPECT_THROW((void)s.get("radius"), std::out_of_range);
    EXPECT_THROW((void)s.at(54), std::out_of_range);
    // nz is an integer setting, so 2.5 is refused rather than rounded; the message gives both the
    // entry number and the name.
    EXPECT_THAT(thrown_message<api::InputError>([&] { s.set("nz", 2.5); }), HasSubstr("entry 13 (nz) is 2.5"));
    // 3e9 is a whole number but exceeds the largest 32-bit integer, 2147483647, so here it is the
    // range that refuses it.
    EXPECT_THROW(s.set("step_count", 3e9), api::InputError);
    // A real setting has no integer check to catch NaN, so it needs a refusal of its own.
    EXPECT_THROW(s.set("dt_s", std::numeric_limits<double>::quiet_NaN()), api::InputError);
    // nz was set to 61 before the attempt with 2.5; a refused set must leave the old value in
    // place.
    EXPECT_EQ(s.get("nz"), 61);  // unchanged by the refused values
}

TEST(ApiSettings, ReadErrorsAreThePrograms) {
    std::string bytes = example_settings_bytes();
    // The value of entry 13 (nz) is line 39: "81" written as a real.
    const std::size_t at = bytes.find("\r\n81\r\n");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 6, "\r\n81.0\r\n");
    EXPECT_EQ(thrown_message<api::InputError>([&] { (void)api::read_settings(bytes); }),
              "in_settings.dat:39: entry 13 (nz): found \"81.0\", expected an integer "
              "(digits, no decimal point or exponent)");
    // A file that cannot be opened is a FileError, distinct from the InputError for bad contents.
    EXPECT_THROW((void)api::read_settings_file("/nonexistent/in_settings.dat"), api::FileError);
}

// The parameter is a sounding's folder name, used both for its input and for its reference
// outputs. The fixture itself holds no state.
class ApiObservedSounding : public ::testing::TestWithParam<std::string> {};

TEST_P(ApiObservedSounding, RunGivesThePlainRunsFiles) {
    const std::string name = GetParam();
    const api::Result result = api::run(sounding_of(name), api::Settings());
    // An assertion rather than an expectation: the checks below read figures out of the report,
    // which a run that did not complete may lack.
    ASSERT_EQ(result.outcome, api::Outcome::completed) << result.message;
    EXPECT_TRUE(result.message.empty());
    const std::string report = convcast::testing::slurp(reference_dir(name) / "output.dat");
    EXPECT_TRUE(result.report_bytes == report) << name << ": report differs";
    EXPECT_TRUE(result.error_log_bytes == convcast::testing::slurp(reference_dir(name) / "error.log")) << name;
    EXPECT_TRUE(result.profile_bytes == convcast::testing::slurp(reference_dir(name) / "fort.99")) << name;
    // The text form is the same report decoded from code page 1251 to UTF-8 with the carriage
    // returns dropped, so the two cannot drift apart.
    EXPECT_EQ(result.report_text, without_cr(convcast::cp1251_to_utf8(report)));

    // The summary at full precision rounds to the report's figures.
    const api::Summary& s = result.summary;
    const std::string& text = result.report_text;
    // The report rounds to one decimal, so the full value may differ from it by half a unit of
    // that digit: 12.34 is printed as 12.3, which is 0.04 off. The extra 1e-9 absorbs
    // floating-point error when a value lies right at the half.
    EXPECT_NEAR(s.max_top_height_km, report_value(text, "облака: "), 0.05 + 1e-9);
    EXPECT_NEAR(s.max_updraft_ms, report_value(text, "скорости: "), 0.05 + 1e-9);
    // An optional of the summary has a value exactly when the report has the matching section, so
    // a missing hail layer is an empty optional and not a zero height.
    EXPECT_EQ(s.dangerous_hail_top_km.has_value(), text.find("Слой опасного града") != std::string::npos);
    EXPECT_EQ(s.dangerous_hail_bottom_km.has_value(), s.dangerous_hail_top_km.has_value());
    EXPECT_EQ(s.especially_dangerous_hail_top_km.has_value(), text.find("Слой особо опасного") != std::string::npos);
    EXPECT_EQ(s.thunderstorm, text.find("Гроза прогнозируется.") != std::string::npos);
    if (s.dangerous_hail_top_km) {
        // The first number after the section's heading is the layer's bottom. The top is checked
        // just for lying above it.
        EXPECT_NEAR(*s.dangerous_hail_bottom_km, report_value(text, "Слой опасного града:\n"), 0.05 + 1e-9);
        EXPECT_GT(*s.dangerous_hail_top_km, *s.dangerous_hail_bottom_km);
    }
}

// The last argument turns the sounding's name into the test's name. GoogleTest accepts only
// letters, digits and underscores there, and no duplicates, which limits how a new sounding's
// folder may be called.
INSTANTIATE_TEST_SUITE_P(AllSoundings, ApiObservedSounding,
                         ::testing::ValuesIn(convcast::testing::sounding_names()),
                         [](const auto& info) { return info.param; });

TEST(ApiRun, LogEntriesAreTheErrorLogsInUtf8) {
    // A sounding whose first level has the dew point above the temperature: a
    // warning entry, and the run goes on.
    for (const std::string& name : convcast::testing::sounding_names()) {
        const api::Result result = api::run(sounding_of(name), api::Settings());
        std::string joined;
        // Rebuilds the log from its entries: each is framed by a line holding one blank before it
        // and a line break after it, and the closing line follows once. A run without entries must
        // therefore give a log of the closing line alone.
        for (const std::string& entry : result.log_entries) joined += " \n" + entry + "\n";
        joined += "Расчет окончен.\n";
        EXPECT_EQ(joined, without_cr(convcast::cp1251_to_utf8(result.error_log_bytes))) << name;
    }
}

// Messages and notes name the sounding as it came: its file, the caller's
// name, or as built in memory; the notes found before a stop are kept.
TEST(ApiRun, MessagesAndNotesNameTheSoundingsSource) {
    const fs::path file = convcast::testing::soundings_dir() / "oun_19970617_00z" / "input.dat";
    api::Sounding pascals = api::read_sounding_file(file.string());
    // From hPa to Pa: the lowest level's 962 becomes 96200, the figure the note quotes. This alone
    // gives a note; the swap on the next line is what stops the run.
    for (double& p : pascals.pressure_hpa) p *= 100;
    std::swap(pascals.pressure_hpa[1], pascals.pressure_hpa[2]);  // and out of order
    const struct {
        const char* name;
        std::string given;  // the sounding's name; empty: none
        std::string shown;  // how messages name it
    } cases[] = {
        {"read from a file", file.string(), file.string()},
        {"named by the caller", "OUN 1997-06-17 00Z", "OUN 1997-06-17 00Z"},
        {"built in memory", "", "<sounding built in memory>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, since the name is changed and the damaged levels must stay
        // the same for all three.
        api::Sounding s = pascals;
        s.name = c.given;
        const api::Result result = api::run(s, api::Settings());
        EXPECT_EQ(result.outcome, api::Outcome::input_error);
        EXPECT_THAT(result.message, StartsWith(c.shown + ": the sounding is unusable: the pressure does not decrease"));
        // Asserted before notes[0] is read. The note must be there although the run ended in an
        // input error, and there must be no second one.
        ASSERT_EQ(result.notes.size(), 1u);
        EXPECT_THAT(result.notes[0], StartsWith(c.shown + ": the lowest level's pressure is 96200 hPa"));
        EXPECT_THAT(result.notes[0], HasSubstr("the pressures look like Pa; expected hPa"));
    }
    // Two pressures, two temperatures and one dew point, with the name left empty: lists of
    // unequal length are reported with their counts, under the name for soundings built in memory.
    EXPECT_EQ(api::run(api::Sounding{{1000, 900}, {20, 10}, {10}, {}}, api::Settings()).message,
              "<sounding built in memory>: the sounding has 2 pressures, 2 temperatures and 1 dew points; expected one "
              "of each per level");

    const std::string source = convcast::testing::slurp(convcast::testing::soundings_dir() / "oun_19990504_00z" / "source.txt");
    // Text imported from memory has no path to be named after and gets a fixed name; the import
    // from a file takes the path as it was given.
    EXPECT_EQ(api::import_sounding(source).sounding.name, "<imported sounding>");
    const fs::path source_file = convcast::testing::soundings_dir() / "oun_19990504_00z" / "source.txt";
    EXPECT_EQ(api::import_sounding_file(source_file.string()).sounding.name, source_file.string());
    EXPECT_EQ(api::read_sounding("1000 20 10\n", nullptr, "mine.dat").name, "mine.dat");
    // Equal levels are equal soundings, whatever their names.
    EXPECT_EQ(api::read_sounding("1000 20 10\n", nullptr, "a"), api::read_sounding("1000 20 10\n", nullptr, "b"));
}

TEST(ApiRun, ASoundingThatEndsLowIsNotedAndADecimalCommaWhenRead) {
    // The Norman sounding up to 500 hPa: the cloud reaches above its top.
    std::vector<std::string> notes;
    api::Sounding cut = api::read_sounding(
        "962 31.6 23\n850 19.4 18.9\n700 8.4 1.4\n500 -9.5 -33.5\n", &notes, "cut.dat");
    // The low top is no fault of the file, so reading it gives no note. It shows up once the cloud
    // has been computed, and then in the result's own notes.
    EXPECT_TRUE(notes.empty());
    const api::Result result = api::run(cut, api::Settings());
    ASSERT_EQ(result.outcome, api::Outcome::completed) << result.message;
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_THAT(result.notes[0], StartsWith("cut.dat: the cloud top reached "));
    EXPECT_THAT(result.notes[0], HasSubstr("at or above the sounding's top at"));

    (void)api::read_sounding("962,00 31,60 23,00\n", &notes, "comma.dat");
    // The vector was still empty after the first reading, so this one note belongs to the line
    // with decimal commas.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], StartsWith("comma.dat:1: found \"962,00\", a number with a decimal comma; a decimal point "
                                     "is expected (962.00)"));
}

TEST(ApiRun, AnUnusableSoundingGivesTheProgramsMessage) {
    api::Sounding s = sounding_of("oun_19970617_00z");
    // Index 2 is level 3. Making it 10 hPa higher than the lowest level breaks the rule that
    // pressure decreases upwards.
    s.pressure_hpa[2] = s.pressure_hpa[0] + 10;  // level 3 above level 1's pressure
    const api::Result result = api::run(s, api::Settings());
    EXPECT_EQ(result.outcome, api::Outcome::input_error);
    EXPECT_EQ(api::exit_status(result.outcome), 2);
    EXPECT_THAT(result.message, StartsWith(s.name + ": the sounding is unusable: the pressure does not decrease"));
    // A refused sounding is still logged, though it leaves no report.
    EXPECT_FALSE(result.log_entries.empty());
    EXPECT_TRUE(result.report_bytes.empty());
    EXPECT_FALSE(result.has_report());

    // The same sounding through the core, as the plain run gives it.
    const convcast::Sounding core = convcast::read_sounding_levels(api::sounding_file_text(s));
    convcast::ForecastOptions options;
    // The message begins with the sounding's name; without this option the two messages would not
    // be built from the same name.
    options.sounding_name = s.name;
    const convcast::Forecast f =
        convcast::forecast(convcast::read_settings(example_settings_bytes()), core, options);
    EXPECT_EQ(result.message, f.message);

    api::Sounding uneven = sounding_of("oun_19970617_00z");
    uneven.dew_point_c.pop_back();
    EXPECT_EQ(api::run(uneven, api::Settings()).outcome, api::Outcome::input_error);
    api::Sounding not_finite = sounding_of("oun_19970617_00z");
    // Index 4 is named as level 5 in the message. Infinity has to be refused by run itself, as the
    // caller can fill the lists directly without any reader.
    not_finite.temperature_c[4] = std::numeric_limits<double>::infinity();
    const api::Result refused = api::run(not_finite, api::Settings());
    EXPECT_EQ(refused.outcome, api::Outcome::input_error);
    EXPECT_THAT(refused.message, HasSubstr("level 5 has a temperature of inf"));

    api::Settings bad;
    // set takes -5 because a real setting can hold it; whether the radius makes sense is checked
    // when the run starts. The message names in_settings.dat even though these settings never were
    // a file.
    bad.set("cloud_radius_m", -5);
    EXPECT_EQ(api::run(sounding_of("oun_19970617_00z"), bad).message,
              "in_settings.dat: entry 33 (cloud_radius_m) is -5; expected a positive cloud radius");
}

// The trace CSV's six significant digits, or an empty field for NaN.
std::string csv_number(double value) {
    if (std::isnan(value)) return "";
    char buffer[32];
    // Six significant digits without trailing zeros and independent of the locale: 1234.5678 gives
    // 1234.57 and 60.0 gives 60. The longest such number is far shorter than the 32 characters, so
    // the conversion cannot run out of room.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

// The names and exit statuses of the outcomes are the program's (README: exit statuses).
TEST(ApiRun, EachOutcomeHasTheProgramsNameAndExitStatus) {
    const struct {
        api::Outcome outcome;
        const char* name;
        int status;
    } cases[] = {
        {api::Outcome::completed, "completed", 0},   {api::Outcome::input_error, "input error", 2},
        {api::Outcome::unstable, "unstable", 3},     {api::Outcome::file_error, "file error", 4},
        {api::Outcome::internal_error, "internal error", 5},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(api::outcome_name(c.outcome), c.name);
        EXPECT_EQ(api::exit_status(c.outcome), c.status) << c.name;
    }
}

// Runs the same sounding twice, once through the API with its trace and once through the core with
// an observer feeding the trace table. The API's arrays are then written out as CSV in the table's
// column order and must equal the table's own text.
TEST(ApiRun, TheTraceHoldsTheValuesOfTheTraceTable) {
    const int every = 7;
    api::RunOptions options;
    options.trace_every = every;
    const api::Sounding sounding = sounding_of("oun_19970617_00z");
    const api::Result result = api::run(sounding, api::Settings(), options);
    ASSERT_TRUE(result.trace.has_value());
    const api::Trace& t = *result.trace;
    EXPECT_EQ(t.levels, 81);
    // 1800 / 7 is 257 in integer division, and the last step, which 7 does not divide, is added:
    // 258 records. With an interval that divides 1800 the added one would need another look.
    EXPECT_EQ(t.steps, 1800 / every + 1);  // 7, 14, ..., 1799 and the last, 1800
    EXPECT_EQ(t.step.back(), 1800);
    EXPECT_EQ(t.time_min.back(), 60.0);

    convcast::TimeHeightTrace table(every);
    const convcast::Settings settings = convcast::read_settings(example_settings_bytes());
    // The table is given the settings before the run begins to record into it.
    table.start(settings);
    convcast::ForecastOptions core_options;
    // The observer captures the table by reference and passes on whatever it is called with;
    // thinning to the interval is left to the table, which was built with it.
    core_options.observer = [&](const convcast::ModelColumn& c, const convcast::ForecastSummary& s) {
        table.record(c, s);
    };
    (void)convcast::forecast(settings, convcast::read_sounding_levels(api::sounding_file_text(sounding)), core_options);

    std::string csv = std::string(convcast::trace_header()) + "\n";
    for (int i = 0; i < t.steps; ++i) {
        // Values per step and level lie in one flat array, step after step: with 81 levels, record
        // 2 and level index 3 are at 2 * 81 + 3 = 165.
        const auto row = [&](int k) { return static_cast<std::size_t>(i * t.levels + k); };
        const std::size_t step = static_cast<std::size_t>(i);
        // These columns belong to the step and not to a level, so they are formatted once and
        // repeated at the end of each of its rows. Heights without a value are NaN and become
        // empty fields.
        const std::string step_part =
            "," + csv_number(t.cloud_top_km[step]) + "," + csv_number(t.cloud_base_km[step]) + "," +
            csv_number(t.max_top_km[step]) + "," + csv_number(t.max_thickness_km[step]) + "," +
            csv_number(t.max_updraft_ms[step]) + "," + csv_number(t.dangerous_hail_bottom_km[step]) + "," +
            csv_number(t.dangerous_hail_top_km[step]) + "," + csv_number(t.especially_dangerous_hail_bottom_km[step]) +
            "," + csv_number(t.especially_dangerous_hail_top_km[step]) + "\n";
        // Levels are numbered from 1 in the table. The height is indexed by level alone, since it
        // does not change from step to step.
        for (int k = 0; k < t.levels; ++k)
            csv += std::to_string(t.step[step]) + "," + std::to_string(k + 1) + "," + csv_number(t.time_min[step]) +
                   "," + csv_number(t.height_km[static_cast<std::size_t>(k)]) + "," +
                   csv_number(t.updraft_ms[row(k)]) + "," + csv_number(t.temperature_excess_k[row(k)]) + "," +
                   csv_number(t.cloud_water_g_m3[row(k)]) + "," + csv_number(t.rain_g_m3[row(k)]) + "," +
                   csv_number(t.hail_g_m3[row(k)]) + "," + csv_number(t.hail_mean_radius_mm[row(k)]) + step_part;
    }
    EXPECT_EQ(table.steps_recorded(), t.steps);
    EXPECT_TRUE(csv == table.csv()) << "the trace differs from the trace table";
    // Without the option there is no trace, and the report is the same.
    const api::Result plain = api::run(sounding, api::Settings());
    EXPECT_FALSE(plain.trace.has_value());
    EXPECT_EQ(plain.report_bytes, result.report_bytes);
}

// Results must come back in the order of the cases, and neither the threads nor a failing
// neighbour may change them.
TEST(ApiRun, RunManyOnFourThreadsEqualsOneAtATime) {
    std::vector<api::Case> cases;
    for (const std::string& name : convcast::testing::sounding_names()) {
        api::Settings settings;
        // The size is read before the case is added, so the radii are 2000, 2050, 2100 and so on.
        // As no two cases share settings, results that were swapped or mixed between threads would
        // show.
        settings.set("cloud_radius_m", 2000 + 50.0 * static_cast<double>(cases.size()));
        cases.push_back({sounding_of(name), settings});
    }
    cases.push_back({api::Sounding{}, api::Settings()});  // no levels: an input error in its place
    api::RunOptions options;
    options.trace_every = 300;
    const std::vector<api::Result> many = api::run_many(cases, 4, options);
    ASSERT_EQ(many.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Run with the same options as the batch, otherwise the traces could not be compared.
        const api::Result one = api::run(cases[i].sounding, cases[i].settings, options);
        EXPECT_EQ(many[i].outcome, one.outcome) << i;
        EXPECT_EQ(many[i].message, one.message) << i;
        EXPECT_TRUE(many[i].report_bytes == one.report_bytes) << i;
        EXPECT_TRUE(many[i].error_log_bytes == one.error_log_bytes) << i;
        ASSERT_EQ(many[i].trace.has_value(), one.trace.has_value()) << i;
        // A case that was refused may have no trace; the assertion above makes sure that both
        // sides agree on that before either is dereferenced.
        if (one.trace) {
            EXPECT_TRUE(many[i].trace->updraft_ms == one.trace->updraft_ms) << i;
        }
    }
    EXPECT_EQ(many.back().outcome, api::Outcome::input_error);
}

// For each format the source must be recognised by its contents, give the levels of the stored
// input.dat, and do so from a file and from memory alike.
TEST(ApiImport, EveryTextFormatGivesTheStoredInputDat) {
    const struct {
        const char* name;
        const char* source;
        const char* format;
    } cases[] = {
        {"oun_19990504_00z", "source.txt", "Wyoming TEXT:LIST"},
        {"oun_19970617_00z", "source.txt", "SPC %RAW%"},
        {"sbsn_20120101_00z", "extracted.csv", "Wyoming CSV"},
        {"den_20160730_12z", "source.json", "IEM RAOB JSON"},
        {"brw_20100601_12z", "extracted.txt", "IGRA2"},
        {"dwn_20060120_1119z", "source.cdf", "ARM sonde netCDF"},
    };
    for (const auto& c : cases) {
        // A build without netCDF support leaves out that one case; the others are still checked.
        if (std::string(c.format) == "ARM sonde netCDF" && !api::netcdf_supported()) continue;
        const fs::path folder = convcast::testing::soundings_dir() / c.name;
        const api::ImportedSounding imported = api::import_sounding_file((folder / c.source).string());
        EXPECT_EQ(imported.format, c.format) << c.name;
        // The names differ, one being the source's path and the other that of input.dat. The
        // comparison holds because equality looks at the levels and ignores the name.
        EXPECT_EQ(imported.sounding, sounding_of(c.name)) << c.name;
        EXPECT_EQ(api::read_sounding(imported.input_dat), imported.sounding) << c.name;
        // From memory too.
        EXPECT_EQ(api::import_sounding(convcast::testing::slurp(folder / c.source)).sounding, imported.sounding)
            << c.name;
    }
    // The example's settings file serves as a text that is no sounding; the message must name the
    // file and the line where reading failed.
    EXPECT_THAT(thrown_message<api::InputError>([] {
                    (void)api::import_sounding_file((convcast::testing::example_case() / "in_settings.dat").string());
                }),
                HasSubstr("in_settings.dat: line 1: found"));
    api::ImportOptions both;
    both.index = 1;
    both.date = "2010060112";
    EXPECT_THROW((void)api::import_sounding("x", both), api::InputError);
    EXPECT_THROW((void)api::import_sounding_file("/nonexistent/source.txt"), api::FileError);
}

TEST(ApiSounding, TheFileTextReadsBackExactlyWithNotesOnHowTheReadingEnded) {
    const api::Sounding s = sounding_of("tfx_19960627_00z");
    // Exact equality, not nearness: the text has to carry enough digits for each value to read
    // back as the same double.
    EXPECT_EQ(api::read_sounding(api::sounding_file_text(s)), s);
    std::vector<std::string> notes;
    // The third line breaks off at its second field. Reading ends there without an exception and
    // keeps the two levels before it, so the caller learns of the cut from the note alone. No name
    // is passed, hence "input.dat" in the note.
    const api::Sounding cut = api::read_sounding("1000 20 10\n900 15 5\n850 x 1\n", &notes);
    EXPECT_EQ(cut.size(), 2u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "input.dat:3: found \"x\" where a number was expected; the sounding ends with the 2 levels "
                        "before it");
}

}  // namespace

/*
 * Checks the time-height trace of a model run, first in memory and then through the program's
 * commands. A hand-made three-level column and summary are recorded into a trace, and its CSV is
 * compared with rows worked out by hand. The later tests run the program in scratch case folders
 * and read back what it wrote: a view command must leave the plain run's files unchanged, the last
 * traced step must agree with the printed report, and broken inputs must fail as the plain run
 * does. Refused command lines must leave the folder untouched. The trace and plot commands share
 * most of these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "common/text_output.h"
#include "program.h"
#include "forecast/settings_fixture.h"
#include "tools/trace/trace.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ProgramRun;
using testing::read_csv;
using testing::run_program;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// --- the table's format, on a hand-made column ---

ModelColumn three_level_column() {
    // Three levels, numbered from 1 in the column's arrays; the plain arrays below start at 0,
    // hence the k - 1.
    ModelColumn c(3);
    // The table shows temperature minus environment, so these give 1, 0.5 and -1: a warmer, a
    // slightly warmer and a colder level.
    const double heights[] = {0, 0.2, 0.4}, updrafts[] = {1.5, 2.25, 0}, temperatures[] = {300, 290.5, 280},
                 environment[] = {299, 290, 281};
    for (int k = 1; k <= 3; ++k) {
        c.level_height_km[k] = heights[k - 1];
        c.updraft[k] = updrafts[k - 1];
        c.temperature[k] = temperatures[k - 1];
        c.env_temperature_k[k] = environment[k - 1];
        c.air_density_cgs[k] = 1.0e-3;
    }
    c.cloud_water[2] = 1.0e-3;  // 1 g/m³ at an air density of 1 kg/m³
    c.rain[2] = 2.0e-3;
    // By the same conversion this is 0.5 g/m³; the radius of 0.05 cm below becomes 0.5 mm.
    c.hail[2] = 5.0e-4;
    c.hail_mean_radius[2] = 0.05;  // cm
    c.cloud_top_km = 0.4;
    c.cloud_base_km = 0.2;
    return c;
}

// Set apart from the column on purpose: the trace copies these running values into each row of the
// step and does not work them out from the column.
ForecastSummary small_summary() {
    ForecastSummary s;
    s.max_top_height_km = 0.4;
    s.max_thickness_km = 0.2;
    s.max_updraft_ms = 2.25;
    s.dangerous_hail_bottom_km = 0.2;
    s.dangerous_hail_top_km = 0.4;  // the especially dangerous layer keeps its start values: absent
    return s;
}

TEST(TraceTable, RowsHoldTheLevelInModelUnitsAndTheStepsRunningValues) {
    Settings settings;
    // With steps of 2 s, step 2 ends at 2 * 2 / 60 = 0.0666667 min, the third value of each
    // expected row.
    settings.dt_s = 2;
    settings.step_count = 3;
    settings.nz = 3;
    TimeHeightTrace trace;
    // The trace takes the step length, step count and level count from the settings here, so this
    // comes before the first record.
    trace.start(settings);
    ModelColumn c = three_level_column();
    // The trace reads the step's number from the column; it does not count the calls.
    c.step_number = 2;
    trace.record(c, small_summary());

    // Contents in g/m³, the radius in mm, the time at the end of the step, an absent layer empty.
    EXPECT_EQ(trace.csv(),
              std::string(trace_header()) + "\n" +
                  "2,1,0.0666667,0,1.5,1,0,0,0,0,0.4,0.2,0.4,0.2,2.25,0.2,0.4,,\n"
                  "2,2,0.0666667,0.2,2.25,0.5,1,2,0.5,0.5,0.4,0.2,0.4,0.2,2.25,0.2,0.4,,\n"
                  "2,3,0.0666667,0.4,0,-1,0,0,0,0,0.4,0.2,0.4,0.2,2.25,0.2,0.4,,\n");
    // An absent layer must still leave its two empty cells, or the row would be shorter than the
    // header.
    const auto table = read_csv(trace.csv());
    for (const auto& row : table.rows) EXPECT_EQ(row.size(), table.header.size());
}

TEST(TraceTable, KeepsEveryNthStepAndAlwaysTheLast) {
    Settings settings;
    // Five is not a multiple of the interval 2, so step 5 can only be kept for being the last.
    settings.dt_s = 1;
    settings.step_count = 5;
    settings.nz = 3;
    TimeHeightTrace trace(2);
    trace.start(settings);
    ModelColumn c = three_level_column();
    for (int n = 1; n <= 5; ++n) {
        c.step_number = n;
        trace.record(c, small_summary());
    }
    const auto table = read_csv(trace.csv());
    std::vector<std::string> steps;
    // Each kept step fills one row a level, so with three levels rows 0, 3 and 6 begin the steps
    // 2, 4 and 5.
    for (std::size_t r = 0; r < table.rows.size(); r += 3) steps.push_back(table.at(r, "step"));
    EXPECT_EQ(steps, (std::vector<std::string>{"2", "4", "5"}));
    // Counts steps and not rows: nine rows were written for these three steps.
    EXPECT_EQ(trace.steps_recorded(), 3);
}

// --- the command on real soundings ---

// A case folder of the example settings and one of the soundings kept with the tests.
void make_sounding_case(const fs::path& folder, const std::string& sounding) {
    testing::make_case(folder, sounding);
}

struct CommandCase {
    const char* command;
    const char* sounding;
    const char* written;  // the command's file in the case folder
};

// GoogleTest finds this by argument-dependent lookup and shows the text in its messages; without
// it a struct is printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.command << " " << c.sounding; }

class ViewCommandRun : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ViewCommandRun, WritesThePlainRunsFilesByteForByte) {
    const CommandCase& p = GetParam();
    ScratchDir dir;
    // Each run writes into its own case folder, so two equal folders are needed to compare the
    // results afterwards.
    make_sounding_case(dir / "plain", p.sounding);
    make_sounding_case(dir / "viewed", p.sounding);
    const ProgramRun plain = run_program(dir / "plain", {}, dir.path());
    // The plain run works inside its case folder; this one starts outside and names the folder as
    // an argument, so that form is tested as well.
    const ProgramRun viewed = run_program(dir.path(), {p.command, (dir / "viewed").string()}, dir.path());

    EXPECT_EQ(viewed.status, plain.status) << viewed.err;
    EXPECT_EQ(viewed.status, 0) << viewed.err;
    for (const char* name : {"output.dat", "error.log", "fort.99"})
        EXPECT_EQ(slurp(dir / "viewed" / name), slurp(dir / "plain" / name)) << name;
    EXPECT_THAT(viewed.out, StartsWith(plain.out));  // the completion text, then the line naming the file
    EXPECT_THAT(viewed.out, HasSubstr(p.written));
    EXPECT_TRUE(fs::exists(dir / "viewed" / p.written));
}

// The names must be unique and hold only letters, digits and underscores. One sounding serves both
// commands, so the command is part of the name.
INSTANTIATE_TEST_SUITE_P(
    Soundings, ViewCommandRun,
    ::testing::Values(CommandCase{"trace", "oun_19970617_00z", "trace.csv"},
                      CommandCase{"trace", "oun_20130120_12z", "trace.csv"},
                      CommandCase{"plot", "oun_19970617_00z", "case.svg"},
                      CommandCase{"plot", "lzk_19990122_00z", "case.svg"}),
    [](const auto& info) { return std::string(info.param.command) + "_" + info.param.sounding; });

// The numbers of the report's lines, in order (km and m/s).
std::vector<double> report_numbers(const fs::path& output_dat) {
    const std::string text = cp1251_to_utf8(slurp(output_dat));
    // Needs a point and a digit after it, so whole numbers in the text are passed over.
    const std::regex number(R"(-?\d+\.\d)");
    std::vector<double> numbers;
    // The iterator refers to the text and the pattern without copying them; both must be named
    // variables that outlive the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stod(it->str()));
    return numbers;
}

class TraceAgainstReport : public ::testing::TestWithParam<const char*> {};

// Two checks in one run: the summary columns against maxima taken afresh from the rows, then the
// same columns against the numbers in output.dat.
TEST_P(TraceAgainstReport, LastStepHoldsTheReportedValuesAndTheMaximaOfTheSteps) {
    ScratchDir dir;
    make_sounding_case(dir / "case", GetParam());
    const ProgramRun run = run_program(dir / "case", {"trace"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto table = read_csv(slurp(dir / "case" / "trace.csv"));
    // Stops the test on a wrong size, since the index of the last row would wrap round on an empty
    // table.
    ASSERT_EQ(table.rows.size(), 1800u * 81u);  // every step, every level
    const std::size_t last = table.rows.size() - 1;
    ASSERT_EQ(table.at(last, "step"), "1800");

    // The summary's maxima are the maxima over the steps the trace shows.
    double highest_top = 0, strongest_updraft = 0, thickest = 0;
    // Cloud top and base belong to the step and repeat on its 81 rows, which does a maximum no
    // harm. The thickness is taken within one row, because the highest top and the lowest base may
    // come from different steps.
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        highest_top = std::max(highest_top, table.number(r, "cloud_top_km"));
        strongest_updraft = std::max(strongest_updraft, table.number(r, "updraft_m_s"));
        thickest = std::max(thickest, table.number(r, "cloud_top_km") - table.number(r, "cloud_base_km"));
    }
    // Top and updraft are single printed values and must match exactly; the thickness is a
    // difference of two printed values and needs a small tolerance.
    EXPECT_EQ(table.number(last, "max_top_km"), highest_top);
    EXPECT_EQ(table.number(last, "max_updraft_m_s"), strongest_updraft);
    EXPECT_NEAR(table.number(last, "max_thickness_km"), thickest, 1e-6);

    // The report rounds the same values to one decimal.
    std::vector<double> reported = report_numbers(dir / "case" / "output.dat");
    // The order matters: the numbers are compared with the report's by position, first top,
    // thickness and updraft, then each hail layer's bottom and top.
    std::vector<double> traced = {table.number(last, "max_top_km"), table.number(last, "max_thickness_km"),
                                  table.number(last, "max_updraft_m_s")};
    for (const char* layer : {"dangerous_hail", "especially_dangerous_hail"}) {
        const std::string bottom = table.at(last, std::string(layer) + "_bottom_km");
        const std::string top = table.at(last, std::string(layer) + "_top_km");
        EXPECT_EQ(bottom.empty(), top.empty());
        // An absent layer adds nothing, so there are 3 numbers without hail, 5 with one layer and
        // 7 with both.
        if (!top.empty()) traced.insert(traced.end(), {std::stod(bottom), std::stod(top)});
    }
    // The loop below indexes both lists by the same number, so unequal lengths must stop here; the
    // report is shown to tell which number is extra.
    ASSERT_EQ(traced.size(), reported.size()) << cp1251_to_utf8(slurp(dir / "case" / "output.dat"));
    // Rounding to one decimal moves a value by at most 0.05, as 12.34 to 12.3; the 1e-9 allows for
    // binary fractions at the very edge.
    for (std::size_t i = 0; i < traced.size(); ++i) EXPECT_NEAR(traced[i], reported[i], 0.05 + 1e-9) << i;
}

// A deep storm with both hail layers, and a stable winter sounding without hail.
INSTANTIATE_TEST_SUITE_P(Soundings, TraceAgainstReport, ::testing::Values("oun_19970617_00z", "oun_20130120_12z"));

TEST(TraceCommand, EveryNthStepHasAllLevelsInOrder) {
    ScratchDir dir;
    make_sounding_case(dir / "case", "oun_19970617_00z");
    // Made beforehand, since an output folder that does not exist is refused.
    fs::create_directories(dir / "out");
    // The output name is relative to the working folder, here the case, so the file lands in the
    // scratch folder's out.
    const ProgramRun run = run_program(dir / "case", {"trace", "--every", "7", "-o", "../out/t.csv"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir / "case" / "trace.csv"));
    const auto table = read_csv(slurp(dir / "out" / "t.csv"));
    EXPECT_EQ(table.header.size(), 19u);

    std::vector<int> expected_steps;
    for (int n = 7; n <= 1800; n += 7) expected_steps.push_back(n);
    // The last multiple of 7 is 1799, so 1800 is added by hand: 258 steps in all. With an interval
    // that divides 1800 this line would list the last step twice.
    expected_steps.push_back(1800);
    ASSERT_EQ(table.rows.size(), expected_steps.size() * 81);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        ASSERT_EQ(table.rows[r].size(), table.header.size()) << r;
        // Rows run through the levels within a step: row 81 is the second kept step, 14, at level
        // 1 and height 0.
        const int step = expected_steps[r / 81];
        const int level = static_cast<int>(r % 81) + 1;
        ASSERT_EQ(table.at(r, "step"), std::to_string(step)) << r;
        ASSERT_EQ(table.at(r, "level"), std::to_string(level)) << r;
        ASSERT_NEAR(table.number(r, "height_km"), (level - 1) * 0.2, 1e-9) << r;
        // The printed time is rounded: step 1799 ends at 59.96667 min, and six significant digits
        // leave 59.9667, about 3e-5 off.
        ASSERT_NEAR(table.number(r, "time_min"), step * 2.0 / 60, 1e-4) << r;
    }
}

TEST(TraceCommand, RunWithoutStepsWritesTheHeaderOnly) {
    ScratchDir dir;
    fs::create_directories(dir / "case");
    // Entry 15 of the settings is replaced by 0, which leaves a run without steps; it must still
    // succeed, and the trace must still be written.
    spit(dir / "case" / "in_settings.dat", testing::settings_text({{15, "0"}}));
    fs::copy_file(testing::soundings_dir() / "oun_19970617_00z" / "input.dat", dir / "case" / "input.dat");
    const ProgramRun run = run_program(dir / "case", {"trace"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(dir / "case" / "trace.csv"), std::string(trace_header()) + "\n");
}

// --- failures ---

struct BrokenCase {
    const char* name;
    const char* settings;  // "" for none
    const char* sounding;  // nullptr for no input.dat
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

// The plain run gives the expected status, messages and error.log, so the texts of the input
// errors need not be repeated here. Each command has its own folder with the same broken input and
// the same planted files.
TEST_P(BrokenInput, FailsAsThePlainRunAndRenamesTheEarlierPage) {
    const BrokenCase& p = GetParam();
    ScratchDir dir;
    for (const char* name : {"plain", "trace", "plot"}) {
        fs::create_directories(dir / name);
        // Only tells whether there are settings: the text itself is not written, the standard
        // settings are.
        if (*p.settings) spit(dir / name / "in_settings.dat", testing::settings_text());
        if (p.sounding) spit(dir / name / "input.dat", p.sounding);
        spit(dir / name / "trace.csv", "an earlier trace\n");
        spit(dir / name / "case.svg", "an earlier page\n");
    }
    const ProgramRun plain = run_program(dir / "plain", {}, dir.path());
    // If the plain run succeeded, the comparisons below would say nothing about failures.
    ASSERT_NE(plain.status, 0);
    EXPECT_THAT(plain.err, HasSubstr("convcast: note: this run made no forecast; the outputs of an earlier run are "
                                     "renamed so that none looks current: case.svg to case.svg.old\n"));
    for (const char* command : {"trace", "plot"}) {
        SCOPED_TRACE(command);
        const ProgramRun run = run_program(dir / command, {command}, dir.path());
        EXPECT_EQ(run.status, plain.status);
        // The run driver's messages, as the plain run prints them; the plot says that it drew nothing.
        EXPECT_EQ(run.err, plain.err + (std::string(command) == "plot"
                                            ? "convcast: plot: no page is drawn, the run made no forecast\n"
                                            : ""));
        // Unlike the page, an earlier trace keeps its name and content, also when the trace
        // command itself fails; the note above names only case.svg.
        EXPECT_EQ(slurp(dir / command / "trace.csv"), "an earlier trace\n");
        // The earlier page is kept, but not under the name of this run's page.
        EXPECT_FALSE(fs::exists(dir / command / "case.svg"));
        EXPECT_EQ(slurp(dir / command / "case.svg.old"), "an earlier page\n");
        EXPECT_EQ(slurp(dir / command / "error.log"), slurp(dir / "plain" / "error.log"));
        EXPECT_FALSE(fs::exists(dir / command / "output.dat"));
    }
}

// In the last case the middle level has a dew point of 16 above its temperature of 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInput,
    ::testing::Values(BrokenCase{"no_sounding", "yes", nullptr}, BrokenCase{"no_settings", "", "1000 20 10\n"},
                      BrokenCase{"dew_point_above_temperature", "yes", "1000 20 10\n900 15 16\n800 10 5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCommandLine {
    const char* name;
    // Must not be empty: the first word is the command, and the test builds the expected message
    // and usage line from it.
    std::vector<std::string> args;
    const char* message_has;
};

void PrintTo(const BadCommandLine& c, std::ostream* os) { *os << c.name; }

class CommandLineRefused : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(CommandLineRefused, BeforeAnythingIsWritten) {
    const BadCommandLine& p = GetParam();
    ScratchDir dir;
    make_sounding_case(dir / "case", "oun_19970617_00z");
    // A planted report shows whether the run got as far as its outputs; it must come back
    // unchanged, line ending included.
    spit(dir / "case" / "output.dat", "an earlier report\r\n");
    const ProgramRun run = run_program(dir / "case", p.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, StartsWith("convcast " + p.args.front() + ": "));
    EXPECT_THAT(run.err, HasSubstr(p.message_has));
    // The usage line follows the message on a line of its own and is that of the command given.
    EXPECT_THAT(run.err, HasSubstr("\nusage: convcast " + p.args.front() + " [CASE_DIR]"));
    EXPECT_EQ(slurp(dir / "case" / "output.dat"), "an earlier report\r\n");
    EXPECT_FALSE(fs::exists(dir / "case" / "error.log"));
    EXPECT_FALSE(fs::exists(dir / "case" / "trace.csv"));
    EXPECT_FALSE(fs::exists(dir / "case" / "case.svg"));
}

// The messages quote the value alone, so --every=-2 is reported as '-2'. The run's own files are
// recognised in another spelling too, as ./input.dat shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefused,
    ::testing::Values(
        BadCommandLine{"every_zero", {"trace", "--every", "0"},
                       "--every '0': expected the step interval of the trace, a whole number of at least 1"},
        BadCommandLine{"every_not_a_number", {"trace", "--every", "5x"}, "--every '5x': expected"},
        BadCommandLine{"every_inline_negative", {"trace", "--every=-2"}, "--every '-2': expected"},
        BadCommandLine{"every_missing", {"trace", "--every"}, "--every needs a value: the step interval"},
        BadCommandLine{"output_missing", {"plot", "-o"}, "-o needs a value: the name of the file to write"},
        BadCommandLine{"output_empty", {"plot", "--output="}, "--output '': expected the name of the file to write"},
        BadCommandLine{"unknown_option", {"trace", "--each", "3"}, "unknown option '--each'"},
        BadCommandLine{"every_for_plot", {"plot", "--every", "3"}, "unknown option '--every'"},
        BadCommandLine{"help_with_value", {"plot", "--help=all"}, "--help takes no value"},
        BadCommandLine{"two_folders", {"trace", ".", "other"}, "one CASE_DIR expected, found a second one, 'other'"},
        BadCommandLine{"output_is_the_report", {"trace", "-o", "output.dat"}, "names a file of the run itself"},
        BadCommandLine{"output_is_the_sounding", {"plot", ".", "-o", "./input.dat"}, "names a file of the run itself"},
        BadCommandLine{"output_folder_missing", {"plot", "-o", "no/such/page.svg"},
                       "the folder no/such does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceCommand, HelpGoesToStandardOutput) {
    ScratchDir dir;
    for (const char* command : {"trace", "plot"}) {
        SCOPED_TRACE(command);
        // The scratch folder holds no case, so help must be answered before any input is looked
        // for.
        const ProgramRun run = run_program(dir.path(), {command, "--help"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.out, StartsWith(std::string("usage: convcast ") + command + " [CASE_DIR] [-o FILE]"));
        EXPECT_THAT(run.out, HasSubstr("-o FILE, --output FILE"));
        EXPECT_THAT(run.out, HasSubstr("Exit status: 0 completed; 1 usage error"));
        EXPECT_TRUE(run.err.empty());
        const ProgramRun short_form = run_program(dir.path(), {command, "-h"}, dir.path());
        EXPECT_EQ(short_form.status, 0);
        EXPECT_EQ(short_form.out, run.out);
    }
    // Only the trace has an interval; for the plot the same option is refused as unknown.
    EXPECT_THAT(run_program(dir.path(), {"trace", "--help"}, dir.path()).out, HasSubstr("--every N"));
}

}  // namespace
}  // namespace convcast

// The way from a data feed to a forecast with the program alone: init,
// settings by name on the command line, --surface, the notes on the console,
// `convcast DIR`, and sweeps, station columns and Ctrl-C in a batch.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "common/number_reader.h"
#include "common/text_output.h"
#include "forecast/settings_fixture.h"
#include "forecast/settings_text.h"
#include "formats/import.h"
#include "test_support.h"
#include "tools/batch/readers.h"
#include "program.h"

// Drives the program through its command line and judges it by exit status, console text and the
// bytes of the files it leaves. A test typically fills a ScratchDir, runs a command through
// convcast() and reads the results back with slurp, often against a second run that must give the
// same or different bytes. Status 1 stands for a command line that is refused, 2 for input that
// cannot be used and 130 for an interrupted batch. The interrupt test needs the process id, so it
// calls posix_spawn itself and passes on this environment, which POSIX leaves to the program to
// declare.
extern char** environ;

namespace convcast {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::make_case;
using testing::ProgramRun;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// `convcast ARGS` in `folder`; the console is captured outside it, in `capture`.
ProgramRun convcast(const fs::path& folder, const std::vector<std::string>& args, const fs::path& capture) {
    return testing::run_program(folder, args, capture);
}

// Gives the lines that end in a newline, without it. Text after the last newline is dropped:
// "a\nb" gives just "a", and an empty text gives no line. wait_for_lines depends on this to leave
// out a row that is still being written. A carriage return stays on its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

fs::path sounding_source(const std::string& name, const std::string& file) {
    return testing::soundings_dir() / name / file;
}

// One init command must leave a folder that is ready to run: a settings file, the imported
// sounding and case.json. Each is checked from its content, and the console must name what was
// written.
TEST(Init, WritesTheDefaultSettingsExplainedAndImportsTheSounding) {
    ScratchDir dir;
    const ProgramRun run = convcast(
        dir.path(), {"init", "case", "--from", sounding_source("oun_19990504_00z", "source.txt").string()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path c = dir / "case";
    EXPECT_EQ(slurp(c / "input.dat"), slurp(sounding_source("oun_19990504_00z", "input.dat")));
    const std::string settings = slurp(c / "in_settings.dat");
    // The written file goes back through the settings reader and every field is compared with its
    // default, so the explained text must also parse to the values it describes.
    const Settings read = read_settings(settings);
    for (const SettingField& field : setting_fields())
        EXPECT_EQ(setting_value(read, field), field.default_value) << field.name;
    // The settings file is in code page 1251, so it is converted before it is searched for UTF-8
    // text.
    EXPECT_THAT(cp1251_to_utf8(settings), HasSubstr("| cloud_radius_m: radius of the cloud column"));
    EXPECT_THAT(cp1251_to_utf8(settings), HasSubstr("Unit: m. Default: 3000.0."));
    // What is not known of the sounding is left out of case.json, not written as an empty or null
    // member; here that leaves the source's name alone.
    EXPECT_EQ(slurp(c / "case.json"), "{\n  \"source\": \"source.txt\"\n}\n");
    EXPECT_THAT(run.err, HasSubstr("convcast: case/in_settings.dat written: the default settings\n"));
    EXPECT_THAT(run.err, HasSubstr("30 levels (Wyoming TEXT:LIST) written to case/input.dat"));
    // A level that is left out is reported with its line, and the import still succeeds.
    EXPECT_THAT(run.err, HasSubstr("line 5: level left out"));
}

fs::path data_file(const std::string& folder, const std::string& file) {
    return testing::source_dir() / "tests" / "data" / folder / file;
}

// case.json of `init --from` names the station, time, elevation and position
// that import knows of the source; of a file holding several soundings, the
// first unless --index or --date chooses another, and the console says so.
TEST(Init, CaseJsonHoldsTheStationTimeAndPositionOfTheChosenSounding) {
    const std::string perth = data_file("wyoming-indices", "94610_2014_01_0100_3112").string();
    // A printf format with two gaps. The time fills the first after the fixed "2014-01-0", so
    // "2T12:00" makes "2014-01-02T12:00Z"; the second takes the hour and day of the title, such as
    // "12Z 02".
    const std::string perth_json = "{\n  \"station\": \"94610\",\n  \"time\": \"2014-01-0%sZ\",\n"
                                   "  \"elevation_m\": 20,\n  \"latitude_deg\": -31.93,\n  \"longitude_deg\": 115.96,\n"
                                   "  \"source\": \"94610_2014_01_0100_3112\",\n"
                                   "  \"description\": \"94610 YPPH Perth Airport Observations at %s Jan 2014\"\n}\n";
    const auto perth_case = [&](const char* time, const char* title) {
        char text[512];
        std::snprintf(text, sizeof text, perth_json.c_str(), time, title);
        return std::string(text);
    };
    // The first three rows read the same month page and differ in how the sounding is chosen, so
    // the expected JSON moves with the choice: number 3 is 00Z on the 2nd and number 4 is 12Z that
    // day. The other rows show which members each format can fill: the SPC page has a position but
    // no elevation, and the IEM JSON has neither.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string case_json;
        std::string console;  // a line the console must show; empty: none
        // False by default, so that just the BUFR row has to name it.
        bool needs_bufr = false;
    } cases[] = {
        {"a month page without a choice", {"--from", perth}, perth_case("1T00:00", "00Z 01"),
         "convcast: " + perth + ": the first of its 59 soundings is taken; --index N or --date YYYYMMDDHH takes "
         "another ('convcast import " + perth + " --list' lists them)\n"},
        {"a month page by date", {"--from", perth, "--date", "2014010212"}, perth_case("2T12:00", "12Z 02"),
         "(Wyoming TEXT:LIST, sounding 4 of 59, 94610 YPPH Perth Airport Observations at 12Z 02 Jan 2014)"},
        {"a month page by index", {"--from", perth, "--index", "3"}, perth_case("2T00:00", "00Z 02"),
         "sounding 3 of 59"},
        {"SPC", {"--from", sounding_source("bna_20140728_00z", "source.txt").string()},
         "{\n  \"station\": \"BNA\",\n  \"time\": \"2014-07-28T00:00Z\",\n  \"latitude_deg\": 36.25,\n"
         "  \"longitude_deg\": -86.56,\n  \"source\": \"source.txt\",\n  \"description\": \"BNA 140728/0000 36.25 "
         "-86.56\"\n}\n",
         ""},
        {"IEM JSON", {"--from", sounding_source("den_20160730_12z", "source.json").string()},
         "{\n  \"station\": \"KDEN\",\n  \"time\": \"2016-07-30T12:00Z\",\n  \"source\": \"source.json\",\n"
         "  \"description\": \"KDEN 2016-07-30T12:00:00Z\"\n}\n",
         ""},
        {"BUFR by index", {"--from", data_file("formats/bufr", "IUSD40_OKLI.bufr").string(), "--index", "2"},
         "{\n  \"station\": \"11520\",\n  \"time\": \"2007-11-20T12:00Z\",\n  \"elevation_m\": 302,\n"
         "  \"latitude_deg\": 50.00833,\n  \"longitude_deg\": 14.44806,\n  \"source\": \"IUSD40_OKLI.bufr\",\n"
         "  \"description\": \"11520 50.00833N 14.44806E 302 m, launch 2007-11-20 11:15:00Z\"\n}\n",
         "sounding 2 of 4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading BUFR depends on how the program was built, so without that support the row is
        // passed over and not counted as a failure.
        if (c.needs_bufr && !bufr_supported()) continue;
        ScratchDir dir;
        std::vector<std::string> args = {"init", "case"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = convcast(dir.path(), args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // Compared byte for byte, so the order of the members, the indentation and the digits of
        // the position count as well.
        EXPECT_EQ(slurp(dir / "case" / "case.json"), c.case_json);
        if (!c.console.empty()) {
            EXPECT_THAT(run.err, HasSubstr(c.console));
        }
        // "--from FILE" makes two arguments, so more than two means that --index or --date was
        // given. An empty console text marks a file whose first sounding needs no hint. That
        // exempts the first row alone, the one that expects the hint.
        if (c.args.size() > 2 || c.console.empty()) {
            EXPECT_THAT(run.err, Not(HasSubstr("is taken")));  // no hint where the choice was made or not needed
        }
    }
    // The case.json gives the batch its station and time.
    ScratchDir dir;
    ASSERT_EQ(convcast(dir.path(), {"init", "case", "--from", perth, "--date", "2014010212"}, dir.path()).status, 0);
    ASSERT_EQ(convcast(dir.path(), {"run", "case", "-q", "--summary", "s.csv"}, dir.path()).status, 0);
    const auto rows = testing::parse_csv(slurp(dir / "s.csv"));
    // The header and one row for the one case.
    ASSERT_EQ(rows.size(), 2u);
    // The station and time columns follow the case name, and their values can come from nowhere
    // but the case.json that init wrote.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 3),
              (std::vector<std::string>{"case", "94610", "2014-01-02T12:00Z"}));
}

// Each row is a choice that fails, and the folder that init would have made must not exist
// afterwards, not even empty.
TEST(Init, AChoiceOfSoundingThatCannotBeMadeWritesNothing) {
    const std::string perth = data_file("wyoming-indices", "94610_2014_01_0100_3112").string();
    // The status tells the two kinds of failure apart. It is 2 when the request is well formed but
    // the file cannot meet it: number 60 is one past the 59 soundings. It is 1 when the options
    // themselves are wrong: both choices at once, a choice without --from, or a date of eight
    // digits where ten are expected.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"--from", perth, "--index", "60"}, 2, "sounding 60 asked for, but the file holds 59"},
        {{"--from", perth, "--date", "2014020100"}, 2, "no sounding of 2014020100 in the file"},
        {{"--from", perth, "--index", "2", "--date", "2014010212"}, 1, "choose the sounding with --index or with --date"},
        {{"--index", "2"}, 1, "--index and --date choose the sounding of --from SOURCE, which is not given"},
        {{"--from", perth, "--date", "14010212"}, 1, "--date '14010212': expected the date and hour as YYYYMMDDHH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        ScratchDir dir;
        std::vector<std::string> args = {"init", "case"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = convcast(dir.path(), args, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, HasSubstr(c.err));
        EXPECT_FALSE(fs::exists(dir / "case"));
    }
}

// First init without a folder name, which writes into the current one, then a series of refusals,
// and at last a forced overwrite. The order matters, as the refusals need a settings file that is
// already there.
TEST(Init, RefusesToOverwriteWithoutForceAndTakesValuesByName) {
    ScratchDir dir;
    ASSERT_EQ(convcast(dir.path(), {"init"}, dir.path()).status, 0);
    ASSERT_TRUE(fs::exists(dir / "in_settings.dat"));
    // Without --from there is no sounding to import, so only the settings are written.
    EXPECT_FALSE(fs::exists(dir / "input.dat"));
    // A text init would never write, so any overwrite by the commands below shows up at once.
    spit(dir / "in_settings.dat", "mine");
    // The last two rows give --force and still must not touch the file: the sounding has to be
    // read successfully before the settings are written, or a wrong source name would cost the
    // user their settings.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"init"}, 1, "convcast init: ./in_settings.dat is there already; --force overwrites it"},
        {{"init", "."}, 1, "is there already; --force overwrites it"},
        {{"init", "--set", "cloud_radus_m=1"}, 1, "unknown setting 'cloud_radus_m'; did you mean cloud_radius_m?"},
        {{"init", "--force", "--from", "missing.txt"}, 2, "missing.txt"},
        {{"init", "--force", "--from", (testing::soundings_dir() / "README.md").string()}, 2, "README.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = convcast(dir.path(), c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, HasSubstr(c.err));
        EXPECT_EQ(slurp(dir / "in_settings.dat"), "mine");  // nothing written
        EXPECT_FALSE(fs::exists(dir / "input.dat"));
    }
    const ProgramRun forced =
        convcast(dir.path(), {"init", "--force", "--set", "cloud_radius_m=2500", "--set", "nz=41"}, dir.path());
    ASSERT_EQ(forced.status, 0) << forced.err;
    // The console shows the values as the file stores them: 2500 given for a real setting becomes
    // 2500.0, while the integer nz stays 41.
    EXPECT_THAT(forced.err, HasSubstr("written: the default settings (cloud_radius_m=2500.0, nz=41)"));
    const Settings s = read_settings(slurp(dir / "in_settings.dat"));
    EXPECT_EQ(s.cloud_radius_m, 2500);
    EXPECT_EQ(s.nz, 41);
    // A setting that was not named keeps its default.
    EXPECT_EQ(s.dz_m, 200);
}

// Lists a settings file in the current folder, one in a case folder and two that cannot be listed.
// The fixture's text holds the defaults, so the entries changed here are exactly those that must
// be marked.
TEST(SettingsCommand, ListsTheValuesByNameMarkingThoseThatDiffer) {
    ScratchDir dir;
    // Entry 6 is given with a decimal comma. It is read as 30, which still differs from its
    // default of 25, so it is the third setting counted as different.
    spit(dir / "in_settings.dat", testing::settings_text({{33, "2500.0"}, {3, "0"}, {6, "30,9"}}));
    const ProgramRun run = convcast(dir.path(), {"settings"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // One heading and 53 settings, in order. That makes lines[n] the line of entry n, which the
    // checks below use as their index.
    ASSERT_EQ(lines.size(), 54u);
    EXPECT_EQ(lines[0], "in_settings.dat: 3 of the 53 settings differ from the defaults (marked *)");
    EXPECT_THAT(lines[3], StartsWith("*  3  thinning_on "));
    EXPECT_THAT(lines[3], HasSubstr(" 0 "));
    EXPECT_THAT(lines[3], HasSubstr("(default 1)"));
    EXPECT_THAT(lines[33], StartsWith("* 33  cloud_radius_m "));
    EXPECT_THAT(lines[33], HasSubstr("2500.0  m "));
    EXPECT_THAT(lines[33], ::testing::EndsWith("(default 3000.0)"));
    // An unchanged setting has blanks in place of the star, so that the numbers stay aligned, and
    // no default is repeated behind it.
    EXPECT_THAT(lines[13], StartsWith("  13  nz "));
    EXPECT_THAT(lines[13], Not(HasSubstr("default")));
    EXPECT_THAT(lines[6], HasSubstr("30.0  °C "));
    // The decimal comma: read as the file defines it, and noted.
    EXPECT_THAT(run.err, HasSubstr("convcast: note: in_settings.dat:18: entry 6 (t_surface_c): \"30,9\" is read as 30"));

    fs::create_directories(dir / "case");
    spit(dir / "case" / "in_settings.dat", testing::settings_text());
    const ProgramRun folder = convcast(dir.path(), {"settings", "case"}, dir.path());
    EXPECT_EQ(folder.status, 0);
    EXPECT_THAT(folder.out, StartsWith("case/in_settings.dat: 0 of the 53 settings differ"));
    // A missing file named to this command is an input that cannot be read, hence 2; a missing
    // file given to --settings ends with 1.
    EXPECT_EQ(convcast(dir.path(), {"settings", "none.dat"}, dir.path()).status, 2);
    // nz takes an integer, so even a decimal fraction of zero is refused.
    spit(dir / "bad.dat", testing::settings_text({{13, "81.0"}}));
    const ProgramRun bad = convcast(dir.path(), {"settings", "bad.dat"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("convcast: bad.dat:39: entry 13 (nz)"));
}

// The forecaster's way: a Wyoming page, the afternoon's surface values, the page.
TEST(ForecastersPath, InitFromAFeedThenSurfaceValuesThenThePlot) {
    ScratchDir dir;
    ASSERT_EQ(convcast(dir.path(),
                       {"init", "case", "--from", sounding_source("oun_19990504_00z", "source.txt").string()},
                       dir.path())
                  .status,
              0);
    const fs::path c = dir / "case";
    // Kept to show that --surface acts on this run alone and leaves the file as it was.
    const std::string settings = slurp(c / "in_settings.dat");
    const ProgramRun run = convcast(c, {"--surface", "33,12"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Расчет окончен.\n");
    // One option sets six values: it turns both adjustments on, gives the two ground values, and
    // puts both tops 150 hPa above the ground, 959 - 150 = 809.
    EXPECT_THAT(run.err, HasSubstr("convcast: settings for this run: t_adjust_on=1, t_surface_c=33.0, "
                                   "t_adjust_top_hpa=809.0, td_adjust_on=1, td_surface_c=12.0, "
                                   "td_adjust_top_hpa=809.0 (in_settings.dat is not rewritten)"));
    EXPECT_EQ(slurp(c / "in_settings.dat"), settings);
    const std::string adjusted = slurp(c / "output.dat");

    const ProgramRun plot = convcast(c, {"plot"}, dir.path());
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_THAT(slurp(c / "case.svg"), HasSubstr("</svg>"));
    EXPECT_NE(slurp(c / "output.dat"), adjusted);  // the plot's run is the plain one: no --surface

    const ProgramRun adjusted_plot = convcast(c, {"plot", "--surface", "33,12"}, dir.path());
    ASSERT_EQ(adjusted_plot.status, 0) << adjusted_plot.err;
    // The plot makes its own run, so with the same option it must write the report of the adjusted
    // run again, byte for byte, over the one just left by the plain plot.
    EXPECT_EQ(slurp(c / "output.dat"), adjusted);
}

// Denver, 30 July 2016 12Z: the ground is at 838 hPa.
TEST(SurfaceValues, TakeEffectAtDenverWhereTheAdjustmentTo850HectopascalsChangesNothing) {
    // Three copies of one case, so the files of the unadjusted run can be compared with those of
    // an adjustment that reaches no level and one that does.
    ScratchDir plain, at_850, surface;
    for (const ScratchDir* d : {&plain, &at_850, &surface}) make_case(d->path(), "den_20160730_12z");
    ASSERT_EQ(convcast(plain.path(), {}, plain.path()).status, 0);

    // The adjustment acts between the ground and its top pressure. The tops stay at 850 hPa here
    // while the ground is at 838, so no level lies between them: the notes say so, and the report
    // must equal the plain one.
    const ProgramRun note = convcast(
        at_850.path(), {"--set", "t_adjust_on=1", "--set", "td_adjust_on=1", "--set", "t_surface_c=33", "--set",
                        "td_surface_c=12"},
        at_850.path());
    ASSERT_EQ(note.status, 0) << note.err;
    EXPECT_THAT(note.err, HasSubstr("convcast: note: the temperature adjustment is on (setting 5, t_adjust_on) but "
                                    "changes no level: its top pressure, 850 hPa (setting 7, t_adjust_top_hpa), is at "
                                    "or above the lowest level's pressure, 838 hPa"));
    EXPECT_THAT(note.err, HasSubstr("convcast: note: the dew-point adjustment is on (setting 8, td_adjust_on)"));
    EXPECT_EQ(slurp(at_850 / "output.dat"), slurp(plain / "output.dat"));

    const ProgramRun s = convcast(surface.path(), {"--surface=33,12"}, surface.path());
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_THAT(s.err, Not(HasSubstr("adjustment is on")));
    // The top follows the ground of the sounding, 838 - 150 = 688 hPa, so --surface reaches levels
    // where the fixed 850 does not. Both output files must then differ from the plain run's.
    EXPECT_THAT(s.err, HasSubstr("t_adjust_top_hpa=688.0"));
    EXPECT_NE(slurp(surface / "output.dat"), slurp(plain / "output.dat"));
    EXPECT_NE(slurp(surface / "fort.99"), slurp(plain / "fort.99"));
}

// A dew point above the temperature at the ground: given for this run, it is
// refused as --surface refuses it; a settings file's own is noted, and the run
// keeps its files. The sounding (Norman) has 31.6 C and 23 C at 962 hPa.
TEST(SurfaceValues, ADewPointAboveTheTemperatureIsRefusedWhenGivenAndNotedInAFile) {
    // Both adjustments are on, with a dew point of 25 C over a temperature of 20 C. The text
    // serves as a case's own settings and as a file named by --settings.
    const std::string supersaturated =
        testing::settings_text({{5, "1"}, {6, "20.0"}, {8, "1"}, {9, "25.0"}});  // the tops at 850 hPa
    // The two outcomes share their wording but not their opening: a refusal is about this run's
    // settings, a note is about the file that holds the values.
    const std::string refused = "this run's settings: the low-level adjustments make the lowest level's dew point, ";
    const std::string noted = "convcast: note: in_settings.dat: the low-level adjustments make the lowest level's "
                              "dew point, 25 C (td_surface_c, setting 9), higher than its temperature, 20 C "
                              "(t_surface_c, setting 6); expected a dew point at or below the temperature, as "
                              "'--surface T,TD' requires; the run goes on with supersaturated air at the ground\n";
    // What decides is where the values come from. Given on the command line, they are refused with
    // 2, even when one side is the sounding's own (a temperature of 20 C under its 23 C dew point)
    // or the file's (its 25 C under a given 32 C). Held by a settings file they are noted, also
    // when some other setting is given. In the last row the adjustments are off, so the two values
    // change nothing and just that is said.
    const struct {
        const char* name;
        std::string settings;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"--set, both adjustments", testing::settings_text(),
         {"--set", "t_adjust_on=1", "--set", "td_adjust_on=1", "--set", "t_surface_c=20", "--set", "td_surface_c=25"},
         2, "convcast: " + refused + "25 C (td_surface_c, setting 9), higher than its temperature, 20 C (t_surface_c, "
            "setting 6); expected a dew point at or below the temperature, as '--surface T,TD' requires\n"},
        {"--set, the temperature alone", testing::settings_text(),
         {"--set", "t_adjust_on=1", "--set", "t_surface_c=20"}, 2,
         refused + "23 C (the sounding's own: the dew-point adjustment leaves it), higher than its temperature, 20 C "
                   "(t_surface_c, setting 6)"},
        {"--set after --surface", testing::settings_text(), {"--surface", "30,20", "--set", "td_surface_c=35"}, 2,
         refused + "35 C (td_surface_c, setting 9), higher than its temperature, 30 C"},
        {"--set on a file's adjustments", testing::settings_text({{5, "1"}, {8, "1"}}), {"--set", "td_surface_c=32"},
         2, refused + "32 C (td_surface_c, setting 9), higher than its temperature, 25 C (t_surface_c, setting 6)"},
        {"the settings file", supersaturated, {}, 0, noted},
        {"--settings FILE", testing::settings_text(), {"--settings", "supersaturated.dat"}, 0,
         "convcast: note: supersaturated.dat: the low-level adjustments make the lowest level's dew point, 25 C"},
        {"the file, another value given", supersaturated, {"--set", "cloud_radius_m=2500"}, 0, noted},
        {"--set with the adjustments off", testing::settings_text(), {"--set", "t_surface_c=20", "--set",
                                                                      "td_surface_c=25"}, 0,
         "convcast: note: t_surface_c=20: the temperature adjustment is off (setting 5, t_adjust_on = 0), so this "
         "changes nothing; --set t_adjust_on=1 or '--surface T,TD' turns it on\nconvcast: note: td_surface_c=25: the "
         "dew-point adjustment is off (setting 8, td_adjust_on = 0), so this changes nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        make_case(dir.path(), "oun_19970617_00z");
        spit(dir / "in_settings.dat", c.settings);
        // Written for every row, although one row alone names it; the others show that a file
        // lying in the folder is not picked up.
        spit(dir / "supersaturated.dat", supersaturated);
        const ProgramRun run = convcast(dir.path(), c.args, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.err));
        if (c.status == 0) {
            // The log holds the completion line and nothing else, so the notes went to the console
            // and not into the run's files.
            EXPECT_EQ(slurp(dir / "error.log"), to_cp1251("Расчет окончен.\r\n"));
        } else {
            // A refusal comes before the model runs: no completion line and no output files, so
            // nothing can be taken for a forecast.
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(fs::exists(dir / "output.dat"));
            EXPECT_FALSE(fs::exists(dir / "fort.99"));
        }
    }
}

// Each row is an input with one typical mistake, and the console has to explain it, whether the
// run goes on or not. The inputs are derived from one good sounding where possible, so that the
// mistake is the sole difference.
TEST(Console, EveryMendedMessageReachesTheConsole) {
    const std::string oun = slurp(sounding_source("oun_19970617_00z", "input.dat"));
    std::string kelvin, pascals, hot;
    for (const std::string& line : lines_of(oun)) {
        double p = 0, t = 0, td = 0;
        std::sscanf(line.c_str(), "%lf %lf %lf", &p, &t, &td);
        // The same levels in other units, so the numbers in the messages can be worked out: the
        // ground's 31.6 C becomes 304.75 and its 962 hPa becomes 96200.
        kelvin += std::to_string(p) + " " + std::to_string(t + 273.15) + " " + std::to_string(td + 273.15) + "\n";
        pascals += std::to_string(p * 100) + " " + std::to_string(t) + " " + std::to_string(td) + "\n";
    }
    // Two temperatures, 55 and 52, and one dew point, 52, lie above 50 C. Those are the three
    // warnings the first row counts.
    hot = "1000 55 52\n900 52 10\n800 5 -5\n700 -5 -15\n500 -20 -40\n";
    std::string comma_decimals = oun;
    std::replace(comma_decimals.begin(), comma_decimals.end(), '.', ',');
    std::string many;
    // Steps of 0.75 hPa keep all 1200 pressures falling and positive, from 999 down to 999 - 1199
    // x 0.75 = 99.75 hPa, so the number of levels is the problem and not their order.
    for (int i = 0; i < 1200; ++i)
        many += std::to_string(999.0 - i * 0.75) + " " + std::to_string(20 - i * 0.01) + " " +
                std::to_string(10 - i * 0.01) + "\n";
    const std::string russian_shifted = [] {
        std::string example = slurp(testing::example_case() / "in_settings.dat");
        example.erase(example.find("200.0\r\n"), 7);
        return example;
    }();
    // A suspicion is not always a refusal: pressures that look like pascals are noted and the run
    // goes on, while the kelvin sounding ends with 2. Its 39 levels give one warning for the
    // temperature and one for the dew point each, 78 in all.
    const struct {
        const char* name;
        std::string sounding;
        std::string settings;
        int status;
        std::vector<std::string> err;
    } cases[] = {
        {"strange values", hot, testing::settings_text(), 0,
         {"convcast: note: input.dat: 3 warnings in error.log: 2 strange temperatures (levels 1-2), 1 strange dew "
          "point (level 1) (above 50 C or below -100 C)\n"}},
        {"pascals", pascals, testing::settings_text(), 0,
         {"convcast: note: input.dat: the lowest level's pressure is 96200 hPa, above 1100 hPa, more than air at the "
          "ground has: the pressures look like Pa; expected hPa\n"}},
        {"kelvin", kelvin, testing::settings_text(), 2,
         {"convcast: note: input.dat: temperatures up to 304.75 C (level 1) and dew points up to 296.15 C (level 1), "
          "above 60 C, hotter than any air: they look like kelvin",
          "look like kelvin; expected degrees Celsius (subtract 273.15)\n",
          "convcast: note: input.dat: 78 warnings in error.log: 39 strange temperatures (levels 1-39), 39 strange dew "
          "points (levels 1-39)"}},
        {"decimal comma", oun, testing::settings_text({{33, "3000,5"}}), 0,
         {"convcast: note: in_settings.dat:99: entry 33 (cloud_radius_m): \"3000,5\" is read as 3000: a comma ends "
          "the value (a decimal fraction takes a point: 3000.5)\n"}},
        {"decimal commas in input.dat", comma_decimals, testing::settings_text(), 2,
         {"convcast: input.dat:1: found \"962,00\", a number with a decimal comma; a decimal point is expected "
          "(962.00): blanks and commas both separate the numbers of a sounding file, so \"962,00\" reads as the two "
          "numbers 962 and 00 (read so: input.dat: the sounding is unusable: "}},
        {"too many levels, thinning off", many, testing::settings_text({{3, "0"}}), 2,
         {"convcast: input.dat: the sounding keeps 1200 levels and thinning is off; at most 40 are allowed: turn "
          "thinning on (setting 3, thinning_on = 1) or raise its step (setting 4, thinning_min_dp_hpa) (the entry is "
          "in error.log, whose count field shows *** above 999)\n"}},
        {"Russian comment text", oun, russian_shifted, 2,
         {"convcast: in_settings.dat:39: entry 13 (nz): found \"14. Шаг модели по времени, с.\", expected an "
          "integer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        spit(dir / "in_settings.dat", c.settings);
        spit(dir / "input.dat", c.sounding);
        const ProgramRun run = convcast(dir.path(), {}, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        // The parts are searched one by one, as a row may leave out the text between them.
        for (const std::string& part : c.err) EXPECT_THAT(run.err, HasSubstr(part));
    }
}

// The levels of a sounding at or below `top_hpa` (lines of "p t td" with p >= top_hpa).
std::string cut_at(const std::string& sounding, double top_hpa) {
    std::string kept;
    // std::stod stops after the first number, which is the pressure, and ignores the rest of the
    // line. The bound is inclusive, so cutting at 500 keeps the 500 hPa level as the new top.
    for (const std::string& line : lines_of(sounding))
        if (std::stod(line) >= top_hpa) kept += line + "\n";
    return kept;
}

// A sounding that ends below the model's top is said on the console, never in
// the files: more strongly when the cloud reached the sounding's top. The
// heights are those of the sources (Oklahoma: 500 hPa at 5780 m, the ground at
// 357 m, 100 hPa at 16500 m; Lindenberg: 300 hPa at 9353.4 m, the first level at 112.1 m).
TEST(SoundingTop, BelowTheModelsTopIsSaidOnTheConsoleAndNotInTheFiles) {
    const std::string oun = slurp(sounding_source("oun_19970617_00z", "input.dat"));
    const fs::path lindenberg = testing::source_dir() / "tests" / "data" / "formats" / "bufr" /
                                "VerticalSoundings_Radiosonde.buf";
    // Heights in the messages are above the first level: 5780 - 357 = 5423 m gives the 5.42 km of
    // the cut sounding, 16500 - 357 = 16143 m the 16.14 km of the whole one. The model's top is
    // (nz - 1) x dz_m: 16 km by default, 25 x 200 m = 5 km with nz=26, which lies below the cut
    // and so needs no note, and 20 km with nz=101, which lies above even the whole sounding.
    const struct {
        const char* name;
        std::string sounding;  // input.dat, or empty: imported from `source`
        fs::path source;
        std::vector<std::string> args;
        // Its length also sets the expected padding: the report gives the height in four
        // characters, so "7.6" has one more blank before it than "14.2".
        std::string report_top;      // the report's cloud top
        std::string note;            // the note's start, after "convcast: note: input.dat: "; empty: none
        std::string note_continues;  // further on in it
    } cases[] = {
        {"the whole sounding", oun, {}, {}, "14.2", "", ""},
        {"cut at 500 hPa", cut_at(oun, 500), {}, {}, "7.6",
         "the cloud top reached 7.60 km, at or above the sounding's top at 5.42 km (500 hPa): the forecast depends "
         "on air the sounding did not observe, continued up to the model's top at 16.00 km ((nz - 1) x dz_m = 80 x "
         "200 m) with the last level's temperature, -9.5 C (isothermal)",
         "a sounding that reaches higher is needed"},
        {"cut at 500 hPa, a column of 5 km", cut_at(oun, 500), {}, {"--set", "nz=26"}, "5.0", "", ""},
        {"the whole sounding, a column of 20 km", oun, {}, {"--set", "nz=101"}, "14.2",
         "the sounding ends at 16.14 km (100 hPa), below the model's top at 20.00 km ((nz - 1) x dz_m = 100 x 200 m)",
         "the cloud top, 14.20 km, stayed below the sounding's top"},
        {"Lindenberg, to 300 hPa", "", lindenberg, {}, "3.0",
         "the sounding ends at 9.24 km (300 hPa), below the model's top at 16.00 km",
         "above it the environment is not observed but continued with the last level's temperature, -38.3 C "
         "(isothermal), and specific humidity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty sounding stands for the BUFR file, which can be imported only when the program
        // was built with support for it.
        if (c.sounding.empty() && !bufr_supported()) continue;
        ScratchDir dir;
        // The import writes input.dat into the folder it runs in, so either way the run below
        // finds a sounding beside these settings.
        spit(dir / "in_settings.dat", testing::settings_text());
        if (c.sounding.empty())
            ASSERT_EQ(convcast(dir.path(), {"import", c.source.string()}, dir.path()).status, 0);
        else
            spit(dir / "input.dat", c.sounding);
        const ProgramRun run = convcast(dir.path(), c.args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // A broad check on purpose: with no note expected, the word must not occur anywhere on the
        // console.
        if (c.note.empty()) {
            EXPECT_THAT(run.err, Not(HasSubstr("top"))) << run.err;
        } else {
            EXPECT_THAT(run.err, HasSubstr("convcast: note: input.dat: " + c.note)) << run.err;
            EXPECT_THAT(run.err, HasSubstr(c.note_continues));
        }
        // The files are the plain run's: the report, and a log of the completion line alone.
        EXPECT_THAT(cp1251_to_utf8(slurp(dir / "output.dat")),
                    StartsWith("Максимальное значение высоты верхней границы облака: " +
                               std::string(c.report_top.size() == 3 ? " " : "") + c.report_top + " км"));
        EXPECT_EQ(slurp(dir / "error.log"), to_cp1251("Расчет окончен.\r\n"));
    }
}

// The same options go to the plain run and to three commands, first wrong and then right. All must
// refuse them with the same words, apart from the name in front.
TEST(Commands, SettingsByNameAreCheckedAlikeEverywhere) {
    ScratchDir dir;
    make_case(dir.path(), "oun_19970617_00z");
    const std::string settings = slurp(dir / "in_settings.dat");
    // An empty prefix is the program without a command, which runs the current folder.
    for (const std::vector<std::string>& prefix :
         {std::vector<std::string>{}, {"run", "."}, {"trace"}, {"plot"}}) {
        const std::string name = prefix.empty() ? "the plain run" : prefix.front();
        SCOPED_TRACE(name);
        const std::string who = prefix.empty() ? "convcast: " : "convcast " + prefix.front() + ": ";
        // A settings file that is not there counts as a mistake on the command line, with status 1
        // like the misspelt name beside it.
        const struct {
            std::vector<std::string> args;
            std::string message;
        } cases[] = {
            {{"--set", "cloud_radus_m=2500"},
             "--set 'cloud_radus_m=2500': unknown setting 'cloud_radus_m'; did you mean cloud_radius_m?"},
            {{"--set", "nz=81.5"}, "--set 'nz=81.5': nz '81.5': expected an integer (digits only) (setting 13)"},
            {{"--set=dz_m"}, "--set 'dz_m': 'dz_m': expected NAME=VALUE"},
            {{"--surface", "12,33"}, "--surface '12,33': the dew point 33 °C is above the temperature 12 °C"},
            {{"--settings", "none.dat"}, "--settings 'none.dat': no such file"},
        };
        for (const auto& c : cases) {
            std::vector<std::string> args = prefix;
            args.insert(args.end(), c.args.begin(), c.args.end());
            const ProgramRun run = convcast(dir.path(), args, dir.path());
            EXPECT_EQ(run.status, 1) << c.message;
            // The message must open the console output, so nothing may be reported before the
            // options are checked.
            EXPECT_THAT(run.err, StartsWith(who + c.message)) << run.err;
        }
        // A run leaves an error.log even when it succeeds, so its absence shows that none was
        // started. This works because the good command lines come after this loop.
        EXPECT_FALSE(fs::exists(dir / "error.log"));
    }
    // Given well, each runs with the value, and the case's file stays.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--set", "nz=41"}, {"trace", "--set", "nz=41"}, {"plot", "--set=nz=41"},
          {"run", ".", "--set", "nz=41"}}) {
        const ProgramRun run = convcast(dir.path(), args, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(slurp(dir / "in_settings.dat"), settings);
    }
}

// Gives a folder in place of a command and expects the page that plot would draw, with the title
// built from case.json.
TEST(Commands, AFolderAloneIsDrawnAsByPlot) {
    ScratchDir dir;
    make_case(dir / "den", "den_20160730_12z");
    // The time is in a free form here, and the title must repeat it as given.
    spit(dir / "den" / "case.json",
         "{\"station\": \"DNR\", \"time\": \"2016-07-30 12Z\", \"elevation_m\": 1611, \"source\": \"source.json\"}\n");
    const ProgramRun run = convcast(dir.path(), {"den"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = slurp(dir / "den" / "case.svg");
    EXPECT_THAT(page, HasSubstr("<title>convcast: den: DNR 2016-07-30 12Z, elevation 1611 m</title>"));
    EXPECT_THAT(page, HasSubstr(">convcast — den: DNR 2016-07-30 12Z, elevation 1611 m</text>"));
    EXPECT_THAT(page, HasSubstr("Height above the lowest level, km"));
    // A word that is neither a command nor a folder is a mistake on the command line.
    EXPECT_EQ(convcast(dir.path(), {"no_such_folder"}, dir.path()).status, 1);
}

// The digest of a run is the reference of the state tests, and it follows
// the state: another setting, another digest; bad input, no digest file.
TEST(Commands, DigestOfTheRunsStateBesideItsFiles) {
    // Digests the same case with its own settings, then with another radius, then with a broken
    // sounding, so it covers a digest that must match, one that must differ and one that must not
    // be written.
    ScratchDir dir;
    make_case(dir / "oun", "oun_19970617_00z");
    const ProgramRun run = convcast(dir.path(), {"digest", "oun"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
#if defined(CONVCAST_SYSTEM_MATH)
    // With the C library's elementary functions the state depends on the C library.
    const std::string reference = slurp(dir / "oun" / "state_digest.txt");
#else
    const std::string reference = slurp(testing::source_dir() / "tests" / "cases" / "reference" /
                                        "oun_19970617_00z" / "state_digest.txt");
#endif
    EXPECT_EQ(slurp(dir / "oun" / "state_digest.txt"), reference);
    EXPECT_THAT(run.out, HasSubstr("state digest: " + reference));
    // The report is held against the stored one in either build, unlike the digest.
    EXPECT_EQ(slurp(dir / "oun" / "output.dat"),
              slurp(testing::source_dir() / "tests" / "cases" / "reference" / "oun_19970617_00z" / "output.dat"));

    // A name given to -o is taken from the folder the command runs in, not from the case folder,
    // so other.txt appears beside oun.
    const ProgramRun other = convcast(dir.path(), {"digest", "oun", "-o", "other.txt", "--set", "cloud_radius_m=2500"},
                                      dir.path());
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(slurp(dir / "other.txt").size(), 17u);
    EXPECT_NE(slurp(dir / "other.txt"), reference);

    // The third pressure rises again, from 900 to 950 hPa, which breaks the order of the levels.
    spit(dir / "oun" / "input.dat", "1000 20 10\n900 15 5\n950 10 0\n");
    // The good run left a digest here. It has to go first, or the check below would find the old
    // file and could not tell whether the failed run wrote one.
    fs::remove(dir / "oun" / "state_digest.txt");
    const ProgramRun bad = convcast(dir.path(), {"digest", "oun"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("input.dat"));
    EXPECT_FALSE(fs::exists(dir / "oun" / "state_digest.txt"));
    // The digest may not be directed onto one of the run's own output files.
    EXPECT_EQ(convcast(dir.path(), {"digest", "oun", "-o", "oun/output.dat"}, dir.path()).status, 1);
}

// Looks for the phrases a newcomer needs and leaves the rest of the help text free to change. The
// help of a single command must open with its usage line.
TEST(Commands, TheHelpNamesTheInputsAndTheFirstSteps) {
    ScratchDir dir;
    const ProgramRun help = convcast(dir.path(), {"help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"in_settings.dat", "input.dat", "convcast init CASE --from SOUNDING",
                             "cd CASE && convcast", "convcast plot", "--surface T,TD", "convcast settings [FILE]"})
        EXPECT_THAT(help.out, HasSubstr(part));
    for (const char* command : {"init", "settings"}) {
        const ProgramRun h = convcast(dir.path(), {"help", command}, dir.path());
        EXPECT_EQ(h.status, 0);
        EXPECT_THAT(h.out, StartsWith(std::string("usage: convcast ") + command));
    }
}

// The researcher's way: several soundings, one setting over five values, one CSV.
TEST(Sweep, SeveralSoundingsTimesFiveValuesInOneCommand) {
    // Three soundings times the five values of 2000:4000:500, whose end is included, make 15 runs.
    // The batch runs once in full, then one subfolder is rerun by hand, and at last the batch is
    // repeated with --skip-done over the results.
    ScratchDir dir;
    const std::vector<std::string> names = {"oun_19970617_00z", "den_20160730_12z", "tbw_20000721_00z"};
    for (const std::string& name : names) make_case(dir / name, name);
    // One case alone has a case.json. That is enough to give the whole table its station and time
    // columns, and the other cases must leave the station empty.
    spit(dir / "den_20160730_12z" / "case.json", "{\"station\": \"DNR\", \"time\": \"2016-07-30T12:00Z\"}\n");
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), names.begin(), names.end());
    // Four runs at a time may finish in any order, but the rows are expected in the order of the
    // cases and values.
    args.insert(args.end(), {"--vary", "cloud_radius_m=2000:4000:500", "--summary", "sweep.csv", "-j", "4"});
    const ProgramRun run = convcast(dir.path(), args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("convcast: 15 runs in "));

    const auto rows = testing::parse_csv(slurp(dir / "sweep.csv"));
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 5),
              (std::vector<std::string>{"case", "station", "time", "cloud_radius_m",
                                        "cloud_top_km"}));
    const char* values[] = {"2000.0", "2500.0", "3000.0", "3500.0", "4000.0"};
    // The value changes fastest: i / 5 is the case and i % 5 the value. Row i = 7, for example, is
    // the second sounding, Denver, at 3000.0.
    for (std::size_t i = 0; i < 15; ++i) {
        const auto& row = rows[i + 1];
        SCOPED_TRACE(row[0] + " " + row[3]);
        EXPECT_EQ(row[0], names[i / 5]);
        EXPECT_EQ(row[1], i / 5 == 1 ? "DNR" : "");
        EXPECT_EQ(row[3], values[i % 5]);
        // The outcome is found by position. The station, the time and the varied setting each add
        // a column before it, which is why the interrupt test finds it at another index.
        EXPECT_EQ(row[24], "completed");
        // The folder's name has the value without its empty decimals: the first four characters of
        // "2000.0" give cloud_radius_m=2000.
        const fs::path sub = dir / names[i / 5] / ("cloud_radius_m=" + std::string(values[i % 5]).substr(0, 4));
        EXPECT_TRUE(fs::exists(sub / "output.dat")) << sub;
    }
    // The subfolder runs as the plain run there: same bytes.
    const fs::path sub = dir / "tbw_20000721_00z" / "cloud_radius_m=2500";
    const std::string report = slurp(sub / "output.dat");
    // Works without options because the subfolder holds the settings with the varied value and the
    // sounding, and so can be used as a case of its own.
    EXPECT_EQ(convcast(sub, {}, dir.path()).status, 0);
    EXPECT_EQ(slurp(sub / "output.dat"), report);
    EXPECT_FALSE(fs::exists(dir / "tbw_20000721_00z" / "output.dat"));  // the case folder is left alone

    // Once more with --skip-done: nothing runs, the rows come back.
    const ProgramRun again = convcast(dir.path(), [&] {
        // Works on a copy, so the second batch is the first one's command line with one option
        // more.
        std::vector<std::string> a = args;
        a.push_back("--skip-done");
        return a;
    }(), dir.path());
    ASSERT_EQ(again.status, 0) << again.err;
    const auto skipped = testing::parse_csv(slurp(dir / "sweep.csv"));
    ASSERT_EQ(skipped.size(), 16u);
    for (std::size_t i = 1; i < 16; ++i) {
        EXPECT_EQ(skipped[i][24], "skipped");
        // The first twelve columns must come back from the earlier runs unchanged. The outcome
        // lies further right and is checked above, as it now reads differently.
        EXPECT_EQ(std::vector<std::string>(skipped[i].begin(), skipped[i].begin() + 12),
                  std::vector<std::string>(rows[i].begin(), rows[i].begin() + 12));
    }
}

// The forecaster's first sweep: the afternoon's temperature over a range,
// the dew point from --surface; then a grid of both. Norman, 17 June 1997
// 00Z, its ground at 962 hPa with 31.6 and 23.0 °C.
TEST(Sweep, TheAfternoonsTemperatureOnTheSurfaceValuesAndAGridOfBoth) {
    // The 30 of --surface gives way to the varied temperatures, while its dew point and its tops
    // apply to every run. This combination is allowed; a varied setting that is also given by
    // --set is refused.
    ScratchDir dir;
    make_case(dir / "oun", "oun_19970617_00z");
    const ProgramRun run = convcast(
        dir.path(), {"run", "oun", "--vary", "t_surface_c=26:34:2", "--surface", "30,18", "--summary", "t.csv"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const testing::CsvTable t = testing::read_csv(slurp(dir / "t.csv"));
    ASSERT_EQ(t.rows.size(), 5u);
    // The varied setting comes first, then the others that --surface sets, in the order of their
    // numbers, and then the results.
    EXPECT_EQ(std::vector<std::string>(t.header.begin(), t.header.begin() + 9),
              (std::vector<std::string>{"case", "t_surface_c", "t_adjust_on", "t_adjust_top_hpa", "td_adjust_on",
                                        "td_surface_c", "td_adjust_top_hpa", "cloud_top_km", "thickness_km"}));
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.at(i, "t_surface_c"), fixed_text(26 + 2 * static_cast<double>(i), 1));
        EXPECT_EQ(t.at(i, "td_surface_c"), "18.0");
        EXPECT_EQ(t.at(i, "t_adjust_on"), "1");
        EXPECT_EQ(t.at(i, "td_adjust_on"), "1");
        // The ground's 962 hPa less 150.
        EXPECT_EQ(t.at(i, "t_adjust_top_hpa"), "812.0");
        EXPECT_EQ(t.at(i, "td_adjust_top_hpa"), "812.0");
        EXPECT_EQ(t.at(i, "outcome"), "completed");
        EXPECT_TRUE(fs::exists(dir / "oun" / ("t_surface_c=" + std::to_string(26 + 2 * i)) / "output.dat"));
    }
    // The coolest and the warmest run must differ, or the varied temperature would have had no
    // effect on the forecast.
    EXPECT_NE(t.at(0, "cloud_top_km"), t.at(4, "cloud_top_km"));
    // The run at 30 C is the run of --surface 30,18 in the case folder: the same bytes.
    ScratchDir same;
    // A fresh folder, so the files compared below come from this run alone.
    make_case(same.path(), "oun_19970617_00z");
    ASSERT_EQ(convcast(same.path(), {"--surface", "30,18"}, dir.path()).status, 0);
    for (const char* file : {"output.dat", "fort.99", "error.log"})
        EXPECT_EQ(slurp(dir / "oun" / "t_surface_c=30" / file), slurp(same / file)) << file;

    // A grid: every combination, its folder named by its values; those whose
    // dew point ends above the temperature are reported and not run: at the
    // ground, or where the moistening tapers off more slowly than the cooling
    // (at 850 hPa, 19.4 and 18.9 °C observed: 19.4 - 1.6 x 38/150 = 19.0,
    // 18.9 + 5 x 38/150 = 20.2).
    const ProgramRun grid = convcast(
        dir.path(), {"run", "oun", "--vary", "t_surface_c=26,30", "--vary", "td_surface_c=18,28", "--summary", "g.csv"},
        dir.path());
    // The batch ends with 2 although two of its four runs complete: one input error is enough.
    EXPECT_EQ(grid.status, 2) << grid.err;
    EXPECT_THAT(grid.err, HasSubstr("oun/t_surface_c=26,td_surface_c=28: input error: not run: the dew point ends "
                                    "above the temperature at the ground (962.0 hPa): 28.0 °C above 26.0 °C\n"));
    // In the numbers above, 1.6 is the cooling at the ground (31.6 - 30), 5 the moistening (28 -
    // 23), and 38/150 the share left at 850 hPa, (850 - 812) / (962 - 812). At the ground itself
    // 28 stays below 30, so a check of the lowest level alone would let this pair run.
    EXPECT_THAT(grid.err, HasSubstr("oun/t_surface_c=30,td_surface_c=28: input error: not run: the dew point ends "
                                    "above the temperature at 850.0 hPa: 20.2 °C above 19.0 °C\n"));
    const testing::CsvTable g = testing::read_csv(slurp(dir / "g.csv"));
    ASSERT_EQ(g.rows.size(), 4u);
    // The --vary given last changes fastest, and the pairs that are not run keep their rows and
    // their place.
    const char* const pairs[][2] = {{"26.0", "18.0"}, {"26.0", "28.0"}, {"30.0", "18.0"}, {"30.0", "28.0"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.at(i, "t_surface_c"), pairs[i][0]);
        EXPECT_EQ(g.at(i, "td_surface_c"), pairs[i][1]);
        const std::string folder = "t_surface_c=" + std::string(pairs[i][0]).substr(0, 2) +
                                   ",td_surface_c=" + std::string(pairs[i][1]).substr(0, 2);
        // The odd rows have the dew point of 28, which is too high at both temperatures. They must
        // leave no folder behind.
        const bool moist = i % 2 == 1;
        EXPECT_EQ(fs::exists(dir / "oun" / folder), !moist) << folder;
        EXPECT_EQ(g.at(i, "outcome"), moist ? "input error" : "completed");
    }
}

// Each command line must be refused before any run starts, which the missing error.log shows.
TEST(Sweep, RefusedCommandLines) {
    ScratchDir dir;
    make_case(dir / "a", "oun_19970617_00z");
    // The grid's size is the product of its lists: 100 values times 101 make 10100, just above the
    // limit. A step of 0 would never lead from 41 to 81.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"run", "a", "--vary", "nz=41,81", "--set", "nz=61"},
         "--vary nz: the setting is also given by --set; a varied setting takes its values from --vary alone"},
        {{"run", "a", "--vary", "t_surface_c=20,30", "--set", "t_surface_c=25"}, "also given by --set"},
        {{"run", "a", "--vary", "nz=41", "--vary", "nz=81"},
         "--vary nz is given twice; list all its values in one --vary"},
        {{"run", "a", "--vary", "nz=1:100:1", "--vary", "dz_m=1:101:1"},
         "--vary: the grid has 10100 runs per case; at most 10000 are run"},
        {{"run", "a", "--vary", "nz=41:81:0"}, "the STEP must lead from A to B"},
        {{"run", "a", "--vary", "nzz=41"}, "unknown setting 'nzz'; did you mean nz?"},
    };
    for (const auto& [args, message] : cases) {
        const ProgramRun run = convcast(dir.path(), args, dir.path());
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_THAT(run.err, HasSubstr(message));
        EXPECT_FALSE(fs::exists(dir / "a" / "error.log"));
    }
}

TEST(BatchSettings, EveryChangedSettingHasAColumnAndOneFileServesAllCases) {
    ScratchDir dir;
    make_case(dir / "a", "oun_19970617_00z");
    make_case(dir / "b", "den_20160730_12z");
    // This text cannot be read as settings, so the batch can succeed only if --settings takes the
    // file's place for this case.
    spit(dir / "a" / "in_settings.dat", "not a settings file: --settings replaces it");
    spit(dir / "shared.dat", testing::settings_text({{33, "2500.0"}}));
    const ProgramRun run = convcast(
        dir.path(), {"run", "a", "b", "--settings", "shared.dat", "--surface", "30,15", "--set", "nz=61", "-q",
                     "--summary", "s.json"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const testing::Json doc = testing::JsonReader::parse(slurp(dir / "s.json"));
    const testing::Json& a = doc["cases"].items[0];
    const testing::Json& b = doc["cases"].items[1];
    // Values given by --set and --surface become columns, under the names of the settings.
    EXPECT_EQ(a["nz"].number, 61);
    EXPECT_EQ(a["t_adjust_on"].number, 1);
    EXPECT_EQ(a["t_surface_c"].number, 30);
    EXPECT_EQ(a["td_surface_c"].number, 15);
    EXPECT_EQ(a["t_adjust_top_hpa"].number, 962 - 150);  // each case's own ground
    EXPECT_EQ(b["t_adjust_top_hpa"].number, 838 - 150);
    // The reader throws for a member that is not there, so the exception is the proof of its
    // absence. The radius differs from the default but comes from the shared file, and just the
    // options that change a setting give it a column.
    EXPECT_THROW((void)a["cloud_radius_m"], std::runtime_error);  // the file's value: no column
    EXPECT_EQ(slurp(dir / "a" / "in_settings.dat"), "not a settings file: --settings replaces it");
}

// Waits until `path` holds at least `lines` lines, for at most a minute.
bool wait_for_lines(const fs::path& path, std::size_t lines) {
    // 600 turns of 100 ms make the minute. Running out of time returns false and does not fail the
    // test, so the caller can still stop and collect its child process.
    for (int i = 0; i < 600; ++i) {
        // lines_of counts finished lines alone, so a row caught half written does not end the
        // wait.
        if (lines_of(slurp(path)).size() >= lines) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits until `path` holds `text`, for at most a minute.
bool wait_for_text(const fs::path& path, const std::string& text) {
    // The same limit as above, but the file is searched as a whole, so the text may stand on any
    // line and need not end one.
    for (int i = 0; i < 600; ++i) {
        if (slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// 40 runs of 40,000 steps, two at a time: the batch is far from its end when
// its first row is written, and Ctrl-C comes then.
TEST(Interrupt, CtrlCKeepsTheRowsDoneAndEndsWith130) {
    ScratchDir dir;
    // The first element is the program itself, since this list becomes the child's argv. The child
    // starts in the test's own working folder, so the summary and the cases are given by their
    // full scratch paths.
    std::vector<std::string> args = {testing::convcast_binary().string(), "run", "-j", "2", "--set",
                                     "step_count=40000", "--summary", (dir / "s.csv").string()};
    std::vector<fs::path> cases;
    for (int i = 0; i < 40; ++i) {
        char name[8];
        // Two digits give c00 to c39, names that are all different and fit the buffer with their
        // terminating zero.
        std::snprintf(name, sizeof name, "c%02d", i);
        cases.push_back(dir / name);
        make_case(cases.back(), "oun_19970617_00z");
        args.push_back(cases.back().string());
    }
    // The whole batch is interrupted once in the first pass and twice in the second, over the same
    // case folders.
    for (const int interrupts : {1, 2}) {
        SCOPED_TRACE(interrupts);
        // Reports left by the first pass would be counted as finished runs of the second.
        for (const fs::path& c : cases) fs::remove(c / "output.dat");
        // An old summary has its rows already, so the wait below would end at once and the signal
        // would come before any run was done.
        fs::remove(dir / "s.csv");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must stay unchanged until the process
        // is started. The list ends with a null pointer, as argv requires.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = (dir / "err.txt").string(), out = (dir / "out.txt").string();
        // Output goes to files so that the test can read it while the batch is running. Truncating
        // matters in the second pass: the message of the first would otherwise still be in err.txt
        // and trigger the second signal too early.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        // posix_spawn returns an error number instead of setting errno, so 0 means that the child
        // was started.
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The header, then a first row: the batch is under way.
        const bool started = wait_for_lines(dir / "s.csv", 2);
        kill(pid, SIGINT);
        // The second only once the first is taken: two pending signals would be one.
        if (interrupts == 2 && wait_for_text(dir / "err.txt", "convcast: interrupted: no further run")) kill(pid, SIGINT);
        int raw = 0;
        // Collects the child, and makes sure that the files read below are final.
        waitpid(pid, &raw, 0);
        ASSERT_TRUE(started);
        // The program must catch the signal and exit by itself. Had the signal killed it, this
        // would be false. The status follows the shell's convention, 128 plus the number of
        // SIGINT, 2.
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 130);

        const auto rows = testing::parse_csv(slurp(dir / "s.csv"));
        ASSERT_GE(rows.size(), 2u);
        // The header and 40 rows would make 41, so fewer means that the signal came while there
        // were still cases to run.
        ASSERT_LT(rows.size(), 41u);
        // The rows are the runs that finished: their output.dat is there, the others' not.
        std::size_t with_report = 0;
        // Each existing report adds 1. The total must match the rows without the header, so
        // neither a run without a row nor an abandoned run may leave a report, also after the
        // second signal.
        for (const fs::path& c : cases) with_report += fs::exists(c / "output.dat");
        EXPECT_EQ(with_report, rows.size() - 1);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // Found by position again. There are no station and time columns here, and step_count
            // is the one setting given, so the outcome stands two places before where the sweep
            // has it.
            EXPECT_EQ(rows[r][22], "completed");
            EXPECT_TRUE(fs::exists(fs::path(rows[r][0]) / "output.dat")) << rows[r][0];
        }
        const std::string console = slurp(dir / "err.txt");
        EXPECT_THAT(console, HasSubstr("convcast: interrupted: no further run is started"));
        // The count on the console must agree with the rows in the file, whatever number of runs
        // the timing allowed.
        EXPECT_THAT(console, HasSubstr("convcast: interrupted: " + std::to_string(rows.size() - 1) +
                                       " of the 40 cases ran; "));
        // The first pass sends one signal, so this message is expected in the second pass alone.
        if (interrupts == 2) {
            EXPECT_THAT(console, HasSubstr("convcast: interrupted again: the running runs are abandoned"));
        }
    }
}

}  // namespace
}  // namespace convcast

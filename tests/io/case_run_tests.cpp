/*
 * Runs whole cases in scratch folders and checks what they leave behind: the outcome and exit
 * status, the message and notes, and the files error.log, output.dat, output.dat.old and fort.99.
 * Each test first lays down a folder with make_folder. All but one then call run_case on it; the
 * remaining one starts the built program through the shell. The folder begins with an earlier
 * report and an earlier completion line, so that leftovers can be told from what the run wrote.
 * Log texts are compared in Windows-1251, the encoding of error.log, while messages and notes are
 * in English.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdlib>

#include "common/text_output.h"
#include "io/case_run.h"
#include "forecast/settings_fixture.h"
#include "test_support.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// A text that no forecast produces: finding it again shows that the file was kept, and not finding
// it in output.dat shows that a new report was written.
const std::string earlier_report = "an earlier run's report\r\n";

// A case folder with the example settings, a sounding, and an earlier report.
void make_folder(const ScratchDir& dir, const std::string& sounding_text,
                 const std::string& settings = testing::settings_text()) {
    spit(dir / "in_settings.dat", settings);
    spit(dir / "input.dat", sounding_text);
    spit(dir / "output.dat", earlier_report);
    // The log starts out claiming a finished run. A run that stops on bad input has to clear this
    // line, or the exact comparisons with error.log fail.
    spit(dir / "error.log", to_cp1251("Расчет окончен.\r\n"));
}

// Read once, while the globals are initialised and before any test starts, so soundings_dir() and
// slurp() must work without any setup done in main.
const std::string good_sounding = slurp(testing::soundings_dir() / "oun_19970617_00z" / "input.dat");

// One entry of error.log: a line holding a single blank, the message, and an optional detail line,
// each ended by CR LF. The log is compared whole, so the padding inside the texts counts: level
// numbers take four places, and temperatures seven with one decimal.
std::string entry(const std::string& first, const std::string& second = {}) {
    std::string text = " \r\n" + first + "\r\n";
    if (!second.empty()) text += second + "\r\n";
    return to_cp1251(text);
}

TEST(RunDriver, CompletedRunWritesReportTraceAndCompletionLine) {
    ScratchDir dir;
    make_folder(dir, good_sounding);
    const RunResult result = run_case(dir.path());
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    EXPECT_EQ(exit_status(result.outcome), 0);
    // Exactly one completion line, although the folder already held one: the run replaces the log
    // and does not append to it.
    EXPECT_EQ(slurp(dir / "error.log"), to_cp1251("Расчет окончен.\r\n"));
    EXPECT_NE(slurp(dir / "output.dat"), earlier_report);
    EXPECT_GT(slurp(dir / "fort.99").size(), 0u);
    EXPECT_GT(result.summary.max_top_height_km, 5.4);
}

// One run that must stop: the two input files, and the fault as told to the log and to the
// console. An empty error_log means that the fault is told in the message only, as for a refused
// setting.
struct FailingCase {
    const char* name;
    std::string sounding;
    std::string settings;
    std::string error_log;    // the whole error.log after the run
    const char* message_has;  // in the console message
};

// Checks a rule common to all stopped runs: exit status 2, no output.dat, the earlier report kept
// under another name, and a note saying so.
TEST(RunDriver, BadInputStopsTheRunAndRenamesTheEarlierReport) {
    // A dew point 0.1 degrees above the temperature is already an error, not a warning.
    const std::string dew_point_entry = entry("ОШИБКА. Точка росы не может быть выше, чем температура.",
                                              "Строка:   2 Значение температуры:   20.0 Значение точки росы:   20.1");
    // Equal pressures count as out of order. The second case shows that checking goes on after an
    // error: levels 2 and 3 are both logged, and the order entry comes last. With decimal commas,
    // "962,00 31,60 23,00" splits into 962, 0, 31, 60, 23, 0, and the first three become pressure,
    // temperature and dew point, hence 0.0 and 31.0 in the log. "962,50 -5,30 -10,00" gives 962,
    // 50, -5, which passes the checks, so the log stays empty and the comma alone stops the run.
    const FailingCase cases[] = {
        {"pressure out of order", "1000 20 10\n1000 19 9\n850 10 5\n", testing::settings_text(),
         entry("ОШИБКА. Нарушен порядок следования точек.", "Давление должно монотонно убывать."),
         "input.dat: the sounding is unusable"},
        {"dew point above temperature, then out of order", "1000 20 10\n1010 20 20.1\n900 10 10.5\n",
         testing::settings_text(),
         dew_point_entry +
             entry("ОШИБКА. Точка росы не может быть выше, чем температура.",
                   "Строка:   3 Значение температуры:   10.0 Значение точки росы:   10.5") +
             entry("ОШИБКА. Нарушен порядок следования точек.", "Давление должно монотонно убывать."),
         "does not decrease"},
        {"single level of pressure 0", "0 20 10\n", testing::settings_text(),
         entry("ОШИБКА. Давление должно быть сугубо положительной величиной."), "zero or negative"},
        {"header line", "PRES TEMP DWPT\n1000 20 10\n900 14 10\n", testing::settings_text(),
         entry("ОШИБКА. Зондирование должно содержать не менее двух уровней.", "Прочитано уровней:   0"),
         "at least 2"},
        {"one level", "1000 20 10\n", testing::settings_text(),
         entry("ОШИБКА. Зондирование должно содержать не менее двух уровней.", "Прочитано уровней:   1"),
         "at least 2"},
        {"more than 40 levels after thinning", slurp(testing::soundings_dir() / "tfx_19960627_00z" / "input.dat"),
         testing::settings_text({{3, "0"}}),
         entry("ОШИБКА. После прореживания осталось слишком много уровней зондирования.",
               "Уровней:  78 допустимо не более 40; увеличьте минимальный шаг прореживания по давлению."),
         "at most 40"},
        // Decimal commas: the log as the numbers so read give it, the console naming the comma.
        {"decimal commas, refused as read", "962,00 31,60 23,00\n850,00 19,40 18,90\n", testing::settings_text(),
         entry("ОШИБКА. Точка росы не может быть выше, чем температура.",
               "Строка:   1 Значение температуры:    0.0 Значение точки росы:   31.0") +
             entry("ОШИБКА. Точка росы не может быть выше, чем температура.",
                   "Строка:   2 Значение температуры:    0.0 Значение точки росы:   19.0"),
         "input.dat:1: found \"962,00\", a number with a decimal comma; a decimal point is expected (962.00)"},
        {"decimal commas, usable as read", "962,50 -5,30 -10,00\n850,50 -6,30 -11,00\n", testing::settings_text(), "",
         "input.dat:1: found \"962,50\", a number with a decimal comma; a decimal point is expected (962.50): blanks "
         "and commas both separate the numbers of a sounding file, so \"962,50\" reads as the two numbers 962 and "
         "50; no forecast is made of the numbers so read"},
        {"integer setting with a decimal point", good_sounding, testing::settings_text({{13, "81.0"}}), "",
         "in_settings.dat:39: entry 13 (nz)"},
        {"refused model setting", good_sounding, testing::settings_text({{33, "-5"}}), "",
         "entry 33 (cloud_radius_m) is -5"},
        // Far beyond any run: the tables would take gigabytes, the loop days.
        {"nz beyond the bound", good_sounding, testing::settings_text({{13, "30000000"}}), "",
         "entry 13 (nz) is 30000000; expected at most 100000 model levels"},
        {"step_count beyond the bound", good_sounding, testing::settings_text({{15, "2000000000"}}), "",
         "entry 15 (step_count) is 2000000000; expected at most 10000000 time steps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a folder of its own, since a run renames the report and rewrites the
        // log.
        ScratchDir dir;
        make_folder(dir, c.sounding, c.settings);
        const RunResult result = run_case(dir.path());
        EXPECT_EQ(result.outcome, RunOutcome::input_error);
        EXPECT_EQ(exit_status(result.outcome), 2);
        EXPECT_THAT(result.message, HasSubstr(c.message_has));
        EXPECT_EQ(slurp(dir / "error.log"), c.error_log);
        // No earlier forecast is left looking like this run's, and none is lost.
        EXPECT_FALSE(std::filesystem::exists(dir / "output.dat"));
        EXPECT_EQ(slurp(dir / "output.dat.old"), earlier_report);
        // The note on the renaming is the last one, whatever came before it. The assertion has to
        // stand first, because back() on an empty vector is undefined.
        ASSERT_FALSE(result.notes.empty());
        EXPECT_THAT(result.notes.back(), HasSubstr("output.dat to output.dat.old"));
        // make_folder writes no fort.99, so one found here would come from the stopped run.
        EXPECT_FALSE(std::filesystem::exists(dir / "fort.99"));
    }
}

// The folder is complete but for one file, so the message can only be about that one. Opening a
// file for reading must not create it, or the next run would find an empty input file instead of
// none.
TEST(RunDriver, MissingInputFilesAreNamedAndNotCreated) {
    for (const char* missing : {"in_settings.dat", "input.dat"}) {
        SCOPED_TRACE(missing);
        ScratchDir dir;
        make_folder(dir, good_sounding);
        std::filesystem::remove(dir / missing);
        const RunResult result = run_case(dir.path());
        EXPECT_EQ(result.outcome, RunOutcome::input_error);
        EXPECT_THAT(result.message, HasSubstr(std::string(missing) + ": no such file"));
        EXPECT_FALSE(std::filesystem::exists(dir / missing));
        EXPECT_EQ(slurp(dir / "error.log"), "");  // emptied, so no earlier completion line survives
        EXPECT_FALSE(std::filesystem::exists(dir / "output.dat"));
        EXPECT_EQ(slurp(dir / "output.dat.old"), earlier_report);
    }
}

TEST(RunDriver, WarningsAndNotesDoNotStopTheRun) {
    ScratchDir dir;
    // Temperatures 60 and dew point 55 at level 1: two warnings; a stray word ends the sounding.
    make_folder(dir, "1000 60 55\n900, 14, 10 extra numbers 1 2\n\n800\n 5 -5\n700 0 -10\noops\n600 -8 -20\n");
    const RunResult result = run_case(dir.path());
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    EXPECT_EQ(slurp(dir / "error.log"),
              entry("ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры.", "Строка:   1 Значение:   60.0") +
                  entry("ПРЕДУПРЕЖДЕНИЕ. Странное значение температуры точки росы.", "Строка:   1 Значение:   55.0") +
                  to_cp1251("Расчет окончен.\r\n"));
    // The notes keep a fixed order: first the reading of the file, then the comparison with the
    // sounding's top, then the summary of the warnings. The size is asserted first because the
    // lines below index into the vector.
    ASSERT_EQ(result.notes.size(), 3u);
    EXPECT_THAT(result.notes[0], HasSubstr("input.dat:7: found \"oops\""));
    EXPECT_THAT(result.notes[0], HasSubstr("4 levels"));
    // The sounding ends at 700 hPa, far below the model's top and the cloud's.
    EXPECT_THAT(result.notes[1], HasSubstr("at or above the sounding's top at 3.02 km (700 hPa)"));
    // The two warning entries, counted in English.
    EXPECT_EQ(result.notes[2], "input.dat: 2 warnings in error.log: 1 strange temperature (level 1), 1 strange dew "
                               "point (level 1) (above 50 C or below -100 C)");
    // The warnings are also returned as data, in the order of the log: temperature before dew
    // point for the same level.
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[1].kind, WarningKind::strange_dew_point);
}

// With entry 14 at 1000.0, the state stops being finite within the 40 steps of entry 15. Such a
// run is not broken off: it writes its report and ends the log with the completion line, and only
// the warning and exit status 3 set it apart from a completed one.
TEST(RunDriver, NonFiniteStateIsReportedAsUnstable) {
    ScratchDir dir;
    make_folder(dir, good_sounding, testing::settings_text({{14, "1000.0"}, {15, "40"}}));
    const RunResult result = run_case(dir.path());
    EXPECT_EQ(result.outcome, RunOutcome::unstable);
    EXPECT_EQ(exit_status(result.outcome), 3);
    // Converted to UTF-8 so that it can be compared with the literals here. The comparison stops
    // after "Шаг: ", leaving the step number open.
    const std::string log = cp1251_to_utf8(slurp(dir / "error.log"));
    EXPECT_THAT(log, HasSubstr(" \r\nПРЕДУПРЕЖДЕНИЕ. Расчет неустойчив: получено нечисловое значение.\r\nШаг: "));
    EXPECT_THAT(log, ::testing::EndsWith("Расчет окончен.\r\n"));
    EXPECT_NE(slurp(dir / "output.dat"), earlier_report);  // the run still completes
}

TEST(RunDriver, TheProgramShowsTheCompletionTextAndExitsWithTheOutcome) {
    ScratchDir good;
    make_folder(good, good_sounding);
    // The program gets no arguments and works on the current folder, hence the cd. The
    // redirections come after it, so both text files land in the scratch folder, and the quotes
    // keep paths with blanks in one piece.
    const std::string run = "cd '" + good.path().string() + "' && '" + testing::convcast_binary().string() +
                            "' > console.txt 2> errors.txt";
    EXPECT_EQ(std::system(run.c_str()), 0);
    EXPECT_EQ(slurp(good / "console.txt"), "Расчет окончен.\n");  // the terminal's encoding, UTF-8

    ScratchDir bad;
    make_folder(bad, "1000 20 10\n1000 19 9\n");
    const std::string fail = "cd '" + bad.path().string() + "' && '" + testing::convcast_binary().string() +
                             "' > console.txt 2> errors.txt";
    const int status = std::system(fail.c_str());
    // std::system returns a wait status, not the exit code itself, so the code has to be extracted
    // with WEXITSTATUS. The check for success can do without, since a normal exit with code 0
    // gives a wait status of 0.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Errors go to the error stream alone; standard output stays empty.
    EXPECT_EQ(slurp(bad / "console.txt"), "");
    EXPECT_THAT(slurp(bad / "errors.txt"), HasSubstr("convcast: input.dat: the sounding is unusable"));
}

std::string report_of(const ScratchDir& dir) { return slurp(dir / "output.dat"); }

// Two folders get the same radius by different ways, one in the file and one by name. Identical
// reports and traces show that the way a value is given has no effect on the forecast.
TEST(RunChoice, ValuesByNameAreAppliedInMemoryAndTheFolderFileStaysAsItWas) {
    ScratchDir plain, chosen;
    make_folder(plain, good_sounding, testing::settings_text({{33, "2500.0"}}));
    make_folder(chosen, good_sounding);
    const std::string file_before = slurp(chosen / "in_settings.dat");
    ASSERT_EQ(run_case(plain.path()).outcome, RunOutcome::completed);

    RunOptions options;
    options.settings.assignments = {parse_setting_assignment("cloud_radius_m=2500")};
    const RunResult result = run_case(chosen.path(), options);
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    EXPECT_EQ(slurp(chosen / "in_settings.dat"), file_before);
    EXPECT_EQ(report_of(chosen), report_of(plain));  // as if the file held the value
    EXPECT_EQ(slurp(chosen / "fort.99"), slurp(plain / "fort.99"));
    ASSERT_TRUE(result.settings);
    EXPECT_EQ(result.settings->cloud_radius_m, 2500);
    ASSERT_EQ(result.changed_settings.size(), 1u);
    EXPECT_EQ(result.changed_settings[0].field->name, "cloud_radius_m");

    // A value that the checks refuse is refused as if the file held it.
    options.settings.assignments = {parse_setting_assignment("cloud_radius_m=-5")};
    const RunResult refused = run_case(chosen.path(), options);
    EXPECT_EQ(refused.outcome, RunOutcome::input_error);
    // The message names the entry of in_settings.dat although the -5 came from the assignment and
    // the file holds another value.
    EXPECT_THAT(refused.message, HasSubstr("in_settings.dat: entry 33 (cloud_radius_m) is -5"));
}

TEST(RunChoice, ASettingsFileForTheCaseReplacesTheFoldersOwn) {
    ScratchDir dir, other;
    // The folder's own settings file is unusable on purpose: the run can complete only if that
    // file is not the one read.
    make_folder(dir, good_sounding, "not a settings file");
    spit(other / "shared.dat", testing::settings_text({{33, "2500.0"}}));
    RunOptions options;
    options.settings.file = (other / "shared.dat").string();
    const RunResult result = run_case(dir.path(), options);
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    ASSERT_TRUE(result.settings);
    EXPECT_EQ(result.settings->cloud_radius_m, 2500);

    // A named file that is missing stops the run; the error is about that file and not about the
    // folder's own.
    options.settings.file = (other / "missing.dat").string();
    const RunResult missing = run_case(dir.path(), options);
    EXPECT_EQ(missing.outcome, RunOutcome::input_error);
    EXPECT_THAT(missing.message, HasSubstr("missing.dat: no such file"));

    spit(other / "bad.dat", testing::settings_text({{13, "81.0"}}));
    options.settings.file = (other / "bad.dat").string();
    // The message carries the path as it was given, not the usual in_settings.dat, so the user is
    // sent to the right file.
    EXPECT_THAT(run_case(dir.path(), options).message, HasSubstr((other / "bad.dat").string() + ":39: entry 13 (nz)"));
}

// Denver, 30 July 2016 12Z: the ground is at 838 hPa, below the example's 850 hPa top.
TEST(RunChoice, TheSurfaceValuesTakeEffectWhereAnAdjustmentUpTo850HectopascalsDoesNothing) {
    const std::string denver = slurp(testing::soundings_dir() / "den_20160730_12z" / "input.dat");
    ScratchDir plain, at_850, surface;
    make_folder(plain, denver);
    // The same 33 and 12 degrees as in the surface values below, but with the example's 850 hPa
    // tops left in place. The ground at 838 hPa lies above that pressure level, so no level falls
    // within the adjustment.
    make_folder(at_850, denver, testing::settings_text({{5, "1"}, {6, "33.0"}, {8, "1"}, {9, "12.0"}}));
    make_folder(surface, denver);
    // The sounding ends near 15 km, below the model's top: the only note of the plain run.
    const auto top_note = ::testing::AllOf(StartsWith("input.dat: the sounding ends at 15."),
                                           HasSubstr(" km (100 hPa), below the model's top at 16.00 km"));
    const RunResult p = run_case(plain.path());
    ASSERT_EQ(p.outcome, RunOutcome::completed) << p.message;
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_THAT(p.notes[0], top_note);

    const RunResult a = run_case(at_850.path());
    ASSERT_EQ(a.outcome, RunOutcome::completed) << a.message;
    ASSERT_EQ(a.notes.size(), 3u);
    EXPECT_THAT(a.notes[2], top_note);
    EXPECT_THAT(a.notes[0], HasSubstr("the temperature adjustment is on (setting 5, t_adjust_on) but changes no level"));
    EXPECT_THAT(a.notes[1], HasSubstr("the dew-point adjustment is on (setting 8, td_adjust_on) but changes no level"));
    // Identical reports confirm what the two notes say: switched on, the adjustments changed
    // nothing.
    EXPECT_EQ(report_of(at_850), report_of(plain));

    RunOptions options;
    options.settings.surface = SurfaceValues{33, 12};
    const RunResult s = run_case(surface.path(), options);
    ASSERT_EQ(s.outcome, RunOutcome::completed) << s.message;
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_THAT(s.notes[0], top_note);
    EXPECT_NE(report_of(surface), report_of(plain));  // the adjustment takes effect
    ASSERT_TRUE(s.settings);
    EXPECT_EQ(s.settings->t_adjust_on, 1);
    EXPECT_EQ(s.settings->td_adjust_on, 1);
    EXPECT_EQ(s.settings->t_surface_c, 33);
    EXPECT_EQ(s.settings->td_surface_c, 12);
    // Both tops follow from the sounding and not from the settings file: 838 - 688 = 150, so the
    // adjusted layer reaches 150 hPa up from the ground.
    EXPECT_EQ(s.settings->t_adjust_top_hpa, 688);
    EXPECT_EQ(s.settings->td_adjust_top_hpa, 688);
    // Three for the temperature and three for the dew point: the switch, the surface value and the
    // top.
    EXPECT_EQ(s.changed_settings.size(), 6u);
    EXPECT_NE(s.summary.max_top_height_km, p.summary.max_top_height_km);

    // --set after --surface wins.
    options.settings.assignments = {parse_setting_assignment("t_adjust_top_hpa=700")};
    // The options still hold the surface values, so both choices meet here. The assignment
    // replaces only the entry it names: the temperature's top moves to 700 while the dew point's
    // stays at 688.
    const RunResult both = run_case(surface.path(), options);
    ASSERT_TRUE(both.settings);
    EXPECT_EQ(both.settings->t_adjust_top_hpa, 700);
    EXPECT_EQ(both.settings->td_adjust_top_hpa, 688);
}

TEST(RunChoice, ADecimalCommaInTheFileIsNoted) {
    ScratchDir dir;
    make_folder(dir, good_sounding, testing::settings_text({{33, "3000,5"}}));
    const RunResult result = run_case(dir.path());
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0], "in_settings.dat:99: entry 33 (cloud_radius_m): \"3000,5\" is read as 3000: a comma "
                               "ends the value (a decimal fraction takes a point: 3000.5)");
}

// The pressures are in pascals: 96200 Pa is 962 hPa, but it is taken as 96200 hPa. That brings a
// note, placed first, and no conversion. The outcome is left open except that it must not be an
// internal error.
TEST(RunChoice, APascalSoundingIsNotedAndTheFilesAreThoseOfAnyRun) {
    std::string pascals;
    for (const char* line : {"96200 30.2 19.2", "85000 20.2 15.2", "70000 9.6 -4.4", "50000 -10 -25",
                                    "30000 -38 -50", "20000 -55 -65"})
        pascals += std::string(line) + "\n";
    ScratchDir dir;
    make_folder(dir, pascals);
    const RunResult result = run_case(dir.path());
    EXPECT_NE(result.outcome, RunOutcome::internal_error);
    ASSERT_FALSE(result.notes.empty());
    EXPECT_THAT(result.notes[0], HasSubstr("the lowest level's pressure is 96200 hPa, above 1100 hPa"));
}

// The file case.json is optional and has no say in the outcome. One folder is run three times:
// without the file, with a good one, and with one that cannot be read.
TEST(RunCaseInfo, CaseJsonIsReadWhenThereAndNotedWhenItCannotBe) {
    ScratchDir dir;
    make_folder(dir, good_sounding);
    EXPECT_FALSE(run_case(dir.path()).case_info);
    spit(dir / "case.json", "{\"station\": \"OUN\", \"time\": \"1997-06-17T00:00Z\", \"elevation_m\": 357}\n");
    const RunResult result = run_case(dir.path());
    ASSERT_TRUE(result.case_info);
    EXPECT_EQ(result.case_info->station, "OUN");
    EXPECT_EQ(result.case_info->time, "1997-06-17T00:00Z");
    EXPECT_EQ(result.case_info->elevation_m, 357);
    EXPECT_TRUE(result.notes.empty());

    // The station is a number here, not a string. The whole of the case information is then
    // dropped, and a single note gives the reader's own message and what is missing as a result.
    spit(dir / "case.json", "{\"station\": 72357}");
    const RunResult bad = run_case(dir.path());
    EXPECT_EQ(bad.outcome, RunOutcome::completed);
    EXPECT_FALSE(bad.case_info);
    ASSERT_EQ(bad.notes.size(), 1u);
    EXPECT_EQ(bad.notes[0], "case.json: line 1: found \"72357}\", expected a string as the value of \"station\"; "
                            "station and time are not shown");
}

}  // namespace
}  // namespace convcast

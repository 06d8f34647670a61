// Sweeps, settings by name, case.json and --skip-done in the batch library:
// the runs planned, the folders written, the summary's extra columns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forecast/report_text.h"
#include "forecast/settings_text.h"
#include "io/run_folders.h"
#include "io/run_record.h"
#include "forecast/settings_fixture.h"
#include "readers.h"
#include "test_support.h"
#include "tools/batch/batch.h"

namespace convcast::batch {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using convcast::testing::Json;
using convcast::testing::JsonReader;
using convcast::testing::make_case;
using convcast::testing::parse_csv;
using convcast::testing::ScratchDir;
using convcast::testing::slurp;
using convcast::testing::spit;
using convcast::testing::thrown_message;

// Follows a sweep from its text to its summary: parse_sweep gives a setting and its values,
// plan_runs crosses them with the case folders, run_batch makes the runs, and the results go to
// the summary writers. The tests of planning and columns build their inputs by hand with value_of
// and result_with, while the others run the model in scratch folders on one real sounding. The
// --skip-done tests need an earlier run in the same folder, because the second run is judged
// against the record the first one left. Stopping a batch and renaming the outputs of a failed run
// are covered too.
TEST(Sweep, ARangeOrAListOfValuesOfTheSettingsType) {
    // A range includes B only if a step lands on it: 2000:3900:500 ends at 3500, since 4000 would
    // pass 3900. A negative step counts down, and 5:5:1 is one value. An order given as a list is
    // kept, not sorted.
    const struct {
        const char* text;
        const char* name;
        std::vector<double> values;
    } cases[] = {
        {"cloud_radius_m=2000:4000:500", "cloud_radius_m", {2000, 2500, 3000, 3500, 4000}},
        {"cloud_radius_m=2000:3900:500", "cloud_radius_m", {2000, 2500, 3000, 3500}},
        {"cloud_radius_m=4000:2000:-1000", "cloud_radius_m", {4000, 3000, 2000}},
        {"mixing_coefficient=0.1:0.3:0.1", "mixing_coefficient", {0.1, 0.2, 0.3}},  // no 0.30000000000000004
        {"mixing_coefficient=0.05:0.2:0.05", "mixing_coefficient", {0.05, 0.1, 0.15, 0.2}},
        {"nz=41:81:20", "nz", {41, 61, 81}},
        {"nz=41", "nz", {41}},
        {"cloud_radius_m=2500,1500,3e3", "cloud_radius_m", {2500, 1500, 3000}},
        {"cloud_radius_m=5:5:1", "cloud_radius_m", {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Sweep sweep = parse_sweep(c.text);
        // The field is a pointer, so it is checked before its name is read.
        ASSERT_NE(sweep.field, nullptr);
        EXPECT_EQ(sweep.field->name, c.name);
        // The doubles are compared exactly. A range value must equal the number its decimal text
        // stands for, because the run's folder is named after it.
        EXPECT_EQ(sweep.values, c.values);
    }
    // Each text must fail with its own reason. An integer setting refuses 41.0 and a step of 0.5,
    // though a real one takes 3e3. 0:1e6:1 is 1000001 values because both ends count. A repeated
    // value is refused; it would give two runs the same subfolder.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"cloud_radus_m=1:2:1", "unknown setting 'cloud_radus_m'; did you mean cloud_radius_m?"},
        {"cloud_radius_m", "expected NAME=A:B:STEP or NAME=a,b,c"},
        {"nz=41:81:0.5", "'0.5' is no value of nz, expected an integer (digits only)"},
        {"nz=41.0,61", "'41.0' is no value of nz"},
        {"cloud_radius_m=1000:2000:0", "the STEP must lead from A to B (it is 0)"},
        {"cloud_radius_m=1000:2000:-10", "the STEP must lead from A to B (its sign is the other way)"},
        {"cloud_radius_m=1000:2000", "expected A:B:STEP, three values"},
        {"cloud_radius_m=1:2:3:4", "expected A:B:STEP, three values"},
        {"cloud_radius_m=0:1e6:1", "1000001 values; at most 10000 are run"},
        {"cloud_radius_m=2000,3000,2000", "the value 2000 is given twice"},
        {"cloud_radius_m=2000,,3000", "'' is no value of cloud_radius_m"},
        {"cloud_radius_m=", "'' is no value of cloud_radius_m"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT(thrown_message<std::invalid_argument>([&] { (void)parse_sweep(c.text); }), HasSubstr(c.message));
    }
}

SettingAssignment value_of(const char* name, double value) {
    // Fills in both the number and the text a sweep gives that number, so the assignment looks
    // like one taken from a planned run.
    return SettingAssignment{find_setting(name), value, sweep_value_text(value)};
}

TEST(Sweep, EachValueRunsInASubfolderOfEachCaseNamedAfterIt) {
    // Values in folder names have no padding zeros: 2500 here, where the settings text has 2500.0.
    // With several settings the parts are joined by commas in the order given.
    EXPECT_EQ(sweep_folder_name({value_of("cloud_radius_m", 2500)}), "cloud_radius_m=2500");
    EXPECT_EQ(sweep_folder_name({value_of("mixing_coefficient", 0.15)}), "mixing_coefficient=0.15");
    EXPECT_EQ(sweep_folder_name({value_of("band_end_min", -1)}), "band_end_min=-1");
    EXPECT_EQ(sweep_folder_name({value_of("t_surface_c", 30), value_of("td_surface_c", 17.5)}),
              "t_surface_c=30,td_surface_c=17.5");
    const Sweep sweep = parse_sweep("nz=41,81");
    const std::vector<PlannedRun> runs = plan_runs({"a", "b/"}, {sweep});
    ASSERT_EQ(runs.size(), 4u);
    // The values change fastest and the cases slowest. "b/" keeps its spelling as the case folder,
    // but its slash is not doubled in the run folder.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "a/nz=41"}, {"a", "a/nz=81"}, {"b/", "b/nz=41"}, {"b/", "b/nz=81"}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].folder, expected[i].first);
        EXPECT_EQ(runs[i].run_folder, expected[i].second);
        ASSERT_EQ(runs[i].varied.size(), 1u);
        EXPECT_EQ(runs[i].varied[0].value, i % 2 == 0 ? 41 : 81);
    }
    // Without a sweep each case is one run in its own folder, with nothing varied.
    const std::vector<PlannedRun> plain = plan_runs({"a", "b"});
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].run_folder, "b");
    EXPECT_TRUE(plain[1].varied.empty());
}

// Several sweeps: every combination once per case, the last sweep fastest.
TEST(Sweep, SeveralMakeAGridOfEveryCombination) {
    const std::vector<Sweep> grid = {parse_sweep("t_surface_c=26:30:2"), parse_sweep("td_surface_c=16,20")};
    // Three temperatures, 26, 28 and 30, times two dew points make 6 runs per case, so two cases
    // make 12.
    EXPECT_EQ(grid_size(grid), 6);
    const std::vector<PlannedRun> runs = plan_runs({"a", "b"}, grid);
    ASSERT_EQ(runs.size(), 12u);
    const char* const names[] = {"t_surface_c=26,td_surface_c=16", "t_surface_c=26,td_surface_c=20",
                                 "t_surface_c=28,td_surface_c=16", "t_surface_c=28,td_surface_c=20",
                                 "t_surface_c=30,td_surface_c=16", "t_surface_c=30,td_surface_c=20"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].folder, i < 6 ? "a" : "b");
        EXPECT_EQ(runs[i].run_folder, (fs::path(runs[i].folder) / names[i % 6]).string());
        ASSERT_EQ(runs[i].varied.size(), 2u);
        EXPECT_EQ(runs[i].varied[0].field, find_setting("t_surface_c"));
        // The integer division has to come before the conversion to double. For i = 9, 9 % 6 = 3
        // and 3 / 2 = 1, which gives 28; i is odd, so the dew point is 20, and names[3] says the
        // same.
        EXPECT_EQ(runs[i].varied[0].value, 26 + 2 * static_cast<double>(i % 6 / 2));
        EXPECT_EQ(runs[i].varied[1].value, i % 2 == 0 ? 16 : 20);
    }
}

// The final settings of one run of a sweep: the varied surface value turns its
// adjustment on with --surface's taper (150 hPa above the ground); --surface
// gives the values not varied; a --set of the switch or the top wins.
TEST(Sweep, AVariedSurfaceValueTurnsItsAdjustmentOnAsSurfaceDoes) {
    // Gives the settings one run would change, as text by name. A map is used so that the
    // comparison does not depend on the order of the assignments. 959 is the pressure at the
    // ground, so a default taper ends at 959 - 150 = 809 hPa.
    const auto values_of = [](const SettingsChoice& batch, const std::vector<SettingAssignment>& varied) {
        PlannedRun run{"a", "a/x", varied};
        std::map<std::string, std::string> values;
        for (const SettingAssignment& a : run_settings_choice(batch, run).values_for(959))
            values[std::string(a.field->name)] = setting_value_text(*a.field, a.value);
        return values;
    };
    using Values = std::map<std::string, std::string>;
    SettingsChoice none;
    // Varying the temperature switches on the temperature's adjustment alone; the dew point's
    // three settings do not appear. A sweep of the cloud radius, below, adds nothing but the
    // radius.
    EXPECT_EQ(values_of(none, {value_of("t_surface_c", 26)}),
              (Values{{"t_adjust_on", "1"}, {"t_surface_c", "26.0"}, {"t_adjust_top_hpa", "809.0"}}));
    EXPECT_EQ(values_of(none, {value_of("td_surface_c", 12)}),
              (Values{{"td_adjust_on", "1"}, {"td_surface_c", "12.0"}, {"td_adjust_top_hpa", "809.0"}}));
    EXPECT_EQ(values_of(none, {value_of("cloud_radius_m", 2500)}), (Values{{"cloud_radius_m", "2500.0"}}));
    SettingsChoice surface;
    surface.surface = SurfaceValues{30, 18};
    // The varied 34 replaces the 30 of --surface, while the dew point, which is not varied, keeps
    // its 18.
    EXPECT_EQ(values_of(surface, {value_of("t_surface_c", 34)}),
              (Values{{"t_adjust_on", "1"}, {"t_surface_c", "34.0"}, {"t_adjust_top_hpa", "809.0"},
                      {"td_adjust_on", "1"}, {"td_surface_c", "18.0"}, {"td_adjust_top_hpa", "809.0"}}));
    SettingsChoice top;
    top.assignments = {parse_setting_assignment("t_adjust_top_hpa=700")};
    // The top of 700 set by hand stays for the temperature. The dew point has no such setting and
    // gets the computed 809.
    EXPECT_EQ(values_of(top, {value_of("t_surface_c", 26), value_of("td_surface_c", 12)}),
              (Values{{"t_adjust_on", "1"}, {"t_surface_c", "26.0"}, {"t_adjust_top_hpa", "700.0"},
                      {"td_adjust_on", "1"}, {"td_surface_c", "12.0"}, {"td_adjust_top_hpa", "809.0"}}));
}

TEST(Sweep, TheSubfolderHoldsTheInputsWithTheValueWrittenInAndRunsAsThePlainRunThere) {
    ScratchDir dir;
    make_case(dir / "oun", "oun_19970617_00z");
    // The station must reach every run's result, although the runs are made in subfolders and the
    // file lies in the case folder.
    spit(dir / "oun" / "case.json", "{\"station\": \"OUN\"}\n");
    // Kept to show at the end that the sweep wrote its values into the copies and not into the
    // case's own file.
    const std::string case_settings = slurp(dir / "oun" / "in_settings.dat");
    BatchOptions options;
    options.workers = 2;
    // A setting for the whole batch, which has to be combined with the varied radius in both runs.
    options.settings.assignments = {parse_setting_assignment("nz=61")};
    const std::vector<CaseResult> results =
        run_batch(plan_runs({(dir / "oun").string()}, {parse_sweep("cloud_radius_m=2000,4000")}), options);
    ASSERT_EQ(results.size(), 2u);
    for (const CaseResult& c : results) {
        SCOPED_TRACE(c.run_folder);
        EXPECT_EQ(c.state, RunState::ran);
        ASSERT_EQ(c.result.outcome, RunOutcome::completed) << c.result.message;
        ASSERT_TRUE(c.result.settings);
        EXPECT_EQ(c.result.settings->nz, 61);
        EXPECT_EQ(c.result.settings->cloud_radius_m, c.varied.at(0).value);
        ASSERT_TRUE(c.result.case_info);
        EXPECT_EQ(c.result.case_info->station, "OUN");
        // What the run used must also be in the subfolder's file, or the folder could not be run
        // again on its own.
        const Settings written = read_settings(slurp(fs::path(c.run_folder) / "in_settings.dat"));
        EXPECT_EQ(written.cloud_radius_m, c.varied.at(0).value);
        EXPECT_EQ(written.nz, 61);
        EXPECT_EQ(slurp(fs::path(c.run_folder) / "input.dat"), slurp(dir / "oun" / "input.dat"));
        // The plain run in the subfolder makes the same run.
        const std::string report = slurp(fs::path(c.run_folder) / "output.dat");
        // No options are passed, so nz = 61 and the radius can come only from the subfolder's
        // in_settings.dat. The report was read beforehand because this run overwrites it.
        ASSERT_EQ(run_case(c.run_folder).outcome, RunOutcome::completed);
        EXPECT_EQ(slurp(fs::path(c.run_folder) / "output.dat"), report);
    }
    EXPECT_EQ(results[0].run_folder, (dir / "oun" / "cloud_radius_m=2000").string());
    // The two reports must differ; otherwise the varied radius could have been written to the
    // files without reaching the model.
    EXPECT_NE(slurp(fs::path(results[0].run_folder) / "output.dat"), slurp(fs::path(results[1].run_folder) / "output.dat"));
    // The case folder's own files are left alone.
    EXPECT_EQ(slurp(dir / "oun" / "in_settings.dat"), case_settings);
    // No output appears in the case folder itself, since the runs work in their subfolders.
    EXPECT_FALSE(fs::exists(dir / "oun" / "output.dat"));
    EXPECT_FALSE(fs::exists(dir / "oun" / "error.log"));

    // A case without its sounding: each run of the sweep says so.
    fs::create_directories(dir / "empty");
    // Only the settings are copied, so the missing sounding is the one thing wrong with this case.
    fs::copy_file(dir / "oun" / "in_settings.dat", dir / "empty" / "in_settings.dat");
    const std::vector<CaseResult> empty =
        run_batch(plan_runs({(dir / "empty").string()}, {parse_sweep("cloud_radius_m=2000")}), options);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].result.outcome, RunOutcome::input_error);
    // The message names the case folder, where the file is expected, and not the subfolder of the
    // sweep.
    EXPECT_THAT(empty[0].result.message, HasSubstr("input.dat: no such file in " + (dir / "empty").string()));
}

// Norman, 17 June 1997 00Z: 962 hPa, 31.6 °C and 23.0 °C at the ground. A run
// whose adjustment leaves the dew point above the temperature is not made,
// and nothing is written for it; the others run.
TEST(Sweep, ARunWhoseDewPointEndsAboveTheTemperatureIsReportedNotRun) {
    ScratchDir dir;
    make_case(dir / "oun", "oun_19970617_00z");
    BatchOptions options;
    options.workers = 2;
    const std::vector<CaseResult> results =
        run_batch(plan_runs({(dir / "oun").string()}, {parse_sweep("t_surface_c=20,30")}), options);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result.outcome, RunOutcome::input_error);
    EXPECT_EQ(results[0].result.message,
              "not run: the dew point ends above the temperature at the ground (962.0 hPa): 23.0 °C above 20.0 °C");
    // The check comes before the subfolder is made, so a refused run leaves no folder behind.
    EXPECT_FALSE(fs::exists(dir / "oun" / "t_surface_c=20"));
    EXPECT_EQ(results[1].result.outcome, RunOutcome::completed) << results[1].result.message;
    ASSERT_TRUE(results[1].result.settings);
    EXPECT_EQ(results[1].result.settings->t_adjust_on, 1);
    // 962 - 150 = 812 hPa: the taper starts from this sounding's ground pressure.
    EXPECT_EQ(results[1].result.settings->t_adjust_top_hpa, 812);
    EXPECT_EQ(results[1].result.settings->td_adjust_on, 0);
    // One input error (2) beside one completed run (0) gives the batch 2.
    EXPECT_EQ(batch_exit_status(results), 2);
}

// What a case's first run and a change before the second are.
struct SkipCase {
    // Shown in the trace, so that a failure names the change it came from.
    const char* name;
    // Changes the folder (made and run once with default options) or the options of the second run.
    std::function<void(const fs::path& folder, BatchOptions& options)> change;
    std::optional<RecordChange> rerun_because;  // nothing: the second run is skipped
};

const std::string wind_text = "876.00 1130.00 80 6.173\n780.00 2133.00 160 8.231\n500.00 5700.00 250 25.0\n";

TEST(SkipDone, ACaseIsDoneOnlyWhenWhatMadeItsOutputIsTheSame) {
    // Makes a change that adds one assignment to the second run's options and leaves the folder
    // alone. The pointer is captured, not the characters, which is enough for the string literals
    // used here.
    const auto set = [](const char* text) {
        return [text](const fs::path&, BatchOptions& o) { o.settings.assignments.push_back(parse_setting_assignment(text)); };
    };
    const SkipCase cases[] = {
        {"nothing changed", [](const fs::path&, BatchOptions&) {}, std::nullopt},
        {"input.dat rewritten with the same bytes, newer than output.dat",
         [](const fs::path& f, BatchOptions&) {
             // The bytes stay the same while the file becomes five seconds newer than the report.
             // A check by file times would run the case again; one by content skips it.
             const std::string bytes = slurp(f / "input.dat");
             spit(f / "input.dat", bytes);
             fs::last_write_time(f / "input.dat", fs::last_write_time(f / "output.dat") + std::chrono::seconds(5));
         },
         std::nullopt},
        {"a comment of in_settings.dat edited, no value",
         [](const fs::path& f, BatchOptions&) {
             // This changes the file's bytes but no value, so the case is skipped only if settings
             // are compared as values. In the same way, setting cloud_radius_m to the 3000 the
             // file already holds is no change.
             std::string text = slurp(f / "in_settings.dat");
             text.insert(0, "x");
             spit(f / "in_settings.dat", text);
         },
         std::nullopt},
        {"--set cloud_radius_m=1000", set("cloud_radius_m=1000"), RecordChange::settings},
        {"--set of the value the file holds", set("cloud_radius_m=3000"), std::nullopt},
        {"--surface 35,20",
         [](const fs::path&, BatchOptions& o) { o.settings.surface = SurfaceValues{35, 20}; },
         RecordChange::settings},
        {"--settings FILE with another value",
         [](const fs::path& f, BatchOptions& o) {
             // The other settings file lies beside the case folder, so nothing inside the folder
             // changes and the difference comes from the option alone.
             spit(f.parent_path() / "other.dat", testing::settings_text({{33, "2000.0"}}));
             o.settings.file = (f.parent_path() / "other.dat").string();
         },
         RecordChange::settings},
        {"one temperature of input.dat changed",
         [](const fs::path& f, BatchOptions&) {
             // The digit goes in just before the first line end, which changes the last number of
             // the lowest level and leaves the other lines as they were.
             std::string text = slurp(f / "input.dat");
             const std::size_t line = text.find('\n');
             spit(f / "input.dat", text.substr(0, line) + "1\n" + text.substr(line + 1));  // one more digit of the dew point
         },
         RecordChange::sounding},
        {"wind.dat added", [](const fs::path& f, BatchOptions&) { spit(f / "wind.dat", wind_text); },
         RecordChange::winds},
        {"another program version", [](const fs::path&, BatchOptions& o) { o.version = "9.9.9"; },
         RecordChange::version},
        {"output.dat made since by the plain run with other settings",
         [](const fs::path& f, BatchOptions&) {
             // A plain run rewrites output.dat with another radius while the input files stay the
             // same. Only the report itself can show that it is no longer the one recorded.
             RunOptions narrow;
             narrow.settings.assignments = {parse_setting_assignment("cloud_radius_m=1000")};
             ASSERT_EQ(run_case(f, narrow).outcome, RunOutcome::completed);
         },
         RecordChange::report},
        {"output.digest removed", [](const fs::path& f, BatchOptions&) { fs::remove(f / run_record_file_name); },
         RecordChange::no_record},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path folder = dir / "a";
        make_case(folder, "oun_19970617_00z");
        BatchOptions options;
        options.version = "1.0";
        // The plan is made once and used for each batch on the folder, so the runs compared differ
        // only by the change between them.
        const std::vector<PlannedRun> runs = plan_runs({folder.string()});
        // The first run leaves both the report and its record. Without the record, checked next,
        // the later comparison would have nothing to go by.
        ASSERT_EQ(run_batch(runs, options)[0].result.outcome, RunOutcome::completed);
        ASSERT_TRUE(fs::exists(folder / run_record_file_name));
        const std::string first_report = slurp(folder / "output.dat");

        // The change has to come after the first run and before skipping is switched on for the
        // second.
        c.change(folder, options);
        options.skip_done = true;
        const CaseResult second = run_batch(runs, options)[0];
        // This holds for skipped cases too: a case that is already done counts as completed, not
        // as one without a result.
        ASSERT_EQ(second.result.outcome, RunOutcome::completed) << second.result.message;
        if (!c.rerun_because) {
            EXPECT_EQ(second.state, RunState::skipped);
            EXPECT_TRUE(second.changes.empty());
            EXPECT_EQ(slurp(folder / "output.dat"), first_report);
            continue;
        }
        EXPECT_EQ(second.state, RunState::ran);
        ASSERT_FALSE(second.changes.empty());
        EXPECT_EQ(second.changes[0].change, *c.rerun_because) << second.changes[0].text;
        ASSERT_FALSE(second.result.notes.empty());
        // The reason for running again is also the first note, so it shows in the summary and not
        // only in the list of changes.
        EXPECT_THAT(second.result.notes[0], HasSubstr("run again (--skip-done): " + second.changes[0].text));
        // The report is the one a fresh run with these options writes.
        const fs::path fresh = dir / "fresh";
        make_case(fresh, "oun_19970617_00z");
        // The sounding is copied because the change may have edited it, and make_case has already
        // put one here, hence the overwriting. wind.dat is not copied: the report must come out
        // the same with or without it.
        fs::copy_file(folder / "input.dat", fresh / "input.dat", fs::copy_options::overwrite_existing);
        RunOptions fresh_options;
        fresh_options.settings = options.settings;
        ASSERT_EQ(run_case(fresh, fresh_options).outcome, RunOutcome::completed);
        EXPECT_EQ(slurp(folder / "output.dat"), slurp(fresh / "output.dat"));
        // And once more: now done.
        EXPECT_EQ(run_batch(runs, options)[0].state, RunState::skipped);
    }
}

TEST(SkipDone, TheSettingsThatChangedAreNamedWithTheirValues) {
    // The two records differ in version, settings, the input.dat digest ("bb" to "bc") and
    // wind.dat, which had no digest and now has one. The "aa" is equal in both and must give no
    // difference.
    Settings before = default_settings();
    Settings after = before;
    after.cloud_radius_m = 1000;
    after.nz = 41;
    RunRecord recorded{"0.1.0", before, "aa", "bb", no_file_digest};
    RunRecord now{"0.2.0", after, "aa", "bc", "cc"};
    const std::vector<RecordDifference> d = record_differences(recorded, now);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].text, "the program's version changed from 0.1.0 to 0.2.0");
    // nz comes before the radius although the radius was assigned first, so the order of the
    // assignments does not matter. Each setting is listed with its old and new value.
    EXPECT_EQ(d[1].text, "settings changed: nz from 81 to 41, cloud_radius_m from 3000 to 1000");
    EXPECT_EQ(d[2].text, "input.dat changed");
    EXPECT_EQ(d[3].text, "wind.dat added");
    // A record compared with itself has no differences, which is the condition for skipping.
    EXPECT_TRUE(record_differences(recorded, recorded).empty());

    // One case skipped, one run again for four reasons, one for a single reason, and one that
    // failed without any.
    std::vector<CaseResult> results(4);
    results[0].state = RunState::skipped;
    results[1].changes = d;
    results[2].changes = {{RecordChange::settings, "settings changed: nz from 81 to 61"}};
    results[3].result.outcome = RunOutcome::input_error;  // no such folder: neither
    // A run counts once in the "2 run again" but under each of its reasons, so the reasons add up
    // to 1 + 2 + 1 + 1 = 5. The failed case is in neither number.
    EXPECT_EQ(skip_done_counts(results, "case"),
              "1 case skipped (done with the same inputs), 2 run again (1 program version changed, "
              "2 settings changed, 1 input.dat changed, 1 wind.dat changed)");
}

TEST(SkipDone, ASweepWithANewSurfaceRunsAgainWithBoth) {
    ScratchDir dir;
    make_case(dir / "a", "oun_19970617_00z");
    // The same plan serves all three batches below, so each one meets the subfolders the one
    // before it left.
    const std::vector<PlannedRun> runs = plan_runs({(dir / "a").string()}, {parse_sweep("cloud_radius_m=1000,2000")});
    BatchOptions options;
    ASSERT_EQ(run_batch(runs, options)[0].result.outcome, RunOutcome::completed);

    options.skip_done = true;
    // The new surface values belong to the whole batch, so both radii must run again, and neither
    // may lose its own radius to the new settings.
    options.settings.surface = SurfaceValues{35, 20};
    const std::vector<CaseResult> again = run_batch(runs, options);
    for (const CaseResult& c : again) {
        SCOPED_TRACE(c.run_folder);
        EXPECT_EQ(c.state, RunState::ran);
        ASSERT_EQ(c.result.outcome, RunOutcome::completed) << c.result.message;
        ASSERT_TRUE(c.result.settings);
        EXPECT_EQ(c.result.settings->t_surface_c, 35);
        EXPECT_EQ(c.result.settings->td_surface_c, 20);
        EXPECT_EQ(c.result.settings->cloud_radius_m, c.varied.at(0).value);
        // The folder's file holds both, and its report is the plain run's with that file.
        const Settings written = read_settings(slurp(fs::path(c.run_folder) / "in_settings.dat"));
        EXPECT_EQ(written.t_adjust_on, 1);
        EXPECT_EQ(written.t_surface_c, 35);
        // Writing the surface values must not drop the radius from the subfolder's file.
        EXPECT_EQ(written.cloud_radius_m, c.varied.at(0).value);
        const std::string report = slurp(fs::path(c.run_folder) / "output.dat");
        // Run without options, so the surface values can come only from the file just checked.
        ASSERT_EQ(run_case(c.run_folder).outcome, RunOutcome::completed);
        EXPECT_EQ(slurp(fs::path(c.run_folder) / "output.dat"), report);
    }
    // The plain run above wrote the same bytes: each run is done.
    for (const CaseResult& c : run_batch(runs, options)) EXPECT_EQ(c.state, RunState::skipped);
}

TEST(FailedRun, TheEarlierOutputsAreRenamedAndTheRowSaysSo) {
    ScratchDir dir;
    const fs::path folder = dir / "a";
    make_case(folder, "oun_19970617_00z");
    // A page from some earlier run, put here by hand to show that files other than the report are
    // renamed with it.
    spit(folder / "case.svg", "an earlier page\n");
    const std::vector<PlannedRun> runs = plan_runs({folder.string()});
    BatchOptions options;
    ASSERT_EQ(run_batch(runs, options)[0].result.outcome, RunOutcome::completed);
    // The report and the record are read now because the failing run moves them away.
    const std::string report = slurp(folder / "output.dat");
    const std::string record = slurp(folder / run_record_file_name);

    // The second level has a higher pressure than the first, 1010 after 1000, so the sounding is
    // refused as an input error. Since the file also differs from the recorded one, --skip-done
    // does not skip the case.
    spit(folder / "input.dat", "1000 20 10\n1010 19 9\n850 10 5\n");
    options.skip_done = true;
    const CaseResult failed = run_batch(runs, options)[0];
    EXPECT_EQ(failed.result.outcome, RunOutcome::input_error);
    for (const char* name : {"output.dat", "case.svg", run_record_file_name}) {
        SCOPED_TRACE(name);
        // Each file must be gone under its current name as well as present under the old one: a
        // copy left in place could be taken for this run's output.
        EXPECT_FALSE(fs::exists(folder / name));
        EXPECT_TRUE(fs::exists(folder / (std::string(name) + ".old")));
    }
    // Renaming must keep the contents: the earlier report, page and record are still there to be
    // read.
    EXPECT_EQ(slurp(folder / "output.dat.old"), report);
    EXPECT_EQ(slurp(folder / "case.svg.old"), "an earlier page\n");
    EXPECT_EQ(slurp(folder / (std::string(run_record_file_name) + ".old")), record);
    // Row 0 is the heading, so row 1 is the case. Columns 9, 10 and 12 are the exit status, the
    // outcome and the notes.
    const std::vector<std::string> row = parse_csv(summary_csv({failed}))[1];
    EXPECT_EQ(row[9], "2");
    EXPECT_EQ(row[10], "input error");
    // The reason for running again comes first, then what was done with the earlier outputs. Only
    // the three files that were present are named.
    EXPECT_THAT(row[12], HasSubstr("run again (--skip-done): input.dat changed; this run made no forecast; the "
                                   "outputs of an earlier run are renamed so that none looks current: output.dat "
                                   "to output.dat.old, case.svg to case.svg.old and output.digest to "
                                   "output.digest.old"));
    // Nothing left is taken for done, and a sweep's folder that cannot be prepared is treated alike.
    EXPECT_EQ(run_batch(runs, options)[0].changes.at(0).change, RecordChange::no_record);
    // A first run fills the subfolder. Skipping is still switched on, but there is no record there
    // yet, so the run is made.
    make_case(dir / "b", "oun_19970617_00z");
    const std::vector<PlannedRun> sweep = plan_runs({(dir / "b").string()}, {parse_sweep("nz=41")});
    ASSERT_EQ(run_batch(sweep, options)[0].result.outcome, RunOutcome::completed);
    // With the case's sounding gone the subfolder cannot be prepared, although it still holds a
    // complete earlier run, whose report must not stay under its current name.
    fs::remove(dir / "b" / "input.dat");
    const CaseResult unprepared = run_batch(sweep, options)[0];
    EXPECT_EQ(unprepared.result.outcome, RunOutcome::input_error);
    EXPECT_FALSE(fs::exists(dir / "b" / "nz=41" / "output.dat"));
    EXPECT_TRUE(fs::exists(dir / "b" / "nz=41" / "output.dat.old"));
}

TEST(ReadReport, TheReportsValuesComeBackAsItPrintsThem) {
    // The fourth set has especially dangerous hail but no dangerous hail, so the two layers must
    // be read independently of each other.
    const ForecastSummary cases[] = {
        {14.2, 12.8, 39.7, 5.6, 14.0, 6.0, 13.8, 1},
        {0.0, 0.0, 3.04, 1.0e9, 0, 1.0e9, 0, 0},
        {8.04, 6.6, 31.7, 5.6, 8.0, 1.0e9, 0, 1},
        {3.0, 2.0, 12.0, 1.0e9, 0, 2.2, 2.8, 0},
    };
    for (const ForecastSummary& s : cases) {
        // Writes a report and reads it back. The report holds one decimal, so 3.04 returns as 3.0;
        // comparing the printed texts lets both give "3.0", where comparing the numbers would
        // fail.
        const std::optional<ForecastSummary> back = read_report(forecast_report_bytes(s));
        ASSERT_TRUE(back);
        EXPECT_EQ(value_text(back->max_top_height_km), value_text(s.max_top_height_km));
        EXPECT_EQ(value_text(back->max_thickness_km), value_text(s.max_thickness_km));
        EXPECT_EQ(value_text(back->max_updraft_ms), value_text(s.max_updraft_ms));
        // A top above 0 is what marks a hail layer. Without one the bottom is a placeholder of
        // 1.0e9 that need not come back, so it is compared only when the layer exists.
        EXPECT_EQ(back->dangerous_hail_top_km > 0, s.dangerous_hail_top_km > 0);
        if (s.dangerous_hail_top_km > 0) {
            EXPECT_EQ(value_text(back->dangerous_hail_bottom_km), value_text(s.dangerous_hail_bottom_km));
        }
        EXPECT_EQ(back->severe_hail_top_km > 0, s.severe_hail_top_km > 0);
        if (s.severe_hail_top_km > 0) {
            EXPECT_EQ(value_text(back->severe_hail_top_km), value_text(s.severe_hail_top_km));
        }
        EXPECT_EQ(back->thunderstorm_forecast, s.thunderstorm_forecast);
    }
    const ForecastSummary not_finite{std::nan(""), 2.0, std::numeric_limits<double>::infinity(), 1.0e9, 0, 1.0e9, 0, 0};
    const std::optional<ForecastSummary> back = read_report(forecast_report_bytes(not_finite));
    ASSERT_TRUE(back);
    // Values that are not finite come back as NaN. An infinite updraft therefore cannot be told
    // from an undefined one after reading, but neither turns into an ordinary number.
    EXPECT_TRUE(std::isnan(back->max_top_height_km));
    EXPECT_TRUE(std::isnan(back->max_updraft_ms));  // a field of asterisks
    // Text that is not a report gives nothing, not a summary of zeros that would look like a
    // forecast without cloud.
    EXPECT_FALSE(read_report("an earlier run's report\r\n"));
    EXPECT_FALSE(read_report(""));
}

CaseResult result_with(const std::string& folder, std::optional<CaseInfo> info, std::optional<Settings> settings) {
    // The forecast values are the same each time, so the rows differ only in what the caller
    // passes. Empty info stands for a case without station data, empty settings for a run that did
    // not get as far as reading them.
    CaseResult c;
    c.folder = folder;
    c.result.summary = {14.2, 12.8, 39.7, 5.6, 14.0, 6.0, 13.8, 1};
    c.result.case_info = std::move(info);
    c.result.settings = std::move(settings);
    return c;
}

TEST(SummaryColumns, StationTimeAndTheValueOfEachChangedSetting) {
    CaseInfo dnr;
    dnr.station = "DNR";
    dnr.time = "2016-07-30T12:00Z";
    Settings narrow = default_settings();
    narrow.cloud_radius_m = 2500;
    narrow.nz = 41;
    // This run has no settings at all, only the value the sweep had planned for it.
    CaseResult failed = result_with("bad", std::nullopt, std::nullopt);
    failed.result.outcome = RunOutcome::input_error;
    failed.varied = {SettingAssignment{find_setting("cloud_radius_m"), 1500, "1500"}};
    const std::vector<CaseResult> results = {result_with("den", dnr, narrow),
                                             result_with("oun", std::nullopt, default_settings()), failed};
    SummaryLayout layout;
    // The extra columns have to be asked for; at the end the same results without a layout give
    // the usual 13 columns.
    layout.case_info = true;
    layout.settings = {find_setting("cloud_radius_m"), find_setting("nz")};

    const auto rows = parse_csv(summary_csv(results, layout));
    ASSERT_EQ(rows.size(), 4u);
    // The first six columns hold all the additions: they stand between the case name and the cloud
    // top, and the rest follow as before.
    const std::vector<std::string> head(rows[0].begin(), rows[0].begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"case", "station", "time", "cloud_radius_m", "nz",
                                              "cloud_top_km"}));
    EXPECT_EQ(rows[0].back(), "notes");
    // A real setting is printed with its decimal, 2500.0, and an integer one without, 41.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 6),
              (std::vector<std::string>{"den", "DNR", "2016-07-30T12:00Z", "2500.0", "41", "14.2"}));
    EXPECT_EQ(std::vector<std::string>(rows[2].begin(), rows[2].begin() + 6),
              (std::vector<std::string>{"oun", "", "", "3000.0", "81", "14.2"}));
    // A run that did not read its settings shows the value it was to have.
    EXPECT_EQ(std::vector<std::string>(rows[3].begin(), rows[3].begin() + 5),
              (std::vector<std::string>{"bad", "", "", "1500.0", ""}));

    const Json doc = JsonReader::parse(summary_json(results, layout));
    const Json& den = doc["cases"].items[0];
    EXPECT_EQ(den["station"].text, "DNR");
    EXPECT_EQ(den["cloud_radius_m"].number, 2500);
    EXPECT_EQ(den["nz"].number, 41);
    EXPECT_EQ(doc["cases"].items[1]["station"].type, Json::Type::null);
    // nz was neither read nor varied in the failed run, so it is null. The radius of the same run
    // is known from the sweep.
    EXPECT_EQ(doc["cases"].items[2]["nz"].type, Json::Type::null);

    const std::string table = summary_table(results, layout);
    const std::string first = table.substr(0, table.find('\n'));
    // Cuts out the second line, which starts one character after the first line's end, so that a
    // position in it can be compared with one in the heading.
    const std::string units = table.substr(first.size() + 1, table.find('\n', first.size() + 1) - first.size() - 1);
    for (const char* heading : {"case", "station", "time", "cloud_radius_m", "nz", "cloud top"})
        EXPECT_THAT(first, HasSubstr(heading));
    // The units are right-aligned under the heading. The name has 14 characters, so its last
    // stands 13 after its start; that is where the "m" must be, and the blank before it, where the
    // match begins, is at 14 - 2 = 12.
    EXPECT_EQ(units.find(" m "), first.find("cloud_radius_m") + std::string("cloud_radius_m").size() - 2) << units;
    EXPECT_THAT(table, HasSubstr("DNR"));

    // Without the layout, none of these columns.
    EXPECT_EQ(parse_csv(summary_csv(results))[0].size(), 13u);
}

TEST(SummaryColumns, OnlyTheRunsThatFinishedAreRows) {
    std::vector<CaseResult> results(4);
    // One result of each state, the two to be kept placed between those to be dropped, so the
    // order of the kept rows is checked as well.
    results[0].state = RunState::ran;
    results[1].state = RunState::abandoned;
    results[2].state = RunState::skipped;
    results[3].state = RunState::not_started;
    const char* const names[] = {"c0", "c1", "c2", "c3"};
    for (std::size_t i = 0; i < results.size(); ++i) results[i].folder = names[i];
    const std::vector<CaseResult> rows = finished_results(results);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].folder, "c0");
    EXPECT_EQ(rows[1].folder, "c2");
    // Row 2 is the second kept case, and its outcome column says "skipped" instead of the outcome
    // of a run.
    EXPECT_EQ(parse_csv(summary_csv(rows))[2][10], "skipped");
}

TEST(Stop, ABatchStoppedBeforeItsFirstRunStartsNone) {
    ScratchDir dir;
    make_case(dir / "a", "oun_19970617_00z");
    // Any run planned after this value is raised must not start. The options hold only a pointer
    // to it, so it has to outlive the batch.
    std::atomic<int> stop{1};
    BatchOptions options;
    options.stop = &stop;
    int done = 0;
    const std::vector<CaseResult> results =
        run_batch(plan_runs({(dir / "a").string(), (dir / "a").string()}), options,
                  [&](std::size_t, const CaseResult&) { ++done; });
    // The callback reports runs that ended, so it is not called for those that never started. They
    // still appear in the results, marked as such.
    EXPECT_EQ(done, 0);
    for (const CaseResult& c : results) EXPECT_EQ(c.state, RunState::not_started);
    // Not even the error log is created, so a case that was not started keeps its folder as it
    // was.
    EXPECT_FALSE(fs::exists(dir / "a" / "error.log"));

    // Raised by the first run's end: the second does not start.
    std::atomic<int> later{0};
    options.stop = &later;
    // One worker is needed here: with two, the second run could begin before the first ends and
    // raises the stop.
    options.workers = 1;
    // The callback runs before the worker takes its next case, so raising the stop there already
    // holds back the second one.
    const std::vector<CaseResult> one = run_batch(plan_runs({(dir / "a").string(), (dir / "b").string()}), options,
                                                  [&](std::size_t, const CaseResult&) { later = 1; });
    EXPECT_EQ(one[0].state, RunState::ran);
    EXPECT_EQ(one[1].state, RunState::not_started);
}

}  // namespace
}  // namespace convcast::batch

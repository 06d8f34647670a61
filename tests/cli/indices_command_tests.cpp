// convcast indices on case folders and on every source file of the observed
// soundings, as a table and as JSON.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/decimal.h"
#include "forecast/settings_fixture.h"
#include "formats/json_reader.h"
#include "test_support.h"
#include "program.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using import_detail::JsonValue;
using import_detail::parse_json;
using testing::ProgramRun;
using testing::run_program;
using testing::ScratchDir;

// Runs the indices command on scratch case folders, on single sounding files and on input that
// must be refused, then checks the exit status, the console text and the parsed JSON.
// expect_indices_layout checks that a set of indices has its members and cape_of takes one number
// out of it, so the tests can compare the observed set, at the top level of the JSON, with the one
// nested under "adjusted". The settings test also feeds the same options to a batch run and
// expects the same CAPE. The keys here belong to each parcel, not to the set as a whole.
const char* const parcel_keys[] = {"start_pressure_hpa", "cape_jkg",         "cin_jkg",        "lcl_pressure_hpa",
                                   "lcl_temperature_k",  "lcl_height_m",     "lfc_pressure_hpa", "lfc_height_m",
                                   "el_pressure_hpa",    "el_height_m"};

// Checks that members are present, not what they hold, so an index without a value must still have
// its key. A failing ASSERT leaves this function but not the calling test, which goes on to its
// next statement.
void expect_indices_layout(const JsonValue& json) {
    ASSERT_EQ(json.kind, JsonValue::Kind::object);
    for (const char* parcel : {"surface", "mixed_layer", "most_unstable"}) {
        const JsonValue* p = json.member(parcel);
        // This has to stop the function, since the loop below dereferences p.
        ASSERT_NE(p, nullptr) << parcel;
        for (const char* key : parcel_keys) EXPECT_NE(p->member(key), nullptr) << parcel << "." << key;
    }
    for (const char* key : {"lifted_index", "showalter_index", "k_index", "totals_totals", "precipitable_water_mm",
                            "thickness_1000_500_m", "freezing_level_m", "wet_bulb_zero_m"})
        EXPECT_NE(json.member(key), nullptr) << key;
}

// One case folder is run three times: as a table, as JSON, and as JSON again after its settings
// file is rewritten. The first two share the example settings, so the missing "adjusted" member in
// the second can be set against its presence in the third.
TEST(IndicesCommand, ACaseFolderGivesTheTableAndTheAdjustedSetWhenTheSettingsAdjust) {
    ScratchDir dir;
    testing::make_case(dir / "case", "oun_19970617_00z");
    const ProgramRun table = run_program(dir / "case", {"indices"}, dir.path());
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_THAT(table.out, HasSubstr("CAPE (J/kg)"));
    EXPECT_THAT(table.out, HasSubstr("the sounding starts above 1000 hPa"));  // why the thickness is missing

    const ProgramRun json = run_program(dir / "case", {"indices", "--json"}, dir.path());
    ASSERT_EQ(json.status, 0) << json.err;
    const JsonValue value = parse_json(json.out);
    expect_indices_layout(value);
    EXPECT_EQ(value.member("adjusted"), nullptr) << "the example settings adjust nothing";

    // The temperature adjustment on (entries 5 to 7: 36 C at the ground, tapering to 700 hPa): the
    // adjusted set is there, and its warmer surface parcel has more CAPE.
    testing::spit(dir / "case" / "in_settings.dat", testing::settings_text({{5, "1"}, {6, "36.0"}, {7, "700.0"}}));
    // The settings file was rewritten in place, so the same command line now takes the adjustment
    // from the folder.
    const ProgramRun adjusted = run_program(dir / "case", {"indices", "--json"}, dir.path());
    ASSERT_EQ(adjusted.status, 0) << adjusted.err;
    const JsonValue both = parse_json(adjusted.out);
    const JsonValue* set = both.member("adjusted");
    ASSERT_NE(set, nullptr);
    expect_indices_layout(*set);
    // Both numbers come from one JSON document: the observed set stays at the top level and the
    // adjusted one is nested, so no second run is needed for the comparison.
    EXPECT_GT(std::stod(set->member("surface")->member("cape_jkg")->text),
              std::stod(both.member("surface")->member("cape_jkg")->text));
}

// Both members must be there, as neither lookup is checked before it is dereferenced, and
// std::stod throws on text that does not start with a number.
double cape_of(const JsonValue& set, const char* parcel) {
    return std::stod(set.member(parcel)->member("cape_jkg")->text);
}

// Norman, 4 May 1999 00Z, its ground at 959 hPa: the indices take the run's
// options, and the adjusted set is the sounding the run uses, with the values
// at the ground and the tops of the adjustment said.
TEST(IndicesCommand, TheRunsSettingsOptionsGiveTheSoundingAsTheRunAdjustsIt) {
    ScratchDir dir;
    testing::make_case(dir / "case", "oun_19990504_00z");
    // The file lies beside the case folder, not in it, so the plain run below still uses the
    // case's own settings and gives the unadjusted baseline.
    testing::spit(dir / "t700.dat", testing::settings_text({{5, "1"}, {6, "30.0"}, {7, "700.0"}}));
    const ProgramRun plain = run_program(dir / "case", {"indices", "--json"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const JsonValue observed = parse_json(plain.out);
    ASSERT_EQ(observed.member("adjusted"), nullptr);

    // The top set by --surface is the ground pressure less 150 hPa: 959 - 150 = 809. The second
    // and third rows say the same thing by name and by file, so they expect the same text, with
    // null for the dew point they leave alone. The last row shows the order of precedence:
    // --surface replaces the file's top of 700 with 809, and --set replaces the 18 of --surface
    // with 16.
    const struct {
        std::vector<std::string> args;
        const char* adjustment;  // the "adjustment" member of the adjusted set
    } cases[] = {
        {{"--surface", "30,18"},
         "\"adjustment\": {\"ground_pressure_hpa\": 959.0, \"t_surface_c\": 30.0, \"t_adjust_top_hpa\": 809.0, "
         "\"td_surface_c\": 18.0, \"td_adjust_top_hpa\": 809.0}"},
        {{"--set", "t_adjust_on=1", "--set", "t_surface_c=30", "--set", "t_adjust_top_hpa=700"},
         "\"adjustment\": {\"ground_pressure_hpa\": 959.0, \"t_surface_c\": 30.0, \"t_adjust_top_hpa\": 700.0, "
         "\"td_surface_c\": null, \"td_adjust_top_hpa\": null}"},
        {{"--settings", (dir / "t700.dat").string()},
         "\"adjustment\": {\"ground_pressure_hpa\": 959.0, \"t_surface_c\": 30.0, \"t_adjust_top_hpa\": 700.0, "
         "\"td_surface_c\": null, \"td_adjust_top_hpa\": null}"},
        {{"--settings", (dir / "t700.dat").string(), "--surface", "30,18", "--set", "td_surface_c=16"},
         "\"adjustment\": {\"ground_pressure_hpa\": 959.0, \"t_surface_c\": 30.0, \"t_adjust_top_hpa\": 809.0, "
         "\"td_surface_c\": 16.0, \"td_adjust_top_hpa\": 809.0}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adjustment);
        std::vector<std::string> args = {"indices", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = run_program(dir / "case", args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // Compared on the raw output rather than the parsed JSON, so the order of the members and
        // the one decimal of each number count too.
        EXPECT_THAT(run.out, HasSubstr(c.adjustment));
        const JsonValue value = parse_json(run.out);
        const JsonValue* adjusted = value.member("adjusted");
        ASSERT_NE(adjusted, nullptr);
        expect_indices_layout(*adjusted);
        // Exact equality of doubles holds because both are parsed from printed text that must be
        // the same.
        EXPECT_EQ(cape_of(value, "mixed_layer"), cape_of(observed, "mixed_layer"));  // the observed set stays
        EXPECT_GT(cape_of(*adjusted, "surface"), cape_of(observed, "surface"));    // a warmer ground

        // The batch's indices are those of the run's sounding: the same mixed-layer CAPE.
        std::vector<std::string> batch = {"run", "case", "-q", "--summary", "s.csv"};
        // The options are the very ones given to the indices command, so both commands have to
        // build the same adjusted sounding from them.
        batch.insert(batch.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(run_program(dir.path(), batch, dir.path()).status, 0);
        const testing::CsvTable summary = testing::read_csv(testing::slurp(dir / "s.csv"));
        // The summary prints CAPE without decimals, so the JSON's value is rounded to none and
        // compared as text.
        EXPECT_EQ(summary.at(0, "ml_cape_jkg"), format_fixed(cape_of(*adjusted, "mixed_layer"), 0));
    }

    // The table says which sounding each set is of.
    const ProgramRun table = run_program(dir / "case", {"indices", "--surface", "30,18"}, dir.path());
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_THAT(table.out, HasSubstr("Indices of the sounding as observed (30 levels used); the run adjusts its lowest "
                                     "levels: the sounding it uses follows\n"));
    EXPECT_THAT(table.out, HasSubstr("\nIndices of the sounding as the run adjusts it (30 levels used): at the ground "
                                     "(959.0 hPa) temperature 30.0 °C, tapering to the observed at 809.0 hPa; dew "
                                     "point 18.0 °C, tapering to the observed at 809.0 hPa\n"));
    // A file takes the options too, on the default settings.
    const ProgramRun file = run_program(dir / "case", {"indices", "--json", "input.dat", "--surface", "30,18"},
                                        dir.path());
    ASSERT_EQ(file.status, 0) << file.err;
    // The file is the case's own sounding and --surface sets every value of the adjustment, so the
    // first row's text is expected again although the case's settings are not read.
    EXPECT_THAT(file.out, HasSubstr(cases[0].adjustment));
    // A settings file that is none is refused, naming it.
    testing::spit(dir / "bad.dat", "no settings\n");
    const ProgramRun bad = run_program(dir / "case", {"indices", "--settings", (dir / "bad.dat").string()}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("bad.dat"));
}

// Walks the folders of the stored soundings and runs the command on each file picked by its name.
// An ASSERT that fails ends the whole test at that file, and the trace gives its path.
TEST(IndicesCommand, EverySourceFileOfTheObservedSoundingsGivesItsIndices) {
    int files = 0;
    for (const std::string& name : testing::sounding_names()) {
        for (const auto& entry : fs::directory_iterator(testing::soundings_dir() / name)) {
            const std::string file = entry.path().filename().string();
            // rfind with position 0 can match at the start of the name alone, so this is a test
            // for a prefix.
            if (file.rfind("source.", 0) != 0 && file.rfind("extracted.", 0) != 0 && file != "input.dat") continue;
            if (entry.path().extension() == ".yaml" || entry.path().extension() == ".rda") continue;  // not formats
            SCOPED_TRACE(entry.path().string());
            const ProgramRun run = run_program(testing::soundings_dir() / name, {"indices", "--json", file},
                                               testing::soundings_dir() / name);
            ASSERT_EQ(run.status, 0) << run.err;
            // A value that cannot be computed must not be printed as nan, which JSON does not
            // have.
            EXPECT_EQ(run.out.find("nan"), std::string::npos);
            expect_indices_layout(parse_json(run.out));
            ++files;
        }
    }
    // Guards the loop itself: if the name filter matched no file, every check above would be
    // skipped and the test would pass without running anything.
    EXPECT_GE(files, 60);
}

TEST(IndicesCommand, AnUnusableSoundingIsRefusedWithItsReason) {
    ScratchDir dir;
    // The first two levels share the pressure 1000 hPa. The message is checked for the file's name
    // and the start of the refusal, not for the reason that follows.
    testing::spit(dir / "input.dat", "1000 20 10\n1000 19 9\n850 10 5\n");
    const ProgramRun run = run_program(dir.path(), {"indices", "input.dat"}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("input.dat: the sounding is unusable"));
    const ProgramRun missing = run_program(dir.path(), {"indices", "nothing-here"}, dir.path());
    // A path that does not exist ends with the same status as a sounding that cannot be used.
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("nothing-here: no such file or folder"));
}

}  // namespace
}  // namespace convcast

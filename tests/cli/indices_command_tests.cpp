// convcast indices on case folders and on every source file of the observed
// soundings, as a table and as JSON.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// Runs convcast indices as a program and reads its table and its JSON back. run_program gives the
// status and both output streams, parse_json turns the output into a JsonValue, and
// expect_indices_layout checks that the expected keys are there, whatever their values. The tests
// go from one case folder, with and without the temperature adjustment, to the stored sounding
// files and then to input the command must refuse.
const char* const parcel_keys[] = {"start_pressure_hpa", "cape_jkg",         "cin_jkg",        "lcl_pressure_hpa",
                                   "lcl_temperature_k",  "lcl_height_m",     "lfc_pressure_hpa", "lfc_height_m",
                                   "el_pressure_hpa",    "el_height_m"};

// Returns void because the ASSERT macros leave the function by a plain return. That ends this
// helper only, so a caller goes on after a failure. A null value passes as long as its key is
// present.
void expect_indices_layout(const JsonValue& json) {
    ASSERT_EQ(json.kind, JsonValue::Kind::object);
    for (const char* parcel : {"surface", "mixed_layer", "most_unstable"}) {
        const JsonValue* p = json.member(parcel);
        ASSERT_NE(p, nullptr) << parcel;
        for (const char* key : parcel_keys) EXPECT_NE(p->member(key), nullptr) << parcel << "." << key;
    }
    for (const char* key : {"lifted_index", "showalter_index", "k_index", "totals_totals", "precipitable_water_mm",
                            "thickness_1000_500_m", "freezing_level_m", "wet_bulb_zero_m"})
        EXPECT_NE(json.member(key), nullptr) << key;
}

TEST(IndicesCommand, ACaseFolderGivesTheTableAndTheAdjustedSetWhenTheSettingsAdjust) {
    ScratchDir dir;
    testing::make_case(dir / "case", "oun_19970617_00z");
    // The arguments are the folder to run in, the command line, and the folder that receives the
    // captured console output.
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
    // Only the settings file has changed since the run above, so the new "adjusted" object comes
    // from the adjustment alone. The unadjusted set stays at the top level of the same document.
    const ProgramRun adjusted = run_program(dir / "case", {"indices", "--json"}, dir.path());
    ASSERT_EQ(adjusted.status, 0) << adjusted.err;
    const JsonValue both = parse_json(adjusted.out);
    const JsonValue* set = both.member("adjusted");
    ASSERT_NE(set, nullptr);
    expect_indices_layout(*set);
    // JsonValue keeps a number as its text, so both are converted first: as strings, "900" would
    // compare greater than "1200".
    EXPECT_GT(std::stod(set->member("surface")->member("cape_jkg")->text),
              std::stod(both.member("surface")->member("cape_jkg")->text));
}

TEST(IndicesCommand, EverySourceFileOfTheObservedSoundingsGivesItsIndices) {
    int files = 0;
    for (const std::string& name : testing::sounding_names()) {
        for (const auto& entry : fs::directory_iterator(testing::soundings_dir() / name)) {
            const std::string file = entry.path().filename().string();
            // rfind with position 0 can match at the start only, which makes it a prefix test:
            // "source.txt" gives 0 and is kept, while "output.dat" matches neither prefix and is
            // skipped.
            if (file.rfind("source.", 0) != 0 && file.rfind("extracted.", 0) != 0 && file != "input.dat") continue;
            if (entry.path().extension() == ".yaml" || entry.path().extension() == ".rda") continue;  // not formats
            SCOPED_TRACE(entry.path().string());
            const ProgramRun run = run_program(testing::soundings_dir() / name, {"indices", "--json", file},
                                               testing::soundings_dir() / name);
            ASSERT_EQ(run.status, 0) << run.err;
            // JSON has no NaN, so a value that cannot be computed must be written in another way.
            EXPECT_EQ(run.out.find("nan"), std::string::npos);
            expect_indices_layout(parse_json(run.out));
            ++files;
        }
    }
    // Guards against passing with nothing checked, for example if the name filter no longer
    // matched the files.
    EXPECT_GE(files, 60);
}

// The first sounding gives 1000 hPa twice. The check covers the file name and "the sounding is
// unusable" but not the reason that follows. A missing file also ends with status 2, as bad input,
// and not with 1 like a bad command line.
TEST(IndicesCommand, AnUnusableSoundingIsRefusedWithItsReason) {
    ScratchDir dir;
    testing::spit(dir / "input.dat", "1000 20 10\n1000 19 9\n850 10 5\n");
    const ProgramRun run = run_program(dir.path(), {"indices", "input.dat"}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("input.dat: the sounding is unusable"));
    const ProgramRun missing = run_program(dir.path(), {"indices", "nothing-here"}, dir.path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("nothing-here: no such file or folder"));
}

}  // namespace
}  // namespace convcast

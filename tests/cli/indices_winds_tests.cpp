// convcast indices with winds: a case folder's wind.dat, an imported file's
// own winds, the "winds" object of the JSON, and folders without winds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/json_reader.h"
#include "test_support.h"
#include "program.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using import_detail::JsonValue;
using import_detail::parse_json;
using testing::ProgramRun;
using testing::run_program;
using testing::ScratchDir;
using testing::soundings_dir;

// Checks the wind values that convcast indices derives, by running the program and reading its
// JSON and its table. A real source file is imported into a case folder, and the folder and the
// source must then give the same output. A second case starts without winds and is then given a
// short, partly unreadable wind.dat. The helper number reads one value and reports a missing key
// or a wrong kind as a test failure.
const char* const wind_keys[] = {"wind_level_count",   "bulk_shear_0_1_ms",  "bulk_shear_0_3_ms",
                                 "bulk_shear_0_6_ms",  "bulk_shear_0_9_ms",  "right_mover_u_ms",
                                 "left_mover_v_ms",    "srh_0_1_m2s2",       "srh_0_3_m2s2",
                                 "effective_inflow_bottom_m", "effective_srh_m2s2", "effective_bulk_shear_ms",
                                 "lapse_rate_700_500_kkm", "ship", "scp", "stp"};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure it
// returns 0, so the caller goes on without touching a null pointer, and a check such as "near
// 30.9" then fails as well.
double number(const JsonValue& object, const char* key) {
    const JsonValue* v = object.member(key);
    EXPECT_NE(v, nullptr) << key;
    EXPECT_EQ(v ? v->kind : JsonValue::Kind::null, JsonValue::Kind::number) << key;
    return v && v->kind == JsonValue::Kind::number ? std::stod(v->text) : 0;
}

TEST(IndicesWinds, ACaseFolderWithWindDatAndTheSourceFileGiveTheSameWinds) {
    ScratchDir dir;
    const std::filesystem::path source = soundings_dir() / "inl_19950823_00z" / "source.txt";
    // init writes the case folder and, for a source that has winds, wind.dat beside the sounding;
    // the folder run below depends on that file.
    ProgramRun imported = run_program(dir.path(), {"init", "case", "--from", source.string()}, dir.path());
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_TRUE(std::filesystem::exists(dir / "case" / "wind.dat"));

    const ProgramRun folder = run_program(dir / "case", {"indices", "--json"}, dir.path());
    ASSERT_EQ(folder.status, 0) << folder.err;
    // The document is kept in a variable because winds points into it.
    const JsonValue json = parse_json(folder.out);
    const JsonValue* winds = json.member("winds");
    ASSERT_NE(winds, nullptr);
    for (const char* key : wind_keys) EXPECT_NE(winds->member(key), nullptr) << key;
    // The SARS hail database: 0-6 km shear 30.9 m/s, 0-3 km helicity 694 m2/s2.
    EXPECT_NEAR(number(*winds, "bulk_shear_0_6_ms"), 30.9, 0.5);
    // The tolerance admits 654 to 734 m2/s2.
    EXPECT_NEAR(number(*winds, "srh_0_3_m2s2"), 694, 40);
    EXPECT_GT(number(*winds, "scp"), 1);

    // The source file itself: the same winds from the import.
    const ProgramRun file = run_program(dir.path(), {"indices", "--json", source.string()}, dir.path());
    ASSERT_EQ(file.status, 0) << file.err;
    // The outputs are compared byte for byte. So the JSON may not name its input, and writing the
    // winds to wind.dat and reading them back may not change a printed digit.
    EXPECT_EQ(file.out, folder.out);

    // The table has the winds' section.
    const ProgramRun table = run_program(dir / "case", {"indices"}, dir.path());
    EXPECT_THAT(table.out, HasSubstr("Winds ("));
    EXPECT_THAT(table.out, HasSubstr("significant hail parameter"));
}

TEST(IndicesWinds, WithoutWindsThereIsNoWindsObjectAndShallowWindsSayWhy) {
    ScratchDir dir;
    testing::make_case(dir / "case", "oun_19970617_00z");
    ProgramRun run = run_program(dir / "case", {"indices", "--json"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // Without winds the key is left out altogether instead of being present with a null value.
    EXPECT_EQ(parse_json(run.out).member("winds"), nullptr);
    EXPECT_THAT(run_program(dir / "case", {"indices"}, dir.path()).out, Not(HasSubstr("Winds (")));

    // Winds to 2 km only, one line unreadable: the import's file never stops the indices.
    testing::spit(dir / "case" / "wind.dat", "# pressure height direction speed\n- 0 180 5\n- 1000 200 10\n"
                                             "- 2000 220 15\nnot a wind line\n");
    run = run_program(dir / "case", {"indices"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("wind.dat line 5 is left out"));
    EXPECT_THAT(run.out, HasSubstr("Winds (3 wind levels used)"));
    EXPECT_THAT(run.out, HasSubstr("the winds end at 2000 m above the lowest level, below 3000 m"));
}

}  // namespace
}  // namespace convcast

// Every stored source sounding imports to the input.dat kept beside it.

#include <gtest/gtest.h>

#include <string>

#include "common/text_output.h"
#include "files/files.h"
#include "formats/import.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

using testing::soundings_dir;

// Each row ties a folder under soundings_dir() to the file in it to import and the format that
// detect_format must report for that file. The name serves twice, as the folder and as the suffix
// of the test's name, so it must be unique and hold nothing but letters, digits and underscores,
// as GoogleTest demands of such suffixes.
struct StoredCase {
    const char* name;
    const char* source;  // file name in the case folder
    SourceFormat format;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

// A new row needs a folder of that name holding both the source and the expected input.dat. The
// rows marked arm_netcdf are skipped at run time in a build without netCDF.
constexpr StoredCase stored_cases[] = {
    {"oax_20140616_19z", "source.txt", SourceFormat::spc_raw},
    {"bna_20140728_00z", "source.txt", SourceFormat::spc_raw},
    {"oun_19970617_00z", "source.txt", SourceFormat::spc_raw},
    {"lzk_19990122_00z", "source.txt", SourceFormat::spc_raw},
    {"tfx_19960627_00z", "source.txt", SourceFormat::spc_raw},
    {"dnr_20040810_00z", "source.txt", SourceFormat::spc_raw},
    {"shv_20080206_00z", "source.txt", SourceFormat::spc_raw},
    {"inl_20060717_00z", "source.txt", SourceFormat::spc_raw},
    {"inl_19950823_00z", "source.txt", SourceFormat::spc_raw},
    {"ama_20000225_00z", "source.txt", SourceFormat::spc_raw},
    {"oun_20011010_00z", "source.txt", SourceFormat::spc_raw},
    {"mfl_20000726_00z", "source.txt", SourceFormat::spc_raw},
    {"lch_20020725_00z", "source.txt", SourceFormat::spc_raw},
    {"crp_20020518_00z", "source.txt", SourceFormat::spc_raw},
    {"tus_20030909_00z", "source.txt", SourceFormat::spc_raw},
    {"jan_20060130_12z", "source.txt", SourceFormat::spc_raw},
    {"otx_20030315_00z", "source.txt", SourceFormat::spc_raw},
    {"buf_20031113_00z", "source.txt", SourceFormat::spc_raw},
    {"boi_20030620_00z", "source.txt", SourceFormat::spc_raw},
    {"tbw_20000721_00z", "source.txt", SourceFormat::spc_raw},
    {"oun_19990504_00z", "source.txt", SourceFormat::wyoming_text_list},
    {"bna_20021111_00z", "source.txt", SourceFormat::wyoming_text_list},
    {"ddc_20160522_00z", "source.txt", SourceFormat::wyoming_text_list},
    {"boi_20101209_12z", "source.txt", SourceFormat::wyoming_text_list},
    {"oun_20130120_12z", "source.txt", SourceFormat::wyoming_text_list},
    {"sbsn_20120101_00z", "extracted.csv", SourceFormat::wyoming_csv},
    {"oun_20230522_12z", "extracted.csv", SourceFormat::wyoming_csv},
    {"oun_20110414_18z", "extracted.json", SourceFormat::iem_json},
    {"den_20160730_12z", "source.json", SourceFormat::iem_json},
    {"brw_20100601_12z", "extracted.txt", SourceFormat::igra2},
    {"dwn_20060120_1119z", "source.cdf", SourceFormat::arm_netcdf},
    {"dwn_20060124_1118z", "source.cdf", SourceFormat::arm_netcdf},
};

class StoredSounding : public ::testing::TestWithParam<StoredCase> {};

// The file is imported by path, turned into input.dat text, and that text is compared three ways:
// as parsed numbers, as characters, and with the result of importing the same bytes from memory.
TEST_P(StoredSounding, ImportsToTheStoredInputDat) {
    const StoredCase& c = GetParam();
    if (c.format == SourceFormat::arm_netcdf && !netcdf_supported()) GTEST_SKIP() << "built without netCDF";
    const std::filesystem::path folder = soundings_dir() / c.name;
    const std::string content = read_file(folder / c.source);
    // This stops the test on a wrong format, because every later comparison would then fail for
    // that one reason.
    ASSERT_EQ(detect_format(content), c.format);

    // The expected format is not handed over, so the import has to arrive at it by itself; the
    // next check confirms that it did.
    const ImportedSounding imported = import_sounding_file(folder / c.source, {});
    EXPECT_EQ(imported.format, c.format);
    const std::string written = format_input_dat(imported);
    const std::string stored = read_file(folder / "input.dat");

    // The contract: the program reads the same numbers from both files.
    const Sounding got = read_sounding_levels(written);
    const Sounding want = read_sounding_levels(stored);
    // The loop below indexes both soundings up to want.level_count, so unequal counts must end the
    // test here; otherwise levels that one side lacks would be compared.
    ASSERT_EQ(got.level_count, want.level_count);
    // Levels are numbered from 1, hence the inclusive upper bound.
    for (int i = 1; i <= want.level_count; ++i) {
        // Exact equality is right here, without a tolerance: both texts go through the same
        // reader, so equal digits give equal numbers. ASSERT ends the test at the first differing
        // level, which keeps one shifted level from reporting all those after it.
        ASSERT_EQ(got.pressure_hpa[i], want.pressure_hpa[i]) << "level " << i;
        ASSERT_EQ(got.temperature_c[i], want.temperature_c[i]) << "level " << i;
        ASSERT_EQ(got.dew_point_c[i], want.dew_point_c[i]) << "level " << i;
    }
    // And the text itself: the source's digits, or the shortest round-trip form.
    EXPECT_EQ(written, stored);

    // The buffer entry (what a fuzzer calls) agrees with the file entry.
    EXPECT_EQ(format_input_dat(import_sounding(content, {})), written);
}

// The lambda names each test after its row instead of a running number, so a single case can be
// picked with a filter such as *oax_20140616_19z.
INSTANTIATE_TEST_SUITE_P(AllStored, StoredSounding, ::testing::ValuesIn(stored_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stored files document which levels the conversion dropped and why.
TEST(StoredSoundingLeftOut, RepeatedPressuresAndDewPointAboveTemperature) {
    // Three levels of this source repeat the pressure of the line before.
    const ImportedSounding tfx = import_sounding_file(soundings_dir() / "tfx_19960627_00z" / "source.txt", {});
    std::vector<std::string> repeated;
    for (const LeftOutLevel& l : tfx.left_out)
        if (l.reason == LeftOutReason::pressure_not_decreasing) repeated.push_back(l.where + ": " + l.detail);
    EXPECT_EQ(repeated, (std::vector<std::string>{"line 73: pressure 165.00 not below 165.00 of line 72",
                                                  "line 83: pressure 123.00 not below 123.00 of line 82",
                                                  "line 85: pressure 117.00 not below 117.00 of line 84"}));

    // Here a dew point lies 0.32 degrees above the temperature, which is enough for the level to
    // be left out.
    const ImportedSounding inl = import_sounding_file(soundings_dir() / "inl_19950823_00z" / "source.txt", {});
    std::vector<std::string> wet;
    for (const LeftOutLevel& l : inl.left_out)
        if (l.reason == LeftOutReason::dew_point_above_temperature) wet.push_back(l.where + ": " + l.detail);
    EXPECT_EQ(wet, (std::vector<std::string>{"line 80: dew point -62.18 above temperature -62.50"}));
}

TEST(StoredSoundingLeftOut, WindOnlyLevelsOfIgra2AndJson) {
    const ImportedSounding brw = import_sounding_file(soundings_dir() / "brw_20100601_12z" / "extracted.txt", {});
    EXPECT_EQ(brw.description, "USM00070026 2010-06-01 12Z");
    int no_pressure = 0, above_top = 0;
    for (const LeftOutLevel& l : brw.left_out) {
        // The comparison adds 0 or 1. It matches the full text, so a level that lacks temperature
        // and dew point but has a pressure is not counted.
        no_pressure += l.detail == "no pressure, no temperature, no dew point";
        above_top += l.reason == LeftOutReason::above_top;
    }
    EXPECT_EQ(no_pressure, 94);  // the height-only wind levels at the end
    EXPECT_EQ(above_top, 17);
    // Kept and left-out levels must add up to the header's count, so a level that vanished without
    // being reported would show here.
    EXPECT_EQ(brw.levels.size() + brw.left_out.size(), 157u);  // the header's level count

    const ImportedSounding oun = import_sounding_file(soundings_dir() / "oun_20110414_18z" / "extracted.json", {});
    // Indexing an empty vector is undefined, so the test must stop here if nothing was left out.
    ASSERT_FALSE(oun.left_out.empty());
    // A JSON level is located by its entry in the profile as well as by its line, both counted
    // from 1.
    EXPECT_EQ(oun.left_out[0].where, "entry 1 (line 1)");
    EXPECT_EQ(oun.left_out[0].detail, "no temperature, no dew point");
}

}  // namespace
}  // namespace convcast

// The wind columns of the batch summary: there when a case has a wind.dat,
// filled from it as 'convcast indices' computes the winds, empty for a case
// without winds; absent from a batch without any.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "common/text_output.h"
#include "forecast/settings_text.h"
#include "indices/indices.h"
#include "indices/kinematics.h"
#include "program.h"
#include "readers.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast::testing {
namespace {

namespace fs = std::filesystem;

// `convcast ARGS` in `folder`, stdout and stderr into files there; the exit status.
int convcast_in(const fs::path& folder, const std::string& args) {
    return run_program_line(folder, args, folder).status;
}

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

TEST(BatchWinds, TheSummaryHasShearHelicityAndShipOfTheCasesWithWinds) {
    ScratchDir dir;
    // "w": the Great Falls hail sounding with its winds; "n": a sounding without.
    const fs::path source = soundings_dir() / "tfx_19960627_00z" / "source.txt";
    ASSERT_EQ(convcast_in(dir.path(), "init w --from " + shell_quoted(source.string())), 0) << slurp(dir / "stderr.txt");
    make_case(dir / "n", "oun_19970617_00z");
    ASSERT_EQ(convcast_in(dir.path(), "run w n --summary summary.csv"), 0) << slurp(dir / "stderr.txt");

    const auto rows = parse_csv(slurp(dir / "summary.csv"));
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string>& header = rows[0];
    const std::size_t shear = column(header, "bulk_shear_0_6_ms");
    const std::size_t srh = column(header, "srh_0_3_m2s2");
    const std::size_t ship = column(header, "ship");
    ASSERT_LT(ship, header.size());
    EXPECT_EQ(srh, shear + 1);
    EXPECT_EQ(ship, shear + 2);
    EXPECT_EQ(header[shear - 1], "precipitable_water_mm");

    // The values as the indices give them for the case, rounded as written.
    const Settings settings = read_settings(slurp(dir / "w" / "in_settings.dat"));
    const WindFile winds = read_wind_file(slurp(dir / "w" / "wind.dat"));
    const IndicesReport ix =
        indices_report(read_sounding_levels(slurp(dir / "w" / "input.dat")), &settings, winds.levels);
    const Indices& used = ix.adjusted ? *ix.adjusted : static_cast<const Indices&>(ix);
    ASSERT_TRUE(used.winds && used.winds->ship);
    EXPECT_EQ(rows[1][shear], fixed_text(*used.winds->bulk_shear_0_6_ms, 1));
    EXPECT_EQ(rows[1][srh], fixed_text(*used.winds->srh_0_3_m2s2, 0));
    EXPECT_EQ(rows[1][ship], fixed_text(*used.winds->ship, 1));
    // The 0-1 km helicity, SCP and STP follow SHIP.
    const std::size_t srh01 = column(header, "srh_0_1_m2s2");
    ASSERT_EQ(srh01, ship + 1);
    ASSERT_EQ(column(header, "scp"), ship + 2);
    ASSERT_EQ(column(header, "stp"), ship + 3);
    ASSERT_TRUE(used.winds->srh_0_1_m2s2 && used.winds->scp && used.winds->stp);
    EXPECT_EQ(rows[1][srh01], fixed_text(*used.winds->srh_0_1_m2s2, 0));
    EXPECT_EQ(rows[1][ship + 2], fixed_text(*used.winds->scp, 1));
    EXPECT_EQ(rows[1][ship + 3], fixed_text(*used.winds->stp, 1));
    EXPECT_EQ(rows[1][shear], "37.1");  // the SARS hail database: 37.1 m/s
    for (std::size_t k : {shear, srh, ship, ship + 1, ship + 2, ship + 3}) EXPECT_EQ(rows[2][k], "") << header[k];

    // The readable table has the same columns.
    const std::string table = slurp(dir / "stdout.txt");
    EXPECT_NE(table.find("shear 0-6"), std::string::npos) << table;
    EXPECT_NE(table.find("SHIP"), std::string::npos) << table;

    // Without winds anywhere, the columns are not there.
    ASSERT_EQ(convcast_in(dir.path(), "run n --summary plain.csv"), 0) << slurp(dir / "stderr.txt");
    const auto plain = parse_csv(slurp(dir / "plain.csv"));
    EXPECT_EQ(column(plain[0], "ship"), plain[0].size());
    EXPECT_EQ(column(plain[0], "stp"), plain[0].size());
}

}  // namespace
}  // namespace convcast::testing

// The high-resolution ascents of BUFR TEMP through the whole forecast, in
// memory, with the example settings: imported, written as input.dat, read
// back and run.

#include <gtest/gtest.h>

#include "files/files.h"
#include "forecast/forecast.h"
#include "forecast/settings_text.h"
#include "formats/import.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

TEST(FeedForecast, HighResolutionAscentsRunToTheEnd) {
    if (!bufr_supported()) GTEST_SKIP() << "built without ecCodes";
    const Settings settings = read_settings(testing::slurp(testing::example_case() / "in_settings.dat"));
    for (const char* name : {"VerticalSoundings_Radiosonde.buf", "IUSK73_AMMC_040000.bufr"}) {
        SCOPED_TRACE(name);
        const ImportedSounding imported = import_sounding_file(
            testing::source_dir() / "tests" / "data" / "formats" / "bufr" / name, {});
        ASSERT_GT(imported.levels.size(), 1000u);
        const Sounding sounding = read_sounding_levels(format_input_dat(imported));
        ASSERT_EQ(sounding.level_count, static_cast<int>(imported.levels.size()));
        const Forecast result = forecast(settings, sounding);
        EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
        EXPECT_FALSE(result.report.empty());
        EXPECT_TRUE(result.profile_built);
    }
}

}  // namespace
}  // namespace convcast

// A case folder used again and again, as a forecaster's daily folder or an
// archive run in batches: `convcast run --skip-done` reruns every case whose
// settings, sounding or program changed since its report, and a run that
// fails leaves no earlier forecast under the name of the current one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "program.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::make_case;
using testing::ProgramRun;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

ProgramRun convcast(const fs::path& folder, const std::vector<std::string>& args, const fs::path& capture) {
    return testing::run_program(folder, args, capture);
}

// input.dat of the Norman storm with its levels 2 and 3 swapped: refused.
std::string broken_sounding() {
    std::string text = slurp(testing::soundings_dir() / "oun_19970617_00z" / "input.dat");
    const std::size_t first = text.find('\n') + 1;
    const std::size_t second = text.find('\n', first) + 1;
    const std::size_t third = text.find('\n', second) + 1;
    return text.substr(0, first) + text.substr(second, third - second) + text.substr(first, second - first) +
           text.substr(third);
}

struct SkipCase {
    const char* name;
    std::vector<std::string> second;  // the options of the second batch, after the default first one
    std::function<void(const fs::path& folder)> change;  // of the case folder before the second batch
    bool rerun;
    const char* counts;  // the console's count line
    // The options of the plain run whose output.dat the case's must equal, and
    // the subfolder it is in (a sweep's).
    std::vector<std::string> plain;
    const char* subfolder;
};

TEST(SkipDone, ACaseRunsAgainWhenItsSettingsSoundingOrSweepChanged) {
    const auto none = [](const fs::path&) {};
    const SkipCase cases[] = {
        {"--set and --surface after a default run",
         {"--set", "cloud_radius_m=1000", "--surface", "35,20"},
         none,
         true,
         "0 cases skipped (done with the same inputs), 1 run again (1 settings changed)",
         {"--set", "cloud_radius_m=1000", "--surface", "35,20"},
         ""},
        {"the same settings again", {}, none, false, "1 case skipped (done with the same inputs), 0 run again",
         {}, ""},
        {"input.dat changed, with a time older than output.dat's",
         {},
         [](const fs::path& folder) {
             const auto time = fs::last_write_time(folder / "output.dat");
             spit(folder / "input.dat", slurp(testing::soundings_dir() / "tbw_20000721_00z" / "input.dat"));
             fs::last_write_time(folder / "input.dat", time - std::chrono::hours(1));
         },
         true,
         "0 cases skipped (done with the same inputs), 1 run again (1 input.dat changed)",
         {},
         ""},
        {"--vary, then --vary with --surface",
         {"--vary", "cloud_radius_m=1500", "--surface", "35,20"},
         [](const fs::path& folder) {
             const fs::path capture = folder.parent_path();
             ASSERT_EQ(convcast(capture, {"run", "a", "--vary", "cloud_radius_m=1500"}, capture).status, 0);
         },
         true,
         "0 runs skipped (done with the same inputs), 1 run again (1 settings changed)",
         {"--set", "cloud_radius_m=1500", "--surface", "35,20"},
         "cloud_radius_m=1500"},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        make_case(dir / "a", "oun_19970617_00z");
        ASSERT_EQ(convcast(dir.path(), {"run", "a"}, dir.path()).status, 0);
        c.change(dir / "a");
        const fs::path report = dir / "a" / c.subfolder / "output.dat";
        const std::string before = slurp(report);

        std::vector<std::string> args = {"run", "a", "--skip-done", "--summary", "summary.csv"};
        args.insert(args.end(), c.second.begin(), c.second.end());
        const ProgramRun second = convcast(dir.path(), args, dir.path());
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_THAT(second.err, HasSubstr("convcast: --skip-done: " + std::string(c.counts) + "\n"));
        EXPECT_THAT(slurp(dir / "summary.csv"), HasSubstr(c.rerun ? ",completed," : ",skipped,"));

        // The report is the plain run's with the same inputs and options.
        make_case(dir / "plain", "oun_19970617_00z");
        fs::copy_file(dir / "a" / "input.dat", dir / "plain" / "input.dat", fs::copy_options::overwrite_existing);
        ASSERT_EQ(convcast(dir / "plain", c.plain, dir.path()).status, 0);
        EXPECT_TRUE(slurp(report) == slurp(dir / "plain" / "output.dat"));
        if (!c.rerun) {
            EXPECT_TRUE(slurp(report) == before);
        }
    }
}

TEST(ReusedFolder, AFailedRunLeavesNoEarlierForecastLookingCurrentAndDestroysNone) {
    ScratchDir dir;
    const fs::path folder = dir / "daily";
    make_case(folder, "oun_19970617_00z");
    const std::string good = slurp(folder / "input.dat");
    // The same failure in a fresh folder: what the plain run writes and says.
    make_case(dir / "fresh", "oun_19970617_00z");
    spit(dir / "fresh" / "input.dat", broken_sounding());
    const ProgramRun fresh = convcast(dir / "fresh", {}, dir.path());
    ASSERT_EQ(fresh.status, 2);

    // Day 1 good, day 2 broken, day 3 good, day 4 broken.
    ASSERT_EQ(convcast(folder, {}, dir.path()).status, 0);
    const std::string day1 = slurp(folder / "output.dat");
    spit(folder / "input.dat", broken_sounding());
    const ProgramRun day2 = convcast(folder, {}, dir.path());
    EXPECT_EQ(day2.status, fresh.status);
    EXPECT_EQ(day2.out, fresh.out);
    EXPECT_EQ(day2.err, "convcast: note: this run made no forecast; the outputs of an earlier run are renamed so "
                        "that none looks current: output.dat to output.dat.old\n" +
                            fresh.err);
    EXPECT_TRUE(slurp(folder / "error.log") == slurp(dir / "fresh" / "error.log"));
    EXPECT_FALSE(fs::exists(folder / "output.dat"));
    EXPECT_TRUE(slurp(folder / "output.dat.old") == day1);

    spit(folder / "input.dat", good);
    ASSERT_EQ(convcast(folder, {"--set", "cloud_radius_m=1000"}, dir.path()).status, 0);
    const std::string day3 = slurp(folder / "output.dat");
    ASSERT_NE(day3, day1);
    spit(folder / "input.dat", broken_sounding());
    EXPECT_EQ(convcast(folder, {}, dir.path()).status, 2);
    EXPECT_FALSE(fs::exists(folder / "output.dat"));
    EXPECT_TRUE(slurp(folder / "output.dat.old") == day1);  // not overwritten
    EXPECT_TRUE(slurp(folder / "output.dat.old.2") == day3);
    // A failure with nothing left to rename says nothing more than in a fresh folder.
    EXPECT_EQ(convcast(folder, {}, dir.path()).err, fresh.err);
}

TEST(ReusedFolder, ThePlotOfAFailedRunDrawsNoPageAndRenamesTheEarlierOnes) {
    ScratchDir dir;
    const fs::path folder = dir / "case";
    make_case(folder, "oun_19970617_00z");
    ASSERT_EQ(convcast(folder, {"plot"}, dir.path()).status, 0);
    ASSERT_EQ(convcast(folder, {"plot", "-o", (dir / "page.svg").string()}, dir.path()).status, 0);
    const std::string page = slurp(folder / "case.svg");
    const std::string other_page = slurp(dir / "page.svg");
    const std::string report = slurp(folder / "output.dat");

    spit(folder / "input.dat", broken_sounding());
    const ProgramRun run = convcast(folder, {"plot", "-o", (dir / "page.svg").string()}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("output.dat to output.dat.old and case.svg to case.svg.old\n"));
    EXPECT_THAT(run.err, HasSubstr("convcast: plot: no page is drawn, the run made no forecast; the earlier page: "
                                   "page.svg to page.svg.old\n"));
    EXPECT_EQ(run.out, "");
    for (const fs::path& gone : {folder / "output.dat", folder / "case.svg", dir / "page.svg"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(slurp(folder / "case.svg.old") == page);
    EXPECT_TRUE(slurp(dir / "page.svg.old") == other_page);
    EXPECT_TRUE(slurp(folder / "output.dat.old") == report);
}

}  // namespace
}  // namespace convcast

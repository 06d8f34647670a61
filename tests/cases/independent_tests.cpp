// Whole runs compared with files this program did not write: the expected
// output.dat, error.log, fort.99 and exit status of an independent
// computation of the same model, kept in tests/data/independent/ (see its
// README). Each run is the plain program in a folder of its own, as a user
// runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;

fs::path independent_dir() { return testing::source_dir() / "tests" / "data" / "independent"; }

// "set3/oun_19970617_00z", ...: every folder two deep that holds settings.
std::vector<std::string> independent_runs() {
    std::vector<std::string> runs;
    for (const auto& set : fs::directory_iterator(independent_dir())) {
        if (!set.is_directory()) continue;
        for (const auto& run : fs::directory_iterator(set.path()))
            if (fs::exists(run.path() / "in_settings.dat"))
                runs.push_back(set.path().filename().string() + "/" + run.path().filename().string());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

class IndependentRun : public ::testing::TestWithParam<std::string> {};

TEST_P(IndependentRun, FilesAndStatusEqualTheExpected) {
    const fs::path expected = independent_dir() / GetParam();
    testing::ScratchDir dir;
    const fs::path folder = dir / "case";
    fs::create_directories(folder);
    fs::copy_file(expected / "in_settings.dat", folder / "in_settings.dat");
    // A run of an observed sounding of tests/data/soundings, or of its own sounding.
    const fs::path own = expected / "input.dat";
    fs::copy_file(fs::exists(own) ? own : testing::soundings_dir() / expected.filename() / "input.dat",
                  folder / "input.dat");
    const testing::ProgramRun run = testing::run_program(folder, {}, dir.path());
    std::string status = testing::slurp(expected / "status");
    while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) status.pop_back();
    EXPECT_EQ(std::to_string(run.status), status) << run.err;
    for (const char* file : {"output.dat", "error.log", "fort.99"}) {
        const bool expected_exists = fs::exists(expected / file);
        EXPECT_EQ(fs::exists(folder / file), expected_exists) << file;
        if (expected_exists) {
            EXPECT_TRUE(testing::slurp(folder / file) == testing::slurp(expected / file)) << file << " differs";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, IndependentRun, ::testing::ValuesIn(independent_runs()), [](const auto& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
});

TEST(IndependentRuns, TheSetIsWhole) {
    // Guards the comparison itself: eight settings sets over the observed
    // soundings and the Perth sounding with its own settings.
    const auto runs = independent_runs();
    EXPECT_EQ(runs.size(), 235u);
    EXPECT_NE(std::find(runs.begin(), runs.end(), "single/ypph_20160104_00z"), runs.end());
}

}  // namespace
}  // namespace convcast

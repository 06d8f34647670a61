// Whole runs of every observed sounding with the example settings, compared
// byte for byte with the reference files kept in tests/cases/reference/.
//
// To regenerate the references after a deliberate change of behaviour, run
// this program with CONVCAST_WRITE_REFERENCES=1 and review the diff. A run
// that writes references fails, so that the variable left set in a shell or
// a CI job never turns the comparison into a pass.

#include <gtest/gtest.h>

#include <cstdlib>

#include "forecast/forecast.h"
#include "forecast/settings_text.h"
#include "io/case_run.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;

fs::path reference_dir(const std::string& name) { return testing::source_dir() / "tests" / "cases" / "reference" / name; }

class ObservedSounding : public ::testing::TestWithParam<std::string> {};

TEST_P(ObservedSounding, FilesEqualTheReference) {
    const std::string name = GetParam();
    testing::ScratchDir dir;
    testing::make_case(dir.path(), name);
    const RunResult result = run_case(dir.path());
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    const bool write = std::getenv("CONVCAST_WRITE_REFERENCES") != nullptr;
    for (const char* file : {"output.dat", "error.log", "fort.99"}) {
        const fs::path reference = reference_dir(name) / file;
        if (write) {
            fs::create_directories(reference.parent_path());
            testing::spit(reference, testing::slurp(dir / file));
            ADD_FAILURE() << reference << " written, not compared; unset CONVCAST_WRITE_REFERENCES to compare";
            continue;
        }
        ASSERT_TRUE(fs::exists(reference)) << reference;
        EXPECT_TRUE(testing::slurp(dir / file) == testing::slurp(reference)) << name << "/" << file << " differs";
    }
}

// The core in memory, from the texts of the two input files and nothing
// else: the report, the error log and the profile trace are the bytes the
// plain run writes.
TEST_P(ObservedSounding, TheCoreInMemoryGivesTheSameBytes) {
    const std::string name = GetParam();
    const Settings settings = read_settings(testing::slurp(testing::example_case() / "in_settings.dat"));
    const Sounding sounding = read_sounding_levels(testing::slurp(testing::soundings_dir() / name / "input.dat"));
    const Forecast result = forecast(settings, sounding);
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    EXPECT_TRUE(result.report == testing::slurp(reference_dir(name) / "output.dat")) << name << ": report differs";
    EXPECT_TRUE(error_log_bytes(result) == testing::slurp(reference_dir(name) / "error.log")) << name << ": log differs";
    EXPECT_TRUE(profile_trace_bytes(result.profile_trace) == testing::slurp(reference_dir(name) / "fort.99"))
        << name << ": profile trace differs";
}

INSTANTIATE_TEST_SUITE_P(AllSoundings, ObservedSounding, ::testing::ValuesIn(testing::sounding_names()),
                         [](const auto& info) { return info.param; });

TEST(ObservedSoundings, TheReferenceSetIsComplete) {
    // Guards the comparison itself: every sounding has its references, and they
    // cover the kinds of forecast the report can give.
    const auto names = testing::sounding_names();
    ASSERT_EQ(names.size(), 34u);
    int storms = 0, no_cloud = 0, cloud_without_hail = 0;
    for (const auto& name : names) {
        const std::string report = testing::slurp(reference_dir(name) / "output.dat");
        ASSERT_FALSE(report.empty()) << name;
        const bool storm = report.find("\xc3\xf0\xee\xe7\xe0 \xef\xf0\xee\xe3\xed\xee\xe7") != std::string::npos;  // "Гроза прогноз"
        const bool hail = report.find("\xd1\xeb\xee\xe9") != std::string::npos;                                   // "Слой"
        const bool cloud = report.rfind(":  0.0 ", 60) == std::string::npos;
        storms += storm;
        no_cloud += !cloud;
        cloud_without_hail += cloud && !hail;
    }
    EXPECT_GE(storms, 15);
    EXPECT_GE(no_cloud, 5);
    EXPECT_GE(cloud_without_hail, 5);
}

}  // namespace
}  // namespace convcast

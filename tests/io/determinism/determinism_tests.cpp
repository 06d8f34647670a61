// A run writes the same bytes every time: two runs of the example case in two
// folders of one process leave identical files, also when another case runs
// between them (nothing of one run may linger into the next).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "io/case_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using convcast::RunOutcome;
using convcast::RunResult;
using convcast::run_case;
using namespace convcast::testing;

void make_example_case(const fs::path& folder) {
    fs::create_directories(folder);
    for (const char* name : {"in_settings.dat", "input.dat"})
        fs::copy_file(example_case() / name, folder / name, fs::copy_options::overwrite_existing);
}

// Every file of the folder, by name.
std::map<std::string, std::string> files_of(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = slurp(entry.path());
    return files;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_result(const RunResult& a, const RunResult& b) {
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_TRUE(same_bits(a.summary.max_top_height_km, b.summary.max_top_height_km));
    EXPECT_TRUE(same_bits(a.summary.max_thickness_km, b.summary.max_thickness_km));
    EXPECT_TRUE(same_bits(a.summary.max_updraft_ms, b.summary.max_updraft_ms));
    EXPECT_TRUE(same_bits(a.summary.dangerous_hail_bottom_km, b.summary.dangerous_hail_bottom_km));
    EXPECT_TRUE(same_bits(a.summary.dangerous_hail_top_km, b.summary.dangerous_hail_top_km));
    EXPECT_TRUE(same_bits(a.summary.severe_hail_bottom_km, b.summary.severe_hail_bottom_km));
    EXPECT_TRUE(same_bits(a.summary.severe_hail_top_km, b.summary.severe_hail_top_km));
    EXPECT_EQ(a.summary.thunderstorm_forecast, b.summary.thunderstorm_forecast);
    EXPECT_TRUE(same_bits(a.freezing_level_km, b.freezing_level_km));
}

void expect_same_files(const fs::path& first, const fs::path& second) {
    const auto a = files_of(first);
    const auto b = files_of(second);
    ASSERT_EQ(a.size(), b.size()) << "the two runs leave different sets of files";
    for (const auto& [name, bytes] : a) {
        ASSERT_TRUE(b.count(name)) << name << " is left by the first run only";
        EXPECT_TRUE(bytes == b.at(name)) << name << " differs between the two runs";
    }
}

TEST(Determinism, TwoRunsOfTheExampleWriteTheSameBytes) {
    ScratchDir scratch;
    make_example_case(scratch / "first");
    make_example_case(scratch / "second");
    const RunResult first = run_case(scratch / "first");
    const RunResult second = run_case(scratch / "second");
    ASSERT_EQ(first.outcome, RunOutcome::completed) << first.message;
    for (const char* name : {"output.dat", "error.log", "fort.99"})
        ASSERT_TRUE(fs::exists(scratch / "first" / name)) << name;
    expect_same_result(first, second);
    expect_same_files(scratch / "first", scratch / "second");
}

// The case run between the two runs of the example: a deep storm, a winter
// sounding, a sounding refused as it is read, and one with more levels than
// the profile takes.
struct Between {
    const char* name;
    void (*make)(const fs::path&);
    RunOutcome outcome;
};

const Between between_cases[] = {
    {"deep storm", [](const fs::path& f) { make_case(f, "oun_19990504_00z"); }, RunOutcome::completed},
    {"winter", [](const fs::path& f) { make_case(f, "oun_20130120_12z"); }, RunOutcome::completed},
    {"pressure out of order",
     [](const fs::path& f) {
         make_case(f, "oun_19970617_00z");
         spit(f / "input.dat", "1000 20 10\n1000 15 5\n850 10 0\n");
     },
     RunOutcome::input_error},
    {"thinning off, too many levels",
     [](const fs::path& f) {
         make_case(f, "dwn_20060120_1119z");
         std::string settings = slurp(f / "in_settings.dat");
         // Entry 3 (thinning_on) is the 9th line; its value in the example is 1.
         std::size_t at = 0;
         for (int line = 1; line < 9; ++line) at = settings.find('\n', at) + 1;
         ASSERT_EQ(settings[at], '1');
         settings[at] = '0';
         spit(f / "in_settings.dat", settings);
     },
     RunOutcome::input_error},
};

TEST(Determinism, ARunBetweenTwoRunsOfTheExampleChangesNothing) {
    for (const Between& between : between_cases) {
        SCOPED_TRACE(between.name);
        ScratchDir scratch;
        make_example_case(scratch / "first");
        make_example_case(scratch / "second");
        between.make(scratch / "between");
        const RunResult first = run_case(scratch / "first");
        EXPECT_EQ(run_case(scratch / "between").outcome, between.outcome);
        const RunResult second = run_case(scratch / "second");
        expect_same_result(first, second);
        expect_same_files(scratch / "first", scratch / "second");
    }
}

}  // namespace

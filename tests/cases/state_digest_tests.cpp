// A digest of the whole model state at every step of the runs of every
// observed sounding with the example settings (tools/digest), compared with
// the value kept in tests/cases/reference/<case>/state_digest.txt.
//
// The report prints one decimal, so a change in the last bit of one value at
// one level and step rarely shows in output.dat; it always changes this
// digest. The digest folds the bit patterns of every table of the column and
// every model scalar and summary value after every step, so any change of a
// floating-point result anywhere in the state fails the test.
//
// To regenerate the digests after a deliberate change of behaviour, run this
// program with CONVCAST_WRITE_REFERENCES=1 and say why in the commit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/case_run.h"
#include "tools/digest/state_digest.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;

// With the model's own elementary functions: the same on every platform.
fs::path digest_file(const std::string& name) {
    return testing::source_dir() / "tests" / "cases" / "reference" / name / "state_digest.txt";
}

struct DigestOfRun {
    std::uint64_t digest;
    int steps_observed;
};

DigestOfRun digest_of_run(const std::string& name) {
    testing::ScratchDir dir;
    testing::make_case(dir.path(), name);
    RunDigest digest;
    RunOptions options;
    options.observer = [&](const ModelColumn& c, const ForecastSummary& s) { digest.record(c, s); };
    const RunResult result = run_case(dir.path(), options);
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    // The summary as the run left it, with the thunderstorm criterion.
    digest.finish(result.summary, result.freezing_level_km);
    return {digest.value(), digest.steps()};
}

class StateOfSounding : public ::testing::TestWithParam<std::string> {};

TEST_P(StateOfSounding, DigestEqualsTheReference) {
#if defined(CONVCAST_SYSTEM_MATH)
    GTEST_SKIP() << "built with the C library's elementary functions: the model state depends on the C library "
                    "(the output files are compared by case_tests)";
#endif
    const std::string name = GetParam();
    const DigestOfRun run = digest_of_run(name);
    EXPECT_EQ(run.steps_observed, 1800);  // the example settings' step count
    const fs::path reference = digest_file(name);
    if (std::getenv("CONVCAST_WRITE_REFERENCES") != nullptr) {
        fs::create_directories(reference.parent_path());
        testing::spit(reference, digest_text(run.digest));
        FAIL() << reference << " written, not compared: a run that writes references never passes; "
                  "unset CONVCAST_WRITE_REFERENCES to compare";
    }
    ASSERT_TRUE(fs::exists(reference)) << reference;
    EXPECT_EQ(digest_text(run.digest), testing::slurp(reference)) << name << ": the model state differs";
}

INSTANTIATE_TEST_SUITE_P(AllSoundings, StateOfSounding, ::testing::ValuesIn(testing::sounding_names()),
                         [](const auto& info) { return info.param; });

TEST(StateDigest, EveryWordChangesTheValue) {
    // The guard itself: one changed bit in one value, or two values swapped,
    // gives another digest.
    ModelColumn column(5);
    for (int k = 1; k <= 5; ++k) column.rain[k] = 1e-4 * k;
    StateDigest base;
    add_column(base, column);

    ModelColumn flipped = column;
    std::uint64_t bits;
    std::memcpy(&bits, &flipped.rain[3], sizeof bits);
    bits ^= 1;
    std::memcpy(&flipped.rain[3], &bits, sizeof bits);
    StateDigest last_bit;
    add_column(last_bit, flipped);
    EXPECT_NE(base.value(), last_bit.value());

    ModelColumn swapped = column;
    std::swap(swapped.rain[2], swapped.rain[4]);
    StateDigest order;
    add_column(order, swapped);
    EXPECT_NE(base.value(), order.value());

    ModelColumn scalar = column;
    scalar.hail_intercept = 1e-300;
    StateDigest scalars;
    add_column(scalars, scalar);
    EXPECT_NE(base.value(), scalars.value());

    ModelColumn negative_zero = column;
    negative_zero.hail[1] = -0.0;
    StateDigest zero_sign;
    add_column(zero_sign, negative_zero);
    EXPECT_NE(base.value(), zero_sign.value());

    // Signs of zeros flipped in pairs, in one table and in two.
    ModelColumn two_signs = column;
    two_signs.hail[1] = -0.0;
    two_signs.hail[2] = -0.0;
    StateDigest pair;
    add_column(pair, two_signs);
    EXPECT_NE(base.value(), pair.value());
    ModelColumn two_tables = column;
    two_tables.hail[1] = -0.0;
    two_tables.hail_melting_rate[4] = -0.0;
    StateDigest tables;
    add_column(tables, two_tables);
    EXPECT_NE(base.value(), tables.value());
}

TEST(StateDigest, TheReferenceSetIsComplete) {
    const auto names = testing::sounding_names();
    ASSERT_EQ(names.size(), 34u);
    std::vector<std::string> digests;
    for (const auto& name : names) {
        ASSERT_TRUE(fs::exists(digest_file(name))) << name;
        digests.push_back(testing::slurp(digest_file(name)));
        EXPECT_EQ(digests.back().size(), 17u) << name;
    }
    std::sort(digests.begin(), digests.end());
    EXPECT_EQ(std::adjacent_find(digests.begin(), digests.end()), digests.end()) << "two runs with one digest";
}

}  // namespace
}  // namespace convcast

// A digest of the whole model state at every step of the runs of every
// observed sounding with the example settings, compared with the value kept in
// tests/cases/reference/<case>/state_digest.txt.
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
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/case_run.h"
#include "test_support.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;

// FNV-1a over 64-bit words, with a shift that folds the high half back into
// the low one after each word. The exclusive or, the multiplication by the
// odd FNV prime and the fold are each one-to-one, so changing any one word
// changes the final value. Without the fold a difference in the top bit of a
// word (the sign of a zero) would stay in the top bit, and two of them would
// cancel.
class StateDigest {
public:
    void add(std::uint64_t word) {
        hash_ ^= word;
        hash_ *= 0x100000001b3ULL;
        hash_ ^= hash_ >> 32;
    }
    void add(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(std::int64_t v) { add(static_cast<std::uint64_t>(v)); }
    void add(const LevelTable<double>& table) {
        add(static_cast<std::int64_t>(table.size()));
        for (const double v : table.values()) add(v);
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The tables and scalars the digest covers, named one by one: tables added to
// the column later for speed (per-level constants and the like) stay out of
// it, so the digest keeps meaning the same state.
void add_column(StateDigest& d, const ModelColumn& c) {
    for (const LevelTable<double>* table : {
             &c.level_height_m, &c.level_height_km, &c.env_temperature_k, &c.env_temperature_c,
             &c.env_pressure_hpa, &c.env_humidity, &c.env_saturation_humidity, &c.env_virtual_temperature,
             &c.air_density, &c.air_density_cgs, &c.env_updraft, &c.env_cloud_water, &c.env_rain, &c.env_hail,
             &c.updraft, &c.updraft_prev, &c.temperature, &c.temperature_prev, &c.vapour, &c.vapour_prev,
             &c.cloud_water, &c.cloud_water_prev, &c.rain, &c.rain_prev, &c.hail, &c.hail_prev,
             &c.saturation_humidity, &c.virtual_temperature, &c.initial_temperature_excess, &c.advecting_velocity,
             &c.edge_inflow, &c.abs_updraft, &c.edge_updraft, &c.edge_temperature, &c.edge_vapour,
             &c.edge_cloud_water, &c.edge_rain, &c.edge_hail, &c.extra_tendency_1, &c.extra_tendency_2,
             &c.vapour_diffusivity, &c.thermal_conductivity, &c.dynamic_viscosity, &c.kinematic_viscosity,
             &c.best_number_factor, &c.rain_density, &c.rain_slope, &c.hail_slope, &c.rain_number, &c.hail_number,
             &c.rain_mean_radius, &c.hail_mean_radius, &c.hail_density, &c.rain_best_number, &c.hail_best_number,
             &c.rain_reynolds_number, &c.hail_reynolds_number, &c.rain_fall_speed, &c.hail_fall_speed,
             &c.cloud_droplet_radius, &c.cloud_droplet_fall_speed, &c.riming_loss, &c.condensation_rate,
             &c.cloud_evaporation_rate, &c.rain_evaporation_rate, &c.hail_evaporation_rate,
             &c.hail_sublimation_rate, &c.hail_deposition_rate, &c.rain_freezing_rate, &c.hail_melting_rate,
             &c.riming_rate, &c.autoconversion_rate, &c.accretion_rate, &c.liquid_water_content,
             &c.liquid_water_content_g, &c.hail_content, &c.hail_content_g})
        d.add(*table);
    d.add(static_cast<std::int64_t>(c.nz));
    for (const double v : {c.rain_intercept, c.hail_intercept, c.freezing_level_km, c.lateral_mixing, c.time_min,
                           c.surface_cooling_total, c.surface_cooling, c.cloud_water_top_km, c.hail_top_km,
                           c.cloud_top_km, c.cloud_base_km, c.cloud_thickness_km, c.liquid_content_max_gm3,
                           c.hail_content_max_gm3})
        d.add(v);
    for (const int v : {c.step_number, c.updraft_impulse_count, c.moisture_impulse_count, c.excess_removal_count})
        d.add(static_cast<std::int64_t>(v));
}

void add_summary(StateDigest& d, const ForecastSummary& s) {
    for (const double v : {s.max_top_height_km, s.max_thickness_km, s.max_updraft_ms, s.dangerous_hail_bottom_km,
                           s.dangerous_hail_top_km, s.severe_hail_bottom_km, s.severe_hail_top_km})
        d.add(v);
    d.add(static_cast<std::int64_t>(s.thunderstorm_forecast));
}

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
    StateDigest digest;
    int steps = 0;
    RunOptions options;
    options.observer = [&](const ModelColumn& c, const ForecastSummary& s) {
        add_column(digest, c);
        add_summary(digest, s);
        ++steps;
    };
    const RunResult result = run_case(dir.path(), options);
    EXPECT_EQ(result.outcome, RunOutcome::completed) << result.message;
    // The summary as the run left it, with the thunderstorm criterion.
    add_summary(digest, result.summary);
    digest.add(result.freezing_level_km);
    return {digest.value(), steps};
}

std::string digest_text(std::uint64_t digest) {
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64 "\n", digest);
    return text;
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

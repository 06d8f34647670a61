/*
 * Checks the path from a raw sounding to the model's environment: conditioned levels become a
 * profile, the profile gives a trace of binary records, and a lookup interpolates in it by height.
 * The helpers below turn a short list of levels into a conditioned sounding and build a profile
 * from it, and most tests start from them. The profile tests cover the splitting of layers, the
 * extra level at the model top and the limit on sounding levels. The last test runs the whole
 * program and reads its trace file back.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/error_log.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "environment/environment_profile.h"
#include "environment/hydrostatic_layer.h"
#include "sounding/conditioning.h"
#include "test_support.h"

namespace convcast {
namespace {

// The tables are indexed from 1, so k is raised before the first store and ends at the number of
// levels.
ConditionedSounding conditioned(std::initializer_list<SoundingLevel> levels) {
    SoundingTables t(static_cast<int>(levels.size()));
    int k = 0;
    for (const SoundingLevel& l : levels) {
        ++k;
        t.pressure_hpa[k] = l.pressure_hpa;
        t.temperature_c[k] = l.temperature_c;
        t.dew_point_c[k] = l.dew_point_c;
    }
    return derive_humidity_and_heights(t);
}

// The log is local and dropped on return, so this helper suits only builds whose messages don't
// matter; the test of the level limit calls the builder directly to read them.
BuiltProfile build(const ConditionedSounding& c, int nz, double dz) {
    ErrorLog log;
    return build_environment_profile(c.level_count, c.height_m.values(), c.temperature_c.values(),
                                     c.dew_point_c.values(), c.surface_pressure_hpa, nz, dz, log);
}

TEST(EnvironmentProfile, WorkedExample) {
    const ConditionedSounding c = conditioned({{1000, 20, 15}, {900, 14, 10}, {800, 14, 5}});
    const BuiltProfile b = build(c, 11, 200);  // model top at 2000 m, above the sounding
    const EnvironmentProfile& e = b.profile;
    ASSERT_EQ(e.level_count, 4);  // both layers pass the check at once, plus the model top
    // The trace holds one record per level built from the sounding, so the appended model-top
    // level is not in it.
    ASSERT_EQ(b.trace.size(), 3u);
    const double pressures[] = {1000, 900, 800}, q[] = {0.0107, 0.00852, 0.00681}, td[] = {15, 10, 5},
                 rh[] = {72.9, 76.8, 54.6};
    for (int k = 1; k <= 3; ++k) {
        // Heights pass through single precision in the builder, so the exact comparison needs the
        // same cast.
        EXPECT_EQ(e.height_m[k], static_cast<float>(c.height_m[k]));
        EXPECT_NEAR(e.pressure_hpa[k], pressures[k - 1], 0.02);
        EXPECT_NEAR(e.specific_humidity[k], q[k - 1], 0.00005);
        // The profile's dew point comes out slightly above the one given, by less than 0.01 °C, so
        // it is bounded on both sides and not compared for equality.
        EXPECT_GT(e.dew_point_c[k], td[k - 1]);
        EXPECT_LT(e.dew_point_c[k], td[k - 1] + 0.01);
        EXPECT_NEAR(e.relative_humidity_pct[k], rh[k - 1], 0.1);
        // The conversion to kelvin is done in float with 273.15f; a sum in double would differ in
        // the last digits and fail the exact comparison.
        EXPECT_EQ(e.temperature_k[k], static_cast<float>(static_cast<float>(c.temperature_c[k]) + 273.15f));
    }
    // The model-top level: same pressure and humidity, 0.001 warmer.
    EXPECT_EQ(e.height_m[4], 2000);
    // The pressure is copied, not lowered for the greater height, so the stored value at the model
    // top is no hydrostatic pressure.
    EXPECT_EQ(e.pressure_hpa[4], e.pressure_hpa[3]);
    EXPECT_EQ(e.specific_humidity[4], e.specific_humidity[3]);
    EXPECT_EQ(e.relative_humidity_pct[4], e.relative_humidity_pct[3]);
    EXPECT_EQ(e.temperature_k[4], e.temperature_k[3] + 0.001);
    EXPECT_EQ(e.dew_point_c[4], e.dew_point_c[3] + 0.001);
    // No top level when the sounding reaches above the model top.
    EXPECT_EQ(build(c, 5, 200).profile.level_count, 3);
}

// Equality counts as not reaching above the model top, so the profile may end in two levels of the
// same height.
TEST(EnvironmentProfile, TopLevelOfTheSameHeightIsStillAppended) {
    ConditionedSounding c = conditioned({{1000, 20, 15}, {900, 14, 10}});
    c.height_m[2] = 1000;  // the model top exactly: (6 - 1) x 200
    const EnvironmentProfile e = build(c, 6, 200).profile;
    ASSERT_EQ(e.level_count, 3);
    EXPECT_EQ(e.height_m[3], e.height_m[2]);
    EXPECT_EQ(e.temperature_k[3], e.temperature_k[2] + 0.001);
}

TEST(EnvironmentProfile, FailedChecksHalveTheRemainderOfTheLayer) {
    // A moist surface under very dry air: the dew point falls by 45 °C in one layer.
    const ConditionedSounding c = conditioned({{1000, 25, 22}, {700, 8, -23}});
    // The model top of (2 - 1) * 100 = 100 m lies below the sounding's top, so no level is
    // appended. The last level is then the sounding's own, and the trace is as long as the
    // profile.
    const BuiltProfile b = build(c, 2, 100);
    const EnvironmentProfile& e = b.profile;
    ASSERT_GT(e.level_count, 2);
    const float top = static_cast<float>(c.height_m[2]);
    // Each level lies a power-of-two fraction of the remaining layer above the one below it.
    bool halved_three_times = false;
    for (int k = 2; k <= e.level_count; ++k) {
        const float below = static_cast<float>(e.height_m[k - 1]);
        float z_t = top;
        int halvings = 0;
        // Replays the halving in float: starting from the layer top, the candidate moves to the
        // midpoint between it and the level below until it is no higher than the stored level.
        // From 0 to 2400 m it would pass 1200, 600 and 300, so three halvings leave an eighth of
        // the layer. The cap of 30 ends the loop if the heights are not increasing.
        while (static_cast<float>(e.height_m[k]) < z_t && halvings < 30) {
            z_t = 0.5f * (below + z_t);
            ++halvings;
        }
        EXPECT_EQ(static_cast<float>(e.height_m[k]), z_t) << "level " << k;
        // Requires the first sub-layer to take exactly three halvings, so that repeated failures
        // of the check are really exercised.
        if (k == 2 && halvings == 3) halved_three_times = true;
    }
    EXPECT_EQ(e.height_m[e.level_count], top);
    EXPECT_EQ(b.trace.size(), static_cast<std::size_t>(e.level_count));
    EXPECT_TRUE(halved_three_times) << "first sub-layer " << e.height_m[2] << " of " << top;
}

// One level over the limit of 40 must throw RunStop and leave the explanation in the log.
TEST(EnvironmentProfile, MoreThanFortyLevelsStopBeforeAnyLevelIsBuilt) {
    ErrorLog log;
    std::vector<double> z(41), t(41, 10.0), td(41, 0.0);
    for (int i = 0; i < 41; ++i) z[static_cast<std::size_t>(i)] = 100.0 * i;
    EXPECT_THROW((void)build_environment_profile(41, z, t, td, 1000, 81, 200, log), RunStop);
    // The log holds Windows-1251 bytes with CR LF line ends, so it is converted before it is
    // compared with the UTF-8 literal.
    EXPECT_EQ(cp1251_to_utf8(log.bytes()),
              " \r\nОШИБКА. После прореживания осталось слишком много уровней зондирования.\r\n"
              "Уровней:  41 допустимо не более 40; увеличьте минимальный шаг прореживания по давлению.\r\n");
}

// Each record takes 20 bytes: a 4-byte length, three 4-byte floats and the length again. The
// length counts only the data, 3 * 4 = 12.
TEST(EnvironmentProfile, TraceFileHoldsFortranRecords) {
    const ConditionedSounding c = conditioned({{1000, 20, 15}, {900, 14, 10}});
    const BuiltProfile b = build(c, 11, 200);
    const std::string bytes = profile_trace_bytes(b.trace);
    ASSERT_EQ(bytes.size(), 2u * 20u);
    for (std::size_t r = 0; r < 2; ++r) {
        std::uint32_t head, tail;
        float values[3];
        // The bytes are copied out with memcpy because a char buffer gives no guarantee of
        // alignment for wider types.
        std::memcpy(&head, bytes.data() + 20 * r, 4);
        std::memcpy(values, bytes.data() + 20 * r + 4, 12);
        std::memcpy(&tail, bytes.data() + 20 * r + 16, 4);
        EXPECT_EQ(head, 12u);
        EXPECT_EQ(tail, 12u);
        const int level = static_cast<int>(r) + 1;
        EXPECT_EQ(values[0], static_cast<float>(b.profile.height_m[level]));
        EXPECT_EQ(values[1], static_cast<float>(b.profile.temperature_k[level]));
        EXPECT_EQ(values[2], static_cast<float>(b.profile.specific_humidity[level]));
    }
}

// The lookup keeps a reference to its profile: it takes a named one and
// refuses a temporary, which would be gone after the declaration.
static_assert(std::is_constructible_v<EnvironmentLookup, const EnvironmentProfile&, double>);
static_assert(std::is_constructible_v<EnvironmentLookup, EnvironmentProfile&, double>);
static_assert(!std::is_constructible_v<EnvironmentLookup, EnvironmentProfile&&, double>);
// A const temporary would bind to a const reference, so refusing only non-const temporaries would
// not be enough.
static_assert(!std::is_constructible_v<EnvironmentLookup, const EnvironmentProfile&&, double>);
static_assert(!std::is_constructible_v<EnvironmentLookup, EnvironmentProfile, double>);
// The profile of a build result that is not kept, build(...).profile:
static_assert(!std::is_constructible_v<EnvironmentLookup, decltype((std::declval<BuiltProfile>().profile)), double>);

TEST(EnvironmentLookup, AnswersInsideTheProfileAndRefusesOutside) {
    const ConditionedSounding c = conditioned({{1000, 20, 15}, {900, 14, 10}, {800, 14, 5}});
    const EnvironmentProfile e = build(c, 11, 200).profile;
    const EnvironmentLookup lookup(e, c.surface_pressure_hpa);
    EXPECT_EQ(lookup.environment_temperature_at(0), e.temperature_k[1]);
    EXPECT_EQ(lookup.environment_humidity_at(0), e.specific_humidity[1]);
    // At the ground the lookup returns the surface pressure it was given, not the first pressure
    // of the profile.
    EXPECT_EQ(lookup.environment_pressure_at(0), 1000);

    // At a level: its values, and the pressure chained layer by layer.
    const double h2 = e.height_m[2];
    EXPECT_NEAR(lookup.environment_temperature_at(h2), e.temperature_k[2], 1e-12);
    EXPECT_NEAR(lookup.environment_humidity_at(h2), e.specific_humidity[2], 1e-15);
    // The gradients divide by h2 alone because the first level is at 0 m, which makes h2 the
    // thickness of the layer.
    const double gt = (e.temperature_k[2] - e.temperature_k[1]) / h2;
    const double gq = (e.specific_humidity[2] - e.specific_humidity[1]) / h2;
    const double p2 = hydrostatic_layer_pressure(1000, e.temperature_k[1], e.specific_humidity[1], h2, gt, gq);
    // The lookup must make this same call with the same gradients, since the comparison is exact;
    // the profile's stored pressure agrees only within a tolerance.
    EXPECT_EQ(lookup.environment_pressure_at(h2), p2);
    EXPECT_NEAR(p2, e.pressure_hpa[2], 0.05);

    // Above the last sounding level the top level holds the humidity and warms by 0.001 K.
    EXPECT_EQ(lookup.environment_humidity_at(2000), e.specific_humidity[3]);
    EXPECT_NEAR(lookup.environment_temperature_at(2000), e.temperature_k[3] + 0.001, 1e-12);
    // The profile repeats the pressure of level 3 at its top, but the lookup integrates on through
    // that last layer and so gives a lower value.
    EXPECT_LT(lookup.environment_pressure_at(2000), e.pressure_hpa[3]);

    EXPECT_THROW((void)lookup.environment_temperature_at(-1), std::out_of_range);
    // The upper bound is inclusive: 2000 m was answered above, and half a metre more is refused.
    EXPECT_THROW((void)lookup.environment_pressure_at(2000.5), std::out_of_range);
    EXPECT_EQ(testing::thrown_message<std::out_of_range>([&] { (void)lookup.environment_humidity_at(2000.5); }),
              "environment asked at 2000.5 m, outside the profile");
}

TEST(EnvironmentProfile, ExampleCaseTraceMatchesItsProfile) {
    // The example case through the whole chain: fort.99 read back as records.
    testing::ScratchDir dir;
    testing::make_case(dir.path(), "oun_19970617_00z");
    // The program runs in the scratch directory because fort.99 is looked for there. The paths are
    // quoted for the shell, and && makes a failed cd give a non-zero status too.
    const std::string run = "cd '" + dir.path().string() + "' && '" + testing::convcast_binary().string() + "' >/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::string bytes = testing::slurp(dir / "fort.99");
    ASSERT_EQ(bytes.size() % 20, 0u);
    // Starting below zero lets a first level at 0 m pass the strict comparison.
    float previous = -1;
    for (std::size_t at = 0; at < bytes.size(); at += 20) {
        std::uint32_t head, tail;
        float v[3];
        std::memcpy(&head, bytes.data() + at, 4);
        std::memcpy(v, bytes.data() + at + 4, 12);
        std::memcpy(&tail, bytes.data() + at + 16, 4);
        EXPECT_EQ(head, 12u);
        EXPECT_EQ(tail, 12u);
        EXPECT_GT(v[0], previous);  // heights increase
        // The bounds are broad ranges for kelvin and for humidity as a fraction; they would catch
        // values in °C or g/kg, or columns in the wrong order.
        EXPECT_GT(v[1], 180.0f);
        EXPECT_LT(v[1], 320.0f);
        EXPECT_GE(v[2], 0.0f);
        EXPECT_LT(v[2], 0.03f);
        previous = v[0];
    }
    // An empty file would pass the size check and skip the loop, so a minimum of 20 records is
    // required as well.
    EXPECT_GE(bytes.size() / 20, 20u);
}

}  // namespace
}  // namespace convcast

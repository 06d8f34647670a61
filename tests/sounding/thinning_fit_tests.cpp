// The thinning step that fits a dense sounding to the profile, and the
// levels beside the standard levels that no step thins; on made-up soundings
// whose thinning is worked out by hand here.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sounding/thinning_fit.h"
#include "sounding_fixture.h"

namespace convcast {
namespace {

// Levels `step` hPa apart from `bottom` to `top`, both included.
std::vector<SoundingLevel> levels_apart(double bottom, double top, double step) {
    std::vector<SoundingLevel> levels;
    for (double p = bottom; p >= top - 1e-9; p -= step) levels.push_back({p, 20 - (bottom - p) / 10, 10 - (bottom - p) / 10});
    return levels;
}

Settings thinning(int on, double step) {
    Settings s;
    s.thinning_on = on;
    s.thinning_min_dp_hpa = step;
    return s;
}

// 60 levels 5 hPa apart, 995 to 700 hPa, the standard levels 925, 850 and
// 700 among them. A step of at most 5 hPa drops none (no neighbour is closer
// than 5). Above 5 the first pass keeps the first level and the standard
// levels; the second takes back every level 10 hPa on from the last one
// taken, when it is more than the step from every kept level: 985 ... 935
// (6), 915 ... 865 (6), 840 ... 710 (14), 30 in all, up to a step of 10,
// and a step of 25 keeps 995 965 925 895 850 820 790 760 730 700, 10.
TEST(ThinningFit, SmallestStepOfTheGridThatKeepsAtMostTheLimit) {
    const Sounding sounding = testing::sounding_of(levels_apart(995, 700, 5));
    ASSERT_EQ(sounding.level_count, 60);
    const struct {
        const char* what;
        Settings settings;
        int limit;
        int kept;
        std::optional<double> step;
        int kept_with_step;
    } cases[] = {
        {"a step of 4 keeps all 60; 4.5 and 5 too; 5.5 keeps 30", thinning(1, 4), 40, 60, 5.5, 30},
        {"a step of 4.2 goes on at the grid's 4.5", thinning(1, 4.2), 40, 60, 5.5, 30},
        {"the settings fit as they are", thinning(1, 25), 40, 10, std::nullopt, 0},
        {"thinning off: on with its own step", thinning(0, 25), 40, 60, 25, 10},
        {"thinning off without a step: from 0.5 up", thinning(0, 0), 40, 60, 5.5, 30},
        {"a limit of 10: up to 24.5 the steps keep 12 or more, 25 keeps 10", thinning(1, 5), 10, 60, 25, 10},
        {"a limit of 3 no step reaches: first, last and standard levels stay", thinning(1, 25), 3, 10, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ThinningFit fit = fit_thinning_step(sounding, c.settings, c.limit);
        EXPECT_EQ(fit.kept, c.kept);
        EXPECT_EQ(fit.kept_at_any_step, 4);  // 995, 925, 850, 700
        EXPECT_EQ(fit.step_hpa, c.step);
        EXPECT_EQ(fit.kept_with_step, c.kept_with_step);
    }
}

// A high-resolution ascent keeps every sample within 0.5 hPa of a standard
// level: nine a standard level at 0.1 hPa apart.
TEST(ThinningFit, CrowdedStandardLevelsLeaveNoStepAndAreNamed) {
    std::vector<SoundingLevel> levels = {{1000.2, 15, 10}, {1000.0, 15, 10}, {999.8, 15, 10}};
    std::vector<int> beside = {3};  // 1000.2 is the first level, 1000.0 the nearest
    for (double standard : {850.0, 700.0, 500.0, 400.0, 300.0}) {
        levels.push_back({standard + 20, 0, -5});
        for (int tenth = 4; tenth >= -4; --tenth) {
            levels.push_back({standard + tenth / 10.0, 0, -5});
            if (tenth != 0) beside.push_back(static_cast<int>(levels.size()));
        }
    }
    // Two as near as each other: the first of them is kept.
    levels.push_back({250.2, -50, -60});
    levels.push_back({249.8, -50, -60});
    beside.push_back(static_cast<int>(levels.size()));
    levels.push_back({180, -55, -65});
    levels.push_back({100.3, -55, -65});  // the last level: kept whatever its neighbours
    const Sounding sounding = testing::sounding_of(levels);
    EXPECT_EQ(levels_beside_standard_levels(sounding), beside);

    // 3 + 45 + 2 + 1 levels near standard levels, the first and the last
    // among them, kept at any step: more than 40.
    const ThinningFit fit = fit_thinning_step(sounding, thinning(1, 25), 40);
    EXPECT_EQ(fit.kept_at_any_step, 51);
    EXPECT_EQ(levels_kept_at_any_step(sounding), 51);
    EXPECT_FALSE(fit.step_hpa);
}

TEST(ThinningFit, NoLevelBesideTheStandardLevelsOfACoarseSounding) {
    const Sounding sounding = testing::sounding_of(levels_apart(1000, 100, 50));
    EXPECT_TRUE(levels_beside_standard_levels(sounding).empty());
    EXPECT_EQ(levels_kept_at_any_step(sounding), 10);  // 1000 850 700 500 400 300 250 200 150 100
}

}  // namespace
}  // namespace convcast

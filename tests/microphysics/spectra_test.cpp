// Spectra of rain and hail in the two passes of a step, and the fall speeds
// that follow from them.

#include <gtest/gtest.h>

#include <cmath>

#include "common/model_column.h"
#include "common/settings.h"
#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "tolerance.h"

namespace convcast {
namespace {

// Levels are numbered 1 to nz. Both update_spectra and update_fall_speeds stop at nz - 1, so with
// five levels the tests see four computed levels and one that must stay untouched.
constexpr int nz = 5;
constexpr double hail_density = 0.8;
// Names for the bool that update_spectra takes. The end-of-step pass also clips tiny rain and
// writes the Best numbers, while the first pass leaves both the rain and the Best numbers as they
// are.
constexpr bool first_pass = false, end_of_step = true;

// Five levels of air, thinner upward, with no water yet.
ModelColumn air_column() {
    ModelColumn c(nz);
    // The two intercepts are retyped as 0.16 and 0.0003 in expect_rain_spectrum and
    // expect_hail_spectrum, so a change here must be made there too.
    c.rain_intercept = 0.16;
    c.hail_intercept = 0.0003;
    for (int k = 1; k <= nz; ++k) {
        c.air_density_cgs[k] = 0.0011 - 0.0001 * k;
        c.kinematic_viscosity[k] = 0.14 + 0.02 * k;
        // At level 1 the density is 0.001 and the viscosity 0.16, which gives 8 / (0.001 * 3.14 *
        // 0.0256), about 99522.
        c.best_number_factor[k] =
            8.0 / (c.air_density_cgs[k] * 3.14 * (c.kinematic_viscosity[k] * c.kinematic_viscosity[k]));
        // Hail density is not set here because update_spectra fills it from the settings, and only
        // where it builds a hail spectrum.
        c.rain_density[k] = 1.0;
    }
    return c;
}

Settings hail_settings() {
    Settings s;
    s.hail_density_gcm3 = hail_density;
    return s;
}

// The comparisons are exact, so these expressions must keep the grouping and the constants of the
// tested code; an algebraically equal rewrite could differ in the last bit. The level must hold
// rain, since the slope divides by it.
void expect_rain_spectrum(const ModelColumn& c, int k, bool with_best_number) {
    const double slope = std::pow(0.16 * 3.14 / (c.air_density_cgs[k] * c.rain[k]), 0.25);
    // The exponent is one third rounded to single precision. Writing 1.0 / 3.0 instead would
    // change the radius and break the exact match.
    const double radius = std::pow(0.75 / (slope * slope * slope), 0.3333333432674408);
    EXPECT_EQ(c.rain_slope[k], slope) << k;
    EXPECT_EQ(c.rain_number[k], 0.16 / slope) << k;
    EXPECT_EQ(c.rain_mean_radius[k], radius) << k;
    if (with_best_number) {
        // The first factor of 1.0 stands where the hail version has hail_density: it is the
        // density of rain.
        EXPECT_EQ(c.rain_best_number[k],
                  std::fabs((radius * radius * radius) * 4105.014 * c.best_number_factor[k] * 1.0 * 1.0))
            << k;
    }
}

void expect_hail_spectrum(const ModelColumn& c, int k, bool with_best_number) {
    const double slope = std::pow(hail_density * 3.14 * 0.0003 / (c.air_density_cgs[k] * c.hail[k]), 0.25);
    const double radius = std::pow(0.75 / (slope * slope * slope), 0.3333333432674408);
    // The particle density is part of the hail spectrum: it equals the setting where there is a
    // spectrum and 0 where there is none.
    EXPECT_EQ(c.hail_density[k], hail_density) << k;
    EXPECT_EQ(c.hail_slope[k], slope) << k;
    EXPECT_EQ(c.hail_number[k], 0.0003 / slope) << k;
    EXPECT_EQ(c.hail_mean_radius[k], radius) << k;
    if (with_best_number) {
        EXPECT_EQ(c.hail_best_number[k],
                  std::fabs((radius * radius * radius) * 4105.014 * c.best_number_factor[k] * hail_density * 1.0))
            << k;
    }
}

// The Best number is left out because it depends on the pass: the first keeps the old value, the
// end of step sets it to 0. Callers check it themselves.
void expect_no_rain_spectrum(const ModelColumn& c, int k) {
    EXPECT_EQ(c.rain_slope[k], 0.0) << k;
    EXPECT_EQ(c.rain_number[k], 0.0) << k;
    EXPECT_EQ(c.rain_mean_radius[k], 0.0) << k;
}

void expect_no_hail_spectrum(const ModelColumn& c, int k) {
    EXPECT_EQ(c.hail_slope[k], 0.0) << k;
    EXPECT_EQ(c.hail_number[k], 0.0) << k;
    EXPECT_EQ(c.hail_mean_radius[k], 0.0) << k;
    EXPECT_EQ(c.hail_density[k], 0.0) << k;
}

// Leftovers of an earlier step that a pass must clear or keep.
void fill_stale_spectra(ModelColumn& c, int k) {
    // Any nonzero value would do. With fresh zeros a test could not tell a cleared field from one
    // that was never written.
    c.rain_slope[k] = c.rain_number[k] = c.rain_mean_radius[k] = c.rain_best_number[k] = 9;
    c.hail_slope[k] = c.hail_number[k] = c.hail_mean_radius[k] = c.hail_best_number[k] = c.hail_density[k] = 9;
}

TEST(Spectra, FollowTheFormulasAtEveryLevelBelowTheTop) {
    // The factor m scales the water contents, so the formulas are checked from 2.3e-5 (m = 1,
    // level 1) to 2.208e-3 (m = 24, level 4) for rain. All contents lie far above the 1e-10
    // threshold, so every level below the top must get both spectra.
    for (int m = 1; m <= 24; ++m) {
    for (const bool pass : {first_pass, end_of_step}) {
        SCOPED_TRACE(m);
        ModelColumn c = air_column();
        for (int k = 1; k <= nz; ++k) {
            c.rain[k] = 2.3e-5 * k * m;
            c.hail[k] = 3.7e-6 * k * m;
        }
        update_spectra(c, pass, hail_settings());
        for (int k = 1; k <= nz - 1; ++k) {
            expect_rain_spectrum(c, k, pass);
            expect_hail_spectrum(c, k, pass);
            if (!pass) {
                EXPECT_EQ(c.rain_best_number[k], 0.0) << "the first pass leaves the Best numbers";
            }
        }
        // The top level never gets a spectrum.
        expect_no_rain_spectrum(c, nz);
        // The top level was given rain and hail like the others, so these zeros come from the loop
        // bound and not from a lack of water.
        expect_no_hail_spectrum(c, nz);
        EXPECT_EQ(c.rain_best_number[nz], 0.0);
        EXPECT_EQ(c.hail_best_number[nz], 0.0);
    }
    }
}

// One level's spectra and fall speeds against values computed with mpmath
// from the expressions of spectra.cpp and formulas.h, the inputs taken as the
// doubles of their literals (independent_values.py); and the property that
// defines the spectrum: its number times the mass of its mean-mass particle,
// N (4/3) 3.14 r³ rho_p, is the content rho_a q. That holds to 3e-7 only, as
// the cube root is taken with one third in single precision.
TEST(Spectra, IndependentValuesAndTheContentTheyHold) {
    ModelColumn c(3);
    c.rain_intercept = 0.16;
    c.hail_intercept = 0.0003;
    c.air_density_cgs[2] = 0.0009;
    c.kinematic_viscosity[2] = 0.18;
    // Given as a round literal; the formula in air_column would give about 87372 for this density
    // and viscosity.
    c.best_number_factor[2] = 87370;
    c.rain_density[2] = 1.0;
    c.rain[2] = 1.2e-3;
    c.hail[2] = 2.5e-3;
    // The end-of-step pass is needed, and it must come first: update_fall_speeds reads the Best
    // numbers and mean radii, and the first pass would leave the Best numbers at 0.
    update_spectra(c, end_of_step, hail_settings());
    update_fall_speeds(c);
    const struct {
        const char* name;
        double actual, expected;
        // The allowance grows along the chain of calculation, from 4 for slope, number and radius
        // to 8 for the Best number and 32 for the Reynolds number and fall speed, as rounding
        // errors build up.
        int ulps;
    } cases[] = {
        {"rain slope", c.rain_slope[2], 26.11598850701982, 4},
        {"rain number", c.rain_number[2], 0.006126515178891006, 4},
        {"rain mean radius", c.rain_mean_radius[2], 0.03478942431126576, 4},
        {"rain Best number", c.rain_best_number[2], 15101.45194046367, 8},
        {"rain Reynolds number", c.rain_reynolds_number[2], 123.5869849958496, 32},
        {"rain fall speed", c.rain_fall_speed[2], 319.7186751384267, 32},
        {"hail slope", c.hail_slope[2], 4.277988304397102, 4},
        {"hail number", c.hail_number[2], 7.012641892724367e-05, 4},
        {"hail mean radius", c.hail_mean_radius[2], 0.21238025675044842, 4},
        {"hail Best number", c.hail_best_number[2], 2748586.3778884513, 8},
        {"hail Reynolds number", c.hail_reynolds_number[2], 2619.5406816911755, 32},
        {"hail fall speed", c.hail_fall_speed[2], 1110.078050377477, 32},
    };
    for (const auto& tc : cases) EXPECT_TRUE(within_ulps(tc.actual, tc.expected, tc.ulps)) << tc.name;

    // With r³ = 0.75 / slope³ and N = intercept / slope, the factors 4/3 and 0.75 cancel and leave
    // intercept * 3.14 * density / slope⁴, which the definition of the slope makes equal to rho_a
    // q.
    const auto mass = [](double number, double radius, double density) {
        return number * (4.0 / 3.0 * 3.14 * (radius * radius * radius) * density);
    };
    EXPECT_TRUE(within_relative(mass(c.rain_number[2], c.rain_mean_radius[2], 1.0), 0.0009 * 1.2e-3, 1e-6));
    EXPECT_TRUE(
        within_relative(mass(c.hail_number[2], c.hail_mean_radius[2], hail_density), 0.0009 * 2.5e-3, 1e-6));
}

TEST(Spectra, RainAtTheThresholdHasASpectrumInBothPasses) {
    for (const bool pass : {first_pass, end_of_step}) {
        ModelColumn c = air_column();
        // Exactly 1e-10 counts as rain in both passes and is not clipped.
        c.rain[2] = 1e-10;
        update_spectra(c, pass, hail_settings());
        EXPECT_EQ(c.rain[2], 1e-10);
        EXPECT_GT(c.rain_slope[2], 0.0);
        expect_rain_spectrum(c, 2, pass);
    }
}

TEST(Spectra, HailAtTheThresholdOnlyInTheFirstPass) {
    ModelColumn c = air_column();
    c.hail[2] = 1e-10;
    update_spectra(c, first_pass, hail_settings());
    expect_hail_spectrum(c, 2, false);

    // The spectrum of the first pass is overwritten with 9, so the zeros below show that the
    // second pass cleared the fields. At exactly 1e-10 it treats hail as absent, unlike rain.
    fill_stale_spectra(c, 2);
    update_spectra(c, end_of_step, hail_settings());
    expect_no_hail_spectrum(c, 2);
    EXPECT_EQ(c.hail_best_number[2], 0.0);
    EXPECT_EQ(c.hail[2], 1e-10) << "hail is never clipped here";
}

TEST(Spectra, OnlyTheEndOfStepPassClipsTinyRain) {
    // The largest double below 1e-10, so the test pins the threshold to the last bit.
    const double tiny = std::nextafter(1e-10, 0.0);
    ModelColumn c = air_column();
    c.rain[2] = tiny;
    c.rain[3] = -1e-9;
    c.rain[nz] = tiny;
    update_spectra(c, first_pass, hail_settings());
    // The first pass refuses a spectrum to tiny and negative rain but leaves the content itself
    // alone.
    EXPECT_EQ(c.rain[2], tiny);
    EXPECT_EQ(c.rain[3], -1e-9);
    expect_no_rain_spectrum(c, 2);
    expect_no_rain_spectrum(c, 3);

    update_spectra(c, end_of_step, hail_settings());
    EXPECT_EQ(c.rain[2], 0.0);
    EXPECT_EQ(c.rain[3], 0.0);
    EXPECT_EQ(c.rain[nz], tiny) << "level nz is not touched";
}

TEST(Spectra, FirstPassLeavesTheBestNumbersOfTheLastStep) {
    ModelColumn c = air_column();
    c.rain[2] = 1e-3;
    c.hail[2] = 1e-3;
    // Four different marks, so that a value written to the wrong level or category would show.
    // Level 3 has no water, and even there the first pass must not clear them.
    c.rain_best_number[2] = 11;
    c.hail_best_number[2] = 12;
    c.rain_best_number[3] = 13;  // no water at level 3
    c.hail_best_number[3] = 14;
    update_spectra(c, first_pass, hail_settings());
    EXPECT_EQ(c.rain_best_number[2], 11);
    EXPECT_EQ(c.hail_best_number[2], 12);
    EXPECT_EQ(c.rain_best_number[3], 13);
    EXPECT_EQ(c.hail_best_number[3], 14);
}

TEST(Spectra, NoWaterLeavesNoSpectrumAndNoFallSpeed) {
    ModelColumn c = air_column();
    fill_stale_spectra(c, 2);
    // The fall speeds are spoiled as well, because update_fall_speeds must write zeros when the
    // Best number and radius are 0 and not skip the level.
    c.rain_reynolds_number[2] = c.rain_fall_speed[2] = c.hail_reynolds_number[2] = c.hail_fall_speed[2] = 9;
    update_spectra(c, end_of_step, hail_settings());
    update_fall_speeds(c);
    expect_no_rain_spectrum(c, 2);
    expect_no_hail_spectrum(c, 2);
    EXPECT_EQ(c.rain_best_number[2], 0.0);
    EXPECT_EQ(c.hail_best_number[2], 0.0);
    EXPECT_EQ(c.rain_reynolds_number[2], 0.0);
    EXPECT_EQ(c.rain_fall_speed[2], 0.0);
    EXPECT_EQ(c.hail_reynolds_number[2], 0.0);
    EXPECT_EQ(c.hail_fall_speed[2], 0.0);
}

TEST(FallSpeeds, EachCategoryFromItsOwnTablesBelowTheTop) {
    ModelColumn c = air_column();
    for (int k = 1; k <= nz; ++k) {
        // Best numbers and radii are set directly, without update_spectra, so only the step from
        // them to the fall speeds is under test.
        c.rain_best_number[k] = 40.0 * k;  // 120 at level 3: the polynomial
        c.rain_mean_radius[k] = 0.01 * k;
        c.hail_best_number[k] = 900.0 * k;
        c.hail_mean_radius[k] = 0.1 * k;
    }
    update_fall_speeds(c);
    for (int k = 1; k <= nz - 1; ++k) {
        const auto rain = microphysics::fall_speed(40.0 * k, 0.01 * k, c.kinematic_viscosity[k]);
        const auto hail = microphysics::fall_speed(900.0 * k, 0.1 * k, c.kinematic_viscosity[k]);
        EXPECT_EQ(c.rain_reynolds_number[k], rain.reynolds_number) << k;
        EXPECT_EQ(c.rain_fall_speed[k], rain.fall_speed) << k;
        EXPECT_EQ(c.hail_reynolds_number[k], hail.reynolds_number) << k;
        EXPECT_EQ(c.hail_fall_speed[k], hail.fall_speed) << k;
        // Hail has the larger Best number and radius at each level, so an exchange of the two
        // categories would fail here.
        EXPECT_GT(c.hail_fall_speed[k], c.rain_fall_speed[k]) << k;
    }
    // Level nz was given Best numbers of 200 and 4500, yet its results stay at their initial 0.
    EXPECT_EQ(c.rain_fall_speed[nz], 0.0);
    EXPECT_EQ(c.hail_fall_speed[nz], 0.0);
    EXPECT_EQ(c.rain_reynolds_number[nz], 0.0);
    EXPECT_EQ(c.hail_reynolds_number[nz], 0.0);
}

}  // namespace
}  // namespace convcast

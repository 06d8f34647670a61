// The shared formulas: values worked out by hand and outside the program,
// checks against published measurements and fits, their presence thresholds,
// and both branches of the fall-speed fit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "microphysics/formulas.h"
#include "numerics/numerics.h"
#include "tolerance.h"

namespace convcast::microphysics {
namespace {

TEST(Formulas, HandCheckedValues) {
    // At the melting point of either formula the exponential is 1.
    EXPECT_EQ(saturation_over_water(273.15, 500, warm_branch.t0), 3.8 / 500);
    EXPECT_EQ(saturation_over_water(273.14, 500, cold_branch.t0), 3.8 / 500);
    EXPECT_EQ(saturation_over_ice(273.14, 500), 3.8 / 500);
    // The cold-branch G is 273.14 - 35.86 as the machine rounds it.
    EXPECT_EQ(cold_branch.g, 273.14 - 35.86);
    EXPECT_EQ(warm_branch.g, 237.29);
    // 0.005 x 3.14 x 0.98 x 0.031² x 500 x 1e-3 x 0.98
    EXPECT_NEAR(accretion(1e-3, 0.005, 0.03, 0.001, 0, 500, 1e-3), 7.24511354e-06, 1e-15);
    // (1e-3 - 5e-07 / 0.0007) x 0.001
    EXPECT_NEAR(autoconversion(1e-3, 0.0007), 2.857142857e-07, 1e-16);
    // Bigg at 263.16 K: 1e-4^1.75 x (e^6.6 - 1) x 0.01770182 x 0.0007^0.75
    EXPECT_NEAR(rain_freezing(1e-4, 263.16, 0.0007, 60), 5.5923434e-09, 1e-15);
}

// Which steps divide by multiplying, and that they give the quotient's bits:
// for ordinary, the largest, the smallest normal and subnormal dividends.
TEST(Formulas, PowerOfTwoStepDividesExactly) {
    const double steps[] = {1, 2, 0.5, 4, 64, 0x1p-20, 0x1p1022, 3, 1.5, 2.0000000000000004, 0, -2,
                            0x1p1023, 0x1p-1050, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    const double dividends[] = {1e-4, -3.7e-9, 0.1, 1.0 / 3, std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(), 0x1.8p-1070, 0x1p-1074, -0.0, 0.0};
    for (const double dt : steps) {
        const auto step = PowerOfTwoStep::of(dt);
        int e = 0;
        const bool power_of_two = dt > 0 && std::isfinite(dt) && std::frexp(dt, &e) == 0.5;
        // The inverse of 2^1023 is subnormal, that of 2^-1050 overflows: both keep the division.
        EXPECT_EQ(step.has_value(), power_of_two && dt != 0x1p1023 && dt != 0x1p-1050) << dt;
        if (!step) continue;
        for (const double x : dividends) {
            const double q = x / *step;
            EXPECT_EQ(std::signbit(q), std::signbit(x / dt)) << x << " / " << dt;
            EXPECT_EQ(q, x / dt) << x << " / " << dt;
        }
    }
}

// Values computed with mpmath in 256-bit arithmetic from the expressions of
// formulas.h, each constant and argument taken as the double its literal
// denotes (independent_values.py): only the rounding of the program's double
// arithmetic separates the two. A slip in an expression, a constant or an
// argument's place moves a value far beyond the ulps allowed. The allowance
// is wider where the arithmetic loses bits: q / qs - 1 = 0.083 in the hail
// growth, and the power of ten of a rounded exponent in the fall-speed fit.
TEST(Formulas, IndependentValues) {
    const struct {
        const char* name;
        double actual, expected;
        int ulps;
    } cases[] = {
        {"water saturation 293.15 K 1000 hPa", saturation_over_water(293.15, 1000, warm_branch.t0),
         0.014548022982886174, 4},
        {"water saturation 253.15 K 600 hPa, cold branch", saturation_over_water(253.15, 600, cold_branch.t0),
         0.0012930978016335683, 4},
        {"water saturation 303.15 K 850 hPa", saturation_over_water(303.15, 850, warm_branch.t0),
         0.031058238920832003, 4},
        {"ice saturation 253.15 K 600 hPa", saturation_over_ice(253.15, 600), 0.0010644998353586683, 4},
        {"ice saturation 233.15 K 400 hPa", saturation_over_ice(233.15, 400), 0.00019531403579526823, 4},
        {"condensation", saturation_adjustment(0.016, 0.0145, 293.15, warm_branch.g, 2), 0.00023192628307625268, 4},
        {"evaporation, cold branch", saturation_adjustment(0.002, 0.0025, 260, cold_branch.g, 10),
         -3.316836155720774e-05, 4},
        {"rain evaporating", diffusional_growth(0.005, 0.03, 100, 285, 0.008, 0.0095, lv_squared, 0.001, 2570, 0.25),
         -2.260799965137495e-06, 4},
        {"hail growing by deposition",
         diffusional_growth(0.001, 0.2, 1000, 255, 0.0013, 0.0012, ls_squared, 0.0007, 1980, 0.3),
         5.99640335773299e-07, 12},
        {"accretion", accretion(1e-3, 0.005, 0.03, 0.001, 0, 500, 1e-3), 7.24511354e-06, 4},
        {"autoconversion", autoconversion(1e-3, 0.0007), 2.8571428571428575e-07, 4},
        {"hail melting", hail_melting(2e-3, 900, 280, 0.001), 3.4633278655461365e-06, 4},
        {"riming", riming(1e-3, 0.1, 0.001, 0.8, 0.2, 0.001, 0, 1000, 1e-3), 9.133858080000003e-05, 4},
        {"rain freezing at 263.16 K", rain_freezing(1e-4, 263.16, 0.0007, 60), 5.5923433585471936e-09, 8},
        {"rain freezing at 255 K", rain_freezing(2e-5, 255, 0.0008, 20), 8.080070278536695e-08, 8},
        {"Reynolds number, X = 50", fall_speed(50, 0.01, 0.16).reynolds_number, 1.7123177083333334, 4},
        {"fall speed, X = 50", fall_speed(50, 0.01, 0.16).fall_speed, 13.698541666666667, 4},
        {"Reynolds number, X = 120", fall_speed(120, 0.05, 0.2).reynolds_number, 3.74516672, 4},
        {"fall speed, X = 120", fall_speed(120, 0.05, 0.2).fall_speed, 7.49033344, 4},
        {"Reynolds number, X = 1000", fall_speed(1000, 0.05, 0.2).reynolds_number, 18.744829737314426, 32},
        {"fall speed, X = 1000", fall_speed(1000, 0.05, 0.2).fall_speed, 37.48965947462885, 32},
        {"Reynolds number, X = 1e5", fall_speed(1e5, 0.2, 0.15).reynolds_number, 405.65095243246395, 32},
        {"fall speed, X = 1e5", fall_speed(1e5, 0.2, 0.15).fall_speed, 152.11910716217398, 32},
    };
    for (const auto& c : cases) EXPECT_TRUE(within_ulps(c.actual, c.expected, c.ulps)) << c.name;
}

// The saturation vapour pressure of the formulas, e = qs p / 0.622 (3.8 is
// 0.622 x 6.109 hPa), against Buck's (1981) fits to the Goff-Gratch tables,
// over water from -20 to 30 °C and over ice from -30 to -10 °C. This Tetens
// form runs 0.75 % low over supercooled water at -20 °C and 1.2 % low over
// ice at -30 °C, and within 0.05 % from 0 to 30 °C: a wrong constant misses
// by far more.
TEST(Formulas, SaturationVapourPressureAgainstPublishedValues) {
    const double p = 1000;
    const struct {
        double t_c, buck_hpa;
    } water[] = {{-20, 1.2558408951511784}, {-10, 2.8656034428469828}, {0, 6.1121},
                 {10, 12.278601695778724},  {20, 23.383399784500185},  {30, 42.45125716252289}},
      ice[] = {{-30, 0.38024655476651714}, {-20, 1.0328594448519999}, {-10, 2.5994691648780996}};
    for (const auto& w : water) {
        const double e = saturation_over_water(273.15 + w.t_c, p, warm_branch.t0) * p / 0.622;
        EXPECT_TRUE(within_relative(e, w.buck_hpa, 0.01)) << "over water at " << w.t_c << " °C";
    }
    for (const auto& i : ice) {
        const double e = saturation_over_ice(273.15 + i.t_c, p) * p / 0.622;
        EXPECT_TRUE(within_relative(e, i.buck_hpa, 0.015)) << "over ice at " << i.t_c << " °C";
        EXPECT_LT(saturation_over_ice(273.15 + i.t_c, p), saturation_over_water(273.15 + i.t_c, p, cold_branch.t0))
            << "ice saturates below water at " << i.t_c << " °C";
    }
}

// The saturation adjustment is the linearised step to saturation: condensing
// (or evaporating) d = rate x dt warms (cools) the air by d Lv/cp, and the
// air should then be saturated to second order. Lv/cp is worked out by hand,
// 2.501e6 J/kg over 1005 J/(kg K). A sign or a factor wrong in the latent
// heat term leaves a residual of the size of the departure itself.
TEST(Formulas, SaturationAdjustmentBringsTheAirToSaturation) {
    const double lv_cp = 2.501e6 / 1005;
    const struct {
        double t, p, qv;
        BranchConstants branch;
    } cases[] = {
        {293.15, 1000, 0.0155, warm_branch}, {293.15, 1000, 0.0135, warm_branch}, {280, 850, 0.0080, warm_branch},
        {255, 500, 0.0019, cold_branch},     {255, 500, 0.0014, cold_branch},
    };
    for (const auto& c : cases) {
        const double qs = saturation_over_water(c.t, c.p, c.branch.t0);
        const double d = saturation_adjustment(c.qv, qs, c.t, c.branch.g, 4) * 4;
        EXPECT_EQ(d > 0, c.qv > qs) << "condensation only from supersaturated air";
        const double residual = (c.qv - d) - saturation_over_water(c.t + d * lv_cp, c.p, c.branch.t0);
        EXPECT_LT(std::fabs(residual), 0.02 * std::fabs(c.qv - qs)) << c.t << " K, qv " << c.qv;
        EXPECT_LT(std::fabs(d), std::fabs(c.qv - qs)) << "the latent heat takes part of the departure";
    }
}

// The diffusional growth of a particle population,
//   dq/dt = (1 + 0.22 Re^1/2) (n / rho) 4 pi r (S - 1) / (L² / (K Rv T²) + 1 / (rho qs Dv)),
// with the heat-conduction term in cgs throughout: L in erg/g, K in
// erg/(cm s K), Rv = 4.615e6 erg/(g K) (independent_values.py). In the program
// L² is in J²/kg² (lv_squared, ls_squared) while K and Rv are in cgs, so the
// heat-conduction term comes out 1e8 times too small and only the vapour
// diffusion limits the rate: evaporation, deposition and sublimation run 1.5
// (-20 °C) to 3.5 (20 °C) times too fast. The model keeps its formula: its
// reports are a contract, and mending the units changes every forecast. The
// test states the rates in consistent units for a revision of the model that
// is allowed to change its results; it stays disabled until then.
TEST(Formulas, DISABLED_DiffusionalGrowthWithTheHeatConductionInCgs) {
    const struct {
        const char* name;
        double t, qs, latent_squared, rho, ka, dv, n, r, re, expected;
    } cases[] = {
        {"rain at 253.15 K", 253.15, 0.0017, lv_squared, 0.00069, 2040, 0.38, 0.003, 0.05, 200, -6.844433138204027e-07},
        {"rain at 273.15 K", 273.15, 0.00475, lv_squared, 0.00102, 2380, 0.275, 0.003, 0.05, 200,
         -1.0032668003535791e-06},
        {"rain at 293.15 K", 293.15, 0.0145, lv_squared, 0.00119, 2720, 0.25, 0.003, 0.05, 200,
         -1.6038668165246991e-06},
        {"hail at 253.15 K", 253.15, 0.0014, ls_squared, 0.00069, 2040, 0.38, 0.0005, 0.2, 2000,
         -9.700751000634285e-07},
    };
    for (const auto& c : cases) {
        const double rate =
            diffusional_growth(c.n, c.r, c.re, c.t, 0.8 * c.qs, c.qs, c.latent_squared, c.rho, c.ka, c.dv);
        EXPECT_TRUE(within_relative(rate, c.expected, 1e-3)) << c.name;
    }
}

TEST(Formulas, PresenceThresholds) {
    // Rain and hail of exactly 1e-10 are present; just below they are not.
    const double below = std::nextafter(1e-10, 0.0);
    EXPECT_GT(accretion(1e-10, 0.005, 0.03, 0.001, 0, 500, 1e-3), 0.0);
    EXPECT_EQ(accretion(below, 0.005, 0.03, 0.001, 0, 500, 1e-3), 0.0);
    EXPECT_GT(hail_melting(1e-10, 100, 280, 0.001), 0.0);
    EXPECT_EQ(hail_melting(below, 100, 280, 0.001), 0.0);
    EXPECT_GT(riming(1e-10, 0.1, 0.001, 0.8, 0.2, 0.001, 0, 1000, 1e-3), 0.0);
    EXPECT_EQ(riming(below, 0.1, 0.001, 0.8, 0.2, 0.001, 0, 1000, 1e-3), 0.0);
    // Autoconversion needs cloud water strictly above 5e-07 / rho.
    EXPECT_EQ(autoconversion(5e-07 / 0.001, 0.001), 0.0);
    EXPECT_GT(autoconversion(std::nextafter(5e-07 / 0.001, 1.0), 0.001), 0.0);
}

// Arguments that vary over realistic ranges, from a fixed sequence, so that a
// term grouped in another order than written shows in the last bits.
class Arguments {
public:
    double next(double lo, double hi) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }

private:
    unsigned long long state_ = 12345;
};

TEST(Formulas, WrittenOrderOverARangeOfArguments) {
    Arguments a;
    for (int i = 0; i < 200; ++i) {
        const double t = a.next(230, 300), p = a.next(300, 1000), qv = a.next(1e-4, 2e-2), qs = a.next(1e-4, 2e-2);
        const double g = i % 2 ? warm_branch.g : cold_branch.g, dt = a.next(1, 100);
        const double n = a.next(1e-5, 1e-2), r = a.next(1e-3, 0.5), re = a.next(0, 3000);
        const double rho = a.next(3e-4, 1.3e-3), ka = a.next(2000, 2600), dv = a.next(0.2, 0.6);
        const double l2 = i % 2 ? lv_squared : ls_squared;
        const double qc = a.next(0, 3e-3), qr = a.next(1e-10, 5e-3), rc = a.next(0, 2e-3), v = a.next(0, 1500);
        const double loss = a.next(0, 0.5), e = a.next(0.1, 1), tf = a.next(238.2, 263.1), dtf = a.next(1, 100);
        SCOPED_TRACE(i);
        EXPECT_EQ(saturation_over_water(t, p, 273.15), std::exp(17.27 * (t - 273.15) / (t - 35.86)) * 3.8 / p);
        EXPECT_EQ(saturation_over_ice(t, p), std::exp(21.87 * (t - 273.14) / (t - 8.0)) * 3.8 / p);
        EXPECT_EQ(saturation_adjustment(qv, qs, t, g, dt),
                  ((qv - qs) / (1 + qs * 2488.557213930348 * 17.27 * g / ((t - 35.86) * (t - 35.86)))) / dt);
        EXPECT_EQ(diffusional_growth(n, r, re, t, qv, qs, l2, rho, ka, dv),
                  (1 + 0.22 * std::sqrt(re)) * (n / rho) * 4 * 3.14 * r * (qv / qs - 1) /
                      (l2 / (ka * 10000.0 * 461.5 * (t * t)) + 1 / (rho * qs * dv)));
        EXPECT_EQ(accretion(qr, n, r, rc, 0, v, qc), n * 3.14 * 0.98 * ((r + rc) * (r + rc)) * std::fabs(0 - v) * qc * 0.98);
        EXPECT_EQ(hail_melting(qr, re, t, rho),
                  (1 + 0.22 * std::sqrt(re)) * 0.0647 * 7.26e-07 * (t - 273.14) * std::sqrt(rho * qr) / rho);
        EXPECT_EQ(riming(qr, loss, n, e, r, rc, 0, v, qc),
                  (1 - loss) * (n * 3.14 * e * ((r + rc) * (r + rc)) * std::fabs(0 - v) * qc));
        const double bigg =
            std::pow(qr, 1.75) * ((std::exp(0.66 * (273.16 - tf)) - 1) * 0.01770182 * std::pow(rho, 0.75));
        EXPECT_EQ(rain_freezing(qr, tf, rho, dtf), bigg >= qr / dtf ? qr / dtf : bigg);
    }
}

TEST(FallSpeed, BestNumberOf120UsesThePolynomial) {
    const double x = 120, r = 0.05, nu = 0.2;
    const FallSpeed f = fall_speed(x, r, nu);
    const double re = x / 24 - 0.00023363 * (x * x) + 2.05e-06 * (x * x * x) - 6.9105e-09 * ((x * x) * (x * x));
    EXPECT_EQ(f.reynolds_number, re);
    EXPECT_NEAR(f.reynolds_number, 3.74516672, 1e-12);
    EXPECT_EQ(f.fall_speed, nu * re / r * 0.5);
    // X⁴ is X² x X², which rounds differently from X³ x X for most X.
    for (const double x2 : {0.37, 7.9, 57.123, 99.99, 119.7}) {
        const double p = x2 / 24 - 0.00023363 * (x2 * x2) + 2.05e-06 * (x2 * x2 * x2) - 6.9105e-09 * ((x2 * x2) * (x2 * x2));
        EXPECT_EQ(fall_speed(x2, r, nu).reynolds_number, p) << x2;
    }
}

TEST(FallSpeed, AboveBestNumber120UsesTheLogarithmicFit) {
    const double r = 0.05, nu = 0.2;
    for (const double x : {std::nextafter(120.0, 200.0), 1000.0, 1.0e6}) {
        const FallSpeed f = fall_speed(x, r, nu);
        const double y = numerics::log10(x);
        const double w = (0.986 * y - 1.29536) - 0.046677 * (y * y) + 0.0011235 * (y * y * y);
        EXPECT_EQ(f.reynolds_number, numerics::pow(10.0, w)) << x;
        EXPECT_EQ(f.fall_speed, nu * f.reynolds_number / r * 0.5) << x;
    }
    EXPECT_NEAR(fall_speed(std::nextafter(120.0, 200.0), r, nu).reynolds_number, 3.6561721, 1e-6);
    EXPECT_NEAR(fall_speed(1000.0, r, nu).reynolds_number, 18.7448297, 1e-6);  // W = 1.2728815
}

// Terminal velocities of raindrops measured by Gunn and Kinzer (1949) at
// 1013 hPa and 20 °C, against the fit given the drop's Best number
// X = 32 g rho_w rho_a r³ / (3 mu²) (g = 980.665 cm/s², rho_a = 1.204e-3 g/cm³,
// mu = 1.818e-4 g/(cm s)). The fit keeps within 5 % of the measurements from
// 0.2 to 2 mm diameter; a factor or a coefficient wrong misses by more.
TEST(FallSpeed, RaindropsFallAsMeasured) {
    const double rho_a = 1.204e-3, mu = 1.818e-4, nu = mu / rho_a;
    const struct {
        double diameter_mm, measured_cms;
    } drops[] = {{0.2, 72}, {0.5, 206}, {1.0, 403}, {1.4, 517}, {1.6, 565}, {2.0, 649}};
    for (const auto& d : drops) {
        const double r = d.diameter_mm / 20;  // cm
        const double x = 32 * 980.665 * 1.0 * rho_a * (r * r * r) / (3 * mu * mu);
        EXPECT_TRUE(within_relative(fall_speed(x, r, nu).fall_speed, d.measured_cms, 0.05))
            << d.diameter_mm << " mm";
    }
}

TEST(FallSpeed, NoParticleNoFall) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x, r;
    } cases[] = {{0, 0.05}, {-3, 0.05}, {50, 0}, {50, -0.05}, {0, 0}, {nan, 0.05}, {50, nan}};
    for (const auto& c : cases) {
        const FallSpeed f = fall_speed(c.x, c.r, 0.2);
        EXPECT_EQ(f.reynolds_number, 0.0) << c.x << " " << c.r;
        EXPECT_EQ(f.fall_speed, 0.0) << c.x << " " << c.r;
    }
}

}  // namespace
}  // namespace convcast::microphysics

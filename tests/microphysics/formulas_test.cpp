// The shared formulas: a few values worked out by hand, their presence
// thresholds, and both branches of the fall-speed fit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "microphysics/formulas.h"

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
        const double y = std::log10(x);
        const double w = (0.986 * y - 1.29536) - 0.046677 * (y * y) + 0.0011235 * (y * y * y);
        EXPECT_EQ(f.reynolds_number, std::pow(10.0, w)) << x;
        EXPECT_EQ(f.fall_speed, nu * f.reynolds_number / r * 0.5) << x;
    }
    EXPECT_NEAR(fall_speed(std::nextafter(120.0, 200.0), r, nu).reynolds_number, 3.6561721, 1e-6);
    EXPECT_NEAR(fall_speed(1000.0, r, nu).reynolds_number, 18.7448297, 1e-6);  // W = 1.2728815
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

#pragma once
// The small pure formulas of the bulk microphysics, in cgs units (radii in cm,
// densities in g/cm³, fall speeds in cm/s, number concentrations per cm³).
// π is 3.14 throughout, the value the model's formulas are written with: the
// slopes, radii and rates of every level, and so the report, depend on its
// bits, and math's π would change them; every expression keeps its written
// order of operations.

#include <cmath>
#include <optional>
#include <type_traits>

#include "numerics/numerics.h"

namespace convcast::microphysics {

// Latent heats over the specific heat of air at constant pressure, K per unit mixing ratio.
inline constexpr double lv_over_cp = 2488.557213930348;
inline constexpr double ls_over_cp = 2832.8358208955224;
inline constexpr double lf_over_cp = 333.23383084577114;
// Squares of the latent heats of vaporisation and sublimation, J²/kg².
inline constexpr double lv_squared = 6255001000000.0;
inline constexpr double ls_squared = 8105409000000.0;
inline constexpr double q_min = 1e-10;  // presence threshold of rain and hail
// The single-precision value of one third, used in every cube root of the scheme.
inline constexpr double one_third = 0.3333333432674408;

// Constants of the two branches: the melting point of the saturation formula
// and the matching G = T0 - 35.86 of the saturation adjustment.
struct BranchConstants {
    double t0;
    double g;
};
inline constexpr BranchConstants warm_branch{273.15, 237.29};
inline constexpr BranchConstants cold_branch{273.14, 237.27999999999997};

// Saturation mixing ratio over water (Tetens form).
// saturation_humidity_of() in common/thermo.h is the same formula in the
// other order, 3.8 / p * exp(...), for the initial state: the two orders
// round differently, and each is a bit-exact part of the output, so they
// stay apart.
// In two pieces, the exponent and the mixing ratio from its exponential, for
// the passes that take the exponentials of many levels at once.
// The formulas of this pair and of the saturation adjustment are templates
// of the value: a double, or four levels at once (common/level_lanes.h),
// the same operations in the same order either way; always inlined, so that
// no vector of four crosses a call (see level_lanes.h).
template <typename T, typename T0>
[[nodiscard, gnu::always_inline]] inline T water_saturation_exponent(T t, T0 t0) {
    return 17.27 * (t - t0) / (t - 35.86);
}
template <typename T>
[[nodiscard, gnu::always_inline]] inline T saturation_of_exponential(T e, std::type_identity_t<T> p_hpa) {
    return e * 3.8 / p_hpa;
}
[[nodiscard]] inline double saturation_over_water(double t, double p_hpa, double t0) {
    return saturation_of_exponential(numerics::exp(water_saturation_exponent(t, t0)), p_hpa);
}

// Saturation mixing ratio over ice, likewise in two pieces.
template <typename T>
[[nodiscard, gnu::always_inline]] inline T ice_saturation_exponent(T t) {
    return 21.87 * (t - 273.14) / (t - 8.0);
}
[[nodiscard]] inline double saturation_over_ice(double t, double p_hpa) {
    return saturation_of_exponential(numerics::exp(ice_saturation_exponent(t)), p_hpa);
}

// A time step that is a power of two, by which x / dt is x * (1 / dt) for
// every x: both are the correctly rounded value of the same x 2^-k (also
// where it is subnormal), so the division can be a multiplication.
struct PowerOfTwoStep {
    double inverse;
    // dt as such a step, where it is one whose inverse is a normal number.
    [[nodiscard]] static std::optional<PowerOfTwoStep> of(double dt) {
        int e = 0;
        if (!(dt > 0) || !std::isfinite(dt) || std::frexp(dt, &e) != 0.5 || !std::isnormal(1 / dt)) return std::nullopt;
        return PowerOfTwoStep{1 / dt};
    }
};
template <typename T>
[[nodiscard, gnu::always_inline]] inline T operator/(T x, PowerOfTwoStep dt) {
    return x * dt.inverse;
}

// Saturation adjustment of the vapour qv against qs = qsw(t): the rate that
// brings the air to saturation in one step, allowing for the latent heat.
// Positive: condensation; negative: its negative is an evaporation rate.
// dt a double, or a PowerOfTwoStep.
template <typename T, typename Step = double>
[[nodiscard, gnu::always_inline]] inline T saturation_adjustment(T qv, std::type_identity_t<T> qs,
                                                                 std::type_identity_t<T> t, double g, Step dt) {
    const T d = t - 35.86;
    return ((qv - qs) / (1 + qs * lv_over_cp * 17.27 * g / (d * d))) / dt;
}

// Diffusional growth of a precipitation category (number n, radius r,
// Reynolds number re) with ventilation, against the saturation value qs:
// positive for growth, its negative an evaporation or sublimation rate.
[[nodiscard]] inline double diffusional_growth(double n, double r, double re, double t, double q, double qs,
                                               double latent_squared, double rho, double ka, double dv) {
    return (1 + 0.22 * std::sqrt(re)) * (n / rho) * 4 * 3.14 * r * (q / qs - 1) /
           (latent_squared / (ka * 10000.0 * 461.5 * (t * t)) + 1 / (rho * qs * dv));
}

// Accretion of cloud water by rain (the collection efficiency 0.98 enters twice).
[[nodiscard]] inline double accretion(double qr, double nr, double rr, double rc, double vc, double vr, double qc) {
    if (qr - q_min >= 0) return nr * 3.14 * 0.98 * ((rr + rc) * (rr + rc)) * std::fabs(vc - vr) * qc * 0.98;
    return 0;
}

// Kessler autoconversion above a cloud water content of 0.5 g/m³ (5e-07 g/cm³).
[[nodiscard]] inline double autoconversion(double qc, double rho) {
    if (qc - 5e-07 / rho > 0) return (qc - 5e-07 / rho) * 0.001;
    return 0;
}

// Melting of hail with ventilation.
[[nodiscard]] inline double hail_melting(double qh, double reh, double t, double rho) {
    if (qh - q_min >= 0)
        return (1 + 0.22 * std::sqrt(reh)) * 0.0647 * 7.26e-07 * (t - 273.14) * std::sqrt(rho * qh) / rho;
    return 0;
}

// Riming: collection of cloud droplets by hail, less the fraction lost.
[[nodiscard]] inline double riming(double qh, double loss, double nh, double efficiency, double rh, double rc,
                                   double vc, double vh, double qc) {
    if (qh - q_min >= 0)
        return (1 - loss) * (nh * 3.14 * efficiency * ((rh + rc) * (rh + rc)) * std::fabs(vc - vh) * qc);
    return 0;
}

// Freezing of rain (Bigg type), capped at what the rain holds; `rho_power()`
// gives rho^0.75, asked for only where the Bigg formula applies.
// Where the Bigg formula applies (rain present, 238.16 K < t <= 263.16 K).
[[nodiscard]] inline bool bigg_freezing_applies(double qr, double t) {
    return qr - q_min > 0 && !(t <= 238.16) && !(t > 263.16);
}
// Its exponent, and the capped rate from qr^1.75, the exponential and rho^0.75.
[[nodiscard]] inline double bigg_freezing_exponent(double t) { return 0.66 * (273.16 - t); }
[[nodiscard]] inline double bigg_freezing_of(double qr_power, double exponential, double rho_power, double qr,
                                             double dt) {
    const double f = qr_power * ((exponential - 1) * 0.01770182 * rho_power);
    return f >= qr / dt ? qr / dt : f;
}
template <typename RhoPower>
[[nodiscard]] inline double rain_freezing_of(double qr, double t, double dt, RhoPower&& rho_power) {
    if (!(qr - q_min > 0)) return 0;
    if (t <= 238.16) return qr / dt;
    if (t > 263.16) return 0;
    return bigg_freezing_of(numerics::pow(qr, 1.75), numerics::exp(bigg_freezing_exponent(t)), rho_power(), qr, dt);
}

[[nodiscard]] inline double rain_freezing(double qr, double t, double rho, double dt) {
    return rain_freezing_of(qr, t, dt, [rho] { return numerics::pow(rho, 0.75); });
}

// Reynolds number and terminal fall speed (cm/s) of a particle of radius r
// from its Best number x and the kinematic viscosity nu (Beard-type fits).
// Up to x = 120 the Reynolds number is a polynomial of x, above it 10 to a
// polynomial of log10(x); the pieces apart for the passes that take the
// logarithms and powers of many levels at once.
struct FallSpeed {
    double reynolds_number;
    double fall_speed;
};
inline constexpr double small_best_number_limit = 120;
[[nodiscard]] inline double reynolds_of_small_best_number(double x) {
    const double x2 = x * x;
    return x / 24 - 0.00023363 * x2 + 2.05e-06 * (x * x * x) - 6.9105e-09 * (x2 * x2);
}
// log10 of the Reynolds number from y = log10(x), x above the limit.
[[nodiscard]] inline double log_reynolds_of_log_best_number(double y) {
    return (0.986 * y - 1.29536) - 0.046677 * (y * y) + 0.0011235 * (y * y * y);
}
[[nodiscard]] inline double fall_speed_of_reynolds(double re, double r, double nu) { return nu * re / r * 0.5; }
[[nodiscard]] inline FallSpeed fall_speed(double x, double r, double nu) {
    if (!(r > 0 && x > 0)) return {0, 0};
    double re;
    if (x <= small_best_number_limit) {
        re = reynolds_of_small_best_number(x);
    } else {
        re = numerics::pow(10.0, log_reynolds_of_log_best_number(numerics::log10(x)));
    }
    return {re, fall_speed_of_reynolds(re, r, nu)};
}

}  // namespace convcast::microphysics

#pragma once
// pow in double precision: exp(y log x) with log x in double-double (the
// fast phase of log, relative error below 2^-68), y log x as a double-double
// and its exp by the fast phase of exp; when the error bound leaves the
// rounding in doubt, the same in the accurate phases (about 2^-100).
// Special values as in Annex F of the C standard: pow(x, ±0) = 1 and
// pow(1, y) = 1 for any x and y, NaN included; a negative x with an integer
// y gives the sign of y's parity (pow(-8, 3) = -512), with any other y NaN.

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/exp_log.h"

namespace convcast::numerics::detail {

// exp(y log x) for x given as log_argument's bits, times sign (±1).
[[nodiscard]] inline double pow_accurate(std::uint64_t ix, double y, double sign) {
    const DD z = dd_mul(log_accurate(ix), y);
    if (z.hi > 710.0) return sign * (0x1p1023 * 0x1p1023);
    if (z.hi < -746.0) return sign * (0x1p-1022 * 0x1p-1022);
    const Scaled g = exp_accurate(z.hi, z.lo);
    return sign * scale_round(g.hi, g.lo, g.m);
}

[[nodiscard, gnu::noinline]] inline double pow_positive(std::uint64_t ix, double y, double sign) {
    const DD l = log_fast(ix);
    const DD zy = two_prod(y, l.hi);
    const DD z = fast_two_sum(zy.hi, zy.lo + y * l.lo);
    if (!(std::fabs(z.hi) <= 708.0)) [[unlikely]]
        return pow_accurate(ix, y, sign);
    const Scaled f = exp_fast(z.hi, z.lo);
    // The error of log x, times y, adds to that of exp.
    const double bound = f.hi * (pow_bound + std::fabs(z.hi) * pow_bound_slope);
    double r;
    if (sure_rounding(f.hi, f.lo, bound, r)) [[likely]]
        return sign * (r * power_of_two(f.m));
    return pow_accurate(ix, y, sign);
}

// The exponent 1/3 rounded to single precision, 1/3 + 2^-25/3, as the model
// writes its cube roots.
inline constexpr double one_third_single = 0x1.555556p-2;
inline constexpr double one_third_excess = 0x1p-25 / 3.0;  // one_third_single - 1/3, rounded

// x^one_third_single = cbrt(x) x^(2^-25/3) for a positive normal x (ix its
// bits, at least 2^-960), in plain double arithmetic. r0, a seed of cbrt(x)
// from a table and a cubic cut to 26 bits, so that r0^2 is exact and r0^3 =
// p3 + e3 from one split; h = (x - r0^3)/r0^3 (x - p3 exact), cbrt(x) = r0
// (1 + g) with g = (1 + h)^(1/3) - 1 to h^3 (|h| < 2^-24). The excess power is exp(t) with
// t = log(x) 2^-25/3, |t| < 2^-17, so log(x) needs only a plain double. The
// errors, relative to the result: below 2^-69 each for the roundings of t,
// g + s and r0 w and the truncations of log1p(u) and of exp(t), below 2^-75
// for g; third_quick_bound is twice their sum.
[[nodiscard]] inline DD third_power_quick(std::uint64_t ix, double x) {
    const int e = static_cast<int>(ix >> 52) - 1023;
    const int q = (e + 3069) / 3 - 1023;  // floor(e / 3)
    const int s = e - 3 * q;
    const int i = static_cast<int>((ix >> 45) & 127);
    const double m = from_bits((ix & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const double u = m * tb::root_c[2 * i] - 1.0;  // |u| < 2^-8
    const double seed = tb::cbrt_c[3 * i + s] * (1.0 + u * (0x1.5555555555555p-2 + u * (-0x1.c71c71c71c71cp-4 +
                                                                                        u * 0x1.f9add3c0ca458p-5))) *
                        power_of_two(q);
    const double r0 = from_bits(to_bits(seed) & ~((1ULL << 27) - 1));  // 26 bits
    const double a = r0 * r0;                                              // exact
    const double ah = from_bits(to_bits(a) & ~((1ULL << 27) - 1));
    const double al = a - ah;
    const double p3 = a * r0;
    const double e3 = (ah * r0 - p3) + al * r0;  // r0^3 - p3
    const double h = ((x - p3) - e3) / p3;
    const double g = h * (0x1.5555555555555p-2 + h * (-0x1.c71c71c71c71cp-4 + h * 0x1.f9add3c0ca458p-5));
    const double l1p = u * (1.0 + u * (-0.5 + u * (0x1.5555555555555p-2 + u * (-0.25 + u * 0.2))));
    const double lx = e * tb::ln2_1 + ((e * tb::ln2_2 + tb::root_c[2 * i + 1]) + l1p);
    const double t = lx * one_third_excess;
    const double sx = t + (t * t) * (0.5 + t * 0x1.5555555555555p-3);  // exp(t) - 1
    const double w = (g + sx) + g * sx;
    return {r0, r0 * w};
}

[[nodiscard]] inline bool third_power(std::uint64_t ix, double x, double& out) {
    // Below 2^-960 the low parts of r0^3 would lose bits as subnormals.
    if (ix < 0x03f0000000000000ULL) return false;
    const DD v = third_power_quick(ix, x);
    return sure_rounding(v.hi, v.lo, v.hi * third_quick_bound, out);
}

// x^(1/4) for a positive normal x: r0 = sqrt(sqrt(x)) is within 1 ulp;
// x - r0^4 from exact products (x - the leading part is exact) corrects it to
// about 2^-102, (1 + d/x)^(1/4) = 1 + d/(4x) - ..., and the rounding of
// r0 + correction is taken when the bound leaves no doubt.
[[nodiscard]] inline bool quarter_root(double x, double& out) {
    const double r0 = std::sqrt(std::sqrt(x));
    const DD a = two_prod(r0, r0);
    const DD c = two_prod(a.hi, a.hi);
    const double d = (x - c.hi) - (c.lo + 2.0 * a.hi * a.lo);
    const double correction = r0 * d / (4.0 * x);
    return sure_rounding(r0, correction, r0 * 0x1p-98, out);
}

// 10^y: y ln10 with ln10 in two parts instead of the logarithm.
[[nodiscard]] inline DD y_ln10(double y) {
    const DD zy = two_prod(y, tb::ln10_hi);
    return fast_two_sum(zy.hi, zy.lo + y * tb::ln10_lo);
}

[[nodiscard]] inline bool power_of_ten(double y, double& out) {
    const DD z = y_ln10(y);
    if (!(std::fabs(z.hi) <= 708.0)) return false;
    const Scaled q = exp_quick(z.hi, z.lo);
    if (sure_rounding(q.hi, q.lo, q.hi * exp_quick_bound, out)) [[likely]] {
        out *= power_of_two(q.m);
        return true;
    }
    const Scaled f = exp_fast(z.hi, z.lo);
    if (!sure_rounding(f.hi, f.lo, f.hi * exp_bound, out)) return false;
    out *= power_of_two(f.m);
    return true;
}

// 0 if y is not an integer, 1 if it is odd, 2 if it is even (y finite).
[[nodiscard]] inline int integer_kind(double y) {
    const std::uint64_t iy = to_bits(y);
    const int e = static_cast<int>((iy >> 52) & 0x7ff);
    if (y == 0) return 2;
    if (e < 0x3ff) return 0;
    if (e > 0x3ff + 52) return 2;
    const int shift = 0x3ff + 52 - e;
    if (iy & ((1ULL << shift) - 1)) return 0;
    return ((iy >> shift) & 1) ? 1 : 2;
}

[[nodiscard]] inline double pow_special(double x, double y) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (y == 0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const double ax = std::fabs(x);
    if (std::fabs(y) == inf) {
        if (ax == 1.0) return 1.0;  // pow(-1, ±inf)
        return (ax < 1.0) == (y < 0) ? inf : 0.0;
    }
    const int kind = integer_kind(y);
    if (x == 0) {
        if (y < 0) return kind == 1 ? 1.0 / x : inf;  // ±inf, divide by zero
        return kind == 1 ? x : 0.0;
    }
    if (ax == inf) {
        const bool negative = x < 0 && kind == 1;
        if (y < 0) return negative ? -0.0 : 0.0;
        return negative ? -inf : inf;
    }
    double sign = 1.0;
    if (x < 0) {
        if (kind == 0) return (x - x) / (x - x);  // NaN, invalid
        if (kind == 1) sign = -1.0;
    }
    std::uint64_t ix;
    (void)log_argument(ax, ix);  // ax is positive and finite here
    return pow_positive(ix, y, sign);
}

[[nodiscard]] inline double pow_own(double x, double y) {
    // Exponents whose powers one rounding gives (their exact results can be
    // midpoints between two doubles, which exp(y log x) cannot settle).
    if (y == 2.0) return x * x;
    if (y == 1.0) return x;
    if (y == -1.0) return 1.0 / x;
    const std::uint64_t ix = to_bits(x);
    const std::uint64_t iy = to_bits(y);
    // x positive, normal and finite; y finite and not zero.
    if (ix - 0x0010000000000000ULL >= 0x7fe0000000000000ULL || (iy << 1) - 1 >= (0x7ffULL << 53) - 1) [[unlikely]]
        return pow_special(x, y);
    if (y == 0.5) return std::sqrt(x);  // x positive here: sqrt is the correctly rounded root
    // Shorter paths for the fourth root and for powers of ten; where their
    // rounding is in doubt, the general path below decides it.
    double r;
    if (y == one_third_single && third_power(ix, x, r)) return r;
    if (y == 0.25 && quarter_root(x, r)) return r;
    if (x == 10.0 && power_of_ten(y, r)) return r;
    return pow_positive(ix, y, 1.0);
}

}  // namespace convcast::numerics::detail

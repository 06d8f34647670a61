#pragma once
// exp and log in single precision.
//
// exp: the method of Szabolcs Nagy's expf (ARM's optimized-routines, 2017),
// which the C libraries glibc and musl compute: in double, x 32/ln2 = k + r
// with k the nearest integer (by the 1.5 * 2^52 shift) and |r| <= 1/2,
// 2^(k/32) from the bits of 2^(i/32) (i = k mod 32) with k << 47 added,
// 2^(r/32) ~ 1 + c2 r + c1 r^2 + c0 r^3, and the double rounded once to
// float. Its error is below 0.502 ulp, and it rounds as the C libraries do:
// the model's environment profile, computed in single precision, keeps the
// bytes it has with them. Checked against glibc's plain variant on every
// float argument (numerics_tests).
//
// log: the double-double fast phase of the double log (relative error below
// 2^-67), rounded to odd in double and then to nearest in float. Rounding to
// odd keeps the information that the double is inexact, so that the second
// rounding gives the float nearest to the double-double: correctly rounded
// unless the exact value lies within 2^-67 of a float or of a midpoint.

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/exp_log.h"

namespace convcast::numerics::detail {

// hi + lo (|lo| <= ulp(hi) / 2) rounded to the nearest float, once.
[[nodiscard]] inline float round_to_float(double hi, double lo) {
    std::uint64_t b = to_bits(hi);
    if (lo != 0 && (b & 1) == 0) b = ((lo > 0) == (hi > 0)) ? b + 1 : b - 1;  // to odd
    return static_cast<float>(from_bits(b));
}

[[nodiscard]] inline float expf_own(float x) {
    const double xd = x;
    if (!(xd <= 0x1.62e42ep6 && xd >= -0x1.9fe368p6)) [[unlikely]] {  // beyond: overflow or below half 2^-149
        if (xd != xd) return x + x;
        return xd > 0 ? std::numeric_limits<float>::max() * 2.0f : std::numeric_limits<float>::min() * 0.0f;
    }
    constexpr double c0 = 0x1.c6af84b912394p-5 / 32 / 32 / 32;
    constexpr double c1 = 0x1.ebfce50fac4f3p-3 / 32 / 32;
    constexpr double c2 = 0x1.62e42ff0c52d6p-1 / 32;
    const double z = 0x1.71547652b82fep+0 * 32 * xd;
    double kd = z + round_shift;
    const std::uint64_t ki = to_bits(kd);
    kd -= round_shift;
    const double r = z - kd;
    const double s = from_bits(tb::exp2f_bits[ki % 32] + (ki << 47));
    const double p = c0 * r + c1;
    const double r2 = r * r;
    double y = c2 * r + 1;
    y = p * r2 + y;
    return static_cast<float>(y * s);
}

[[nodiscard]] inline float logf_own(float x) {
    const double xd = x;
    if (!(xd > 0) || xd == std::numeric_limits<double>::infinity()) [[unlikely]]
        return static_cast<float>(log_special(xd));
    const DD l = log_fast(to_bits(xd));  // a float's double is normal
    return round_to_float(l.hi, l.lo);
}

}  // namespace convcast::numerics::detail

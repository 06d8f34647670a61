#pragma once
// exp and log in single precision: the double-double fast phase of the double
// functions (relative error below 2^-67), rounded to odd in double and then
// to nearest in float. Rounding to odd keeps the information that the double
// is inexact, so that the second rounding gives the float nearest to the
// double-double: correctly rounded unless the exact value lies within 2^-67
// of a float or of a midpoint between two.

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
    if (!(std::fabs(xd) <= 104.0)) [[unlikely]] {
        if (xd != xd) return x + x;
        return xd > 0 ? std::numeric_limits<float>::max() * 2.0f : std::numeric_limits<float>::min() * 0.0f;
    }
    const Scaled f = exp_fast(xd, 0.0);
    const DD v = fast_two_sum(f.hi, f.lo);
    const double s = power_of_two(f.m);  // exp(±104) is far inside the double range
    return round_to_float(v.hi * s, v.lo * s);
}

[[nodiscard]] inline float logf_own(float x) {
    const double xd = x;
    if (!(xd > 0) || xd == std::numeric_limits<double>::infinity()) [[unlikely]]
        return static_cast<float>(log_special(xd));
    const DD l = log_fast(to_bits(xd));  // a float's double is normal
    return round_to_float(l.hi, l.lo);
}

}  // namespace convcast::numerics::detail

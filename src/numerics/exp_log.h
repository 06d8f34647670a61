#pragma once
// exp, log and log10 in double precision: table-driven (Tang's method), a
// fast phase in double-double whose error bound decides whether its rounding
// is sure, and an accurate phase (double-double to about 2^-100) for the few
// arguments where it is not (Ziv's strategy).
//
// exp: x = (128 m + j) ln2/128 + r with |r| <= ln2/256 (Cody and Waite's
// three-part ln2/128, the first part short enough that n * it is exact), and
// exp(x) = 2^m 2^(j/128) exp(r), 2^(j/128) from a table in three parts.
//
// log: x = 2^e z with z in [0x1.69p-1, 0x1.69p0), 128 pieces of z by its
// leading bits; c~ = 1/c has 26 bits, so that r = z c~ - 1 is computed exactly
// (z split into 27 + 26 bits, each product exact), |r| < 2^-8, and
// log(x) = e ln2 - log(c~) + log1p(r). The piece that holds 1 has c~ = 1,
// so that log(x) near 1 keeps its relative accuracy.

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/tables.h"

namespace convcast::numerics::detail {

namespace tb = tables;

// exp as (hi + lo) * 2^m.
struct Scaled {
    double hi;
    double lo;
    std::int64_t m;
};

inline constexpr double round_shift = 0x1.8p52;  // x + 1.5 * 2^52 rounds x to an integer

// The rounded sum when the error bound `e` leaves no doubt: hi + (lo + e) and
// hi + (lo - e) round alike, so every value within the bound rounds the same.
[[nodiscard]] inline bool sure_rounding(double hi, double lo, double e, double& out) {
    const double a = hi + (lo + e);
    const double b = hi + (lo - e);
    out = a;
    return a == b;
}

// The error bounds of the fast phases, relative to the result: each is at
// least four times the largest error measured against MPFR (docs/numerics.md).
inline constexpr double exp_bound = 0x1p-65;
inline constexpr double log_bound = 0x1p-65;
inline constexpr double pow_bound = 0x1p-65;        // plus |y log x| times pow_bound_slope
inline constexpr double pow_bound_slope = 0x1p-66;
inline constexpr double sin_bound = 0x1p-62;
// The quick phases (plain double arithmetic): twice the sum of their errors'
// bounds, which the measured errors stay well below (docs/numerics.md).
inline constexpr double exp_quick_bound = 0x1p-58;
inline constexpr double third_quick_bound = 0x1p-66;

// 2^m for -1022 <= m <= 1023.
[[nodiscard]] inline double power_of_two(std::int64_t m) {
    return from_bits(static_cast<std::uint64_t>(m + 1023) << 52);
}

// ------------------------------------------------------------------ exp

// exp(xh + xl) with a relative error below 2^-67, for |xh| <= 746 and
// |xl| <= 2^-40 or so.
[[nodiscard]] inline Scaled exp_fast(double xh, double xl) {
    const double kd = xh * tb::inv_ln2_128 + round_shift;
    const std::int64_t n = static_cast<std::int64_t>(to_bits(kd) - to_bits(round_shift));
    const double nd = kd - round_shift;
    const int j = static_cast<int>(n & 127);
    const double rh = xh - nd * tb::ln2_128_1;  // exact
    const DD r = two_sum(rh, xl - nd * tb::ln2_128_2);
    const double r2 = r.hi * r.hi;
    const double p =
        (tb::exp_c0 + r.hi * tb::exp_c1) + r2 * ((tb::exp_c2 + r.hi * tb::exp_c3) + r2 * tb::exp_c4);
    const double w = r2 * p + (r.lo + r.lo * r.hi);  // exp(r) - 1 - r.hi
    const double th = tb::exp2_j[3 * j];
    const double tm = tb::exp2_j[3 * j + 1];
    const DD a = two_prod(th, r.hi);
    const DD s = fast_two_sum(th, a.hi);
    const double lo = s.lo + (a.lo + (th * w + (tm + tm * r.hi)));
    return {s.hi, lo, n >> 7};
}

// exp(xh + xl) in plain double arithmetic, as th + lo times 2^m (th the
// table's 2^(j/128)), with a relative error below exp_quick_bound, for |xh| <=
// 708 and |xl| <= 2^-40 or so. Its errors, each at most 2^-61.5 of the
// result: the rounding of r, of exp(r) - 1 = r + q, of th (r + q), of the two
// sums of lo; the table's third part and the polynomial's error are far below.
[[nodiscard]] inline Scaled exp_quick(double xh, double xl) {
    const double kd = xh * tb::inv_ln2_128 + round_shift;
    const std::int64_t n = static_cast<std::int64_t>(to_bits(kd) - to_bits(round_shift));
    const double nd = kd - round_shift;
    const int j = static_cast<int>(n & 127);
    const double r = (xh - nd * tb::ln2_128_1) + (xl - nd * tb::ln2_128_2);
    const double r2 = r * r;
    const double p = r + r2 * ((tb::exp_c0 + r * tb::exp_c1) + r2 * ((tb::exp_c2 + r * tb::exp_c3) + r2 * tb::exp_c4));
    const double th = tb::exp2_j[3 * j];
    const double tm = tb::exp2_j[3 * j + 1];
    return {th, th * p + (tm + tm * p), n >> 7};
}

// lo + c rounded to odd: the double next to the exact sum whose last bit is 1
// when the sum is not a double. hi + that then rounds as hi + lo + c would
// (|lo| <= ulp(hi) / 2, c much smaller): rounding to odd cannot land on the
// midpoint between two neighbours of hi, nor cross it.
[[nodiscard]] inline double odd_sum(double lo, double c) {
    const DD l = two_sum(lo, c);
    std::uint64_t b = to_bits(l.hi);
    if (l.lo != 0 && (b & 1) == 0) b = ((l.lo > 0) == (l.hi > 0)) ? b + 1 : b - 1;
    return from_bits(b);
}

// exp(xh + xl) with a relative error of about 2^-100, or 2^-150 of the result
// where the result is close to 2^m 2^(j/128) (exp(r) - 1 is computed to a
// relative 2^-100, and added to the table's value exactly).
[[nodiscard]] inline Scaled exp_accurate(double xh, double xl) {
    const double kd = xh * tb::inv_ln2_128 + round_shift;
    const std::int64_t n = static_cast<std::int64_t>(to_bits(kd) - to_bits(round_shift));
    const double nd = kd - round_shift;
    const int j = static_cast<int>(n & 127);
    DD r = two_sum(xh - nd * tb::ln2_128_1, xl);
    r = dd_add(r, dd_neg(two_prod(nd, tb::ln2_128_2)));
    r = dd_add(r, {-(nd * tb::ln2_128_3), 0.0});
    // exp(r) - 1 by Taylor to r^12 / 12!: |r| < 2^-8.5 leaves less than 2^-130 of r.
    DD p = {tb::inv_factorial[24], tb::inv_factorial[25]};
    for (int k = 11; k >= 1; --k) p = dd_add(dd_mul(p, r), {tb::inv_factorial[2 * k], tb::inv_factorial[2 * k + 1]});
    p = dd_mul(p, r);
    const DD t = {tb::exp2_j[3 * j], tb::exp2_j[3 * j + 1]};
    const DD tp = dd_mul(dd_add(t, {tb::exp2_j[3 * j + 2], 0.0}), p);
    const DD s = two_sum(t.hi, tp.hi);
    const DD e = two_sum(s.lo, t.lo);
    const DD h = fast_two_sum(s.hi, e.hi);  // t + tp = h + (e.lo + tp.lo), |h.lo| <= ulp(h.hi) / 2
    return {h.hi, odd_sum(h.lo, e.lo + tp.lo), n >> 7};
}

// (hi + lo) * 2^m rounded to nearest once, for hi + lo in [0.5, 2) and any m:
// overflow to infinity, subnormal results and underflow to zero included.
[[nodiscard]] inline double scale_round(double hi, double lo, std::int64_t m) {
    if (m > 1024) return 0x1p1023 * 0x1p1023;  // overflow
    if (m == 1024) return ((hi + lo) * 0x1p1023) * 2.0;
    if (m >= -1021) return (hi + lo) * power_of_two(m);  // at least 2^-1022: normal
    if (m < -1076) return 0.0;  // below half the least subnormal
    // In units of the least subnormal, 2^-1074: u = uh + ul < 2^53, rounded to an integer.
    const double f = power_of_two(m + 1074);
    const double uh = hi * f;
    const double ul = lo * f;
    double k = uh < 0x1p52 ? (uh + 0x1p52) - 0x1p52 : uh;
    const double d = (uh - k) + ul;
    if (d > 0.5 || (d == 0.5 && std::fmod(k, 2.0) != 0)) k += 1;
    if (d < -0.5 || (d == -0.5 && std::fmod(k, 2.0) != 0)) k -= 1;
    return k * 0x1p-1074;
}

[[nodiscard]] inline double exp_special(double x) {
    if (x != x) return x + x;
    if (x > 710.0) return 0x1p1023 * 0x1p1023;     // overflow
    if (x < -746.0) return 0x1p-1022 * 0x1p-1022;  // underflow to +0
    const Scaled g = exp_accurate(x, 0.0);
    return scale_round(g.hi, g.lo, g.m);
}

// exp(x) for |x| <= 708 where the quick phase left the rounding in doubt:
// the fast phase, then the accurate one. Out of line, so that the loops that
// call exp keep only the quick phase.
[[nodiscard, gnu::noinline, gnu::cold]] inline double exp_settled(double x) {
    const Scaled f = exp_fast(x, 0.0);
    double y;
    if (sure_rounding(f.hi, f.lo, f.hi * exp_bound, y)) return y * power_of_two(f.m);
    const Scaled g = exp_accurate(x, 0.0);
    return (g.hi + g.lo) * power_of_two(g.m);
}

[[nodiscard]] inline double exp_own(double x) {
    if (!(std::fabs(x) <= 708.0)) [[unlikely]]
        return exp_special(x);
    const Scaled q = exp_quick(x, 0.0);
    double y;
    if (sure_rounding(q.hi, q.lo, q.hi * exp_quick_bound, y)) [[likely]]
        return y * power_of_two(q.m);
    return exp_settled(x);
}

// ------------------------------------------------------------------ log

inline constexpr std::uint64_t log_offset = 0x3fe6900000000000ULL;

struct LogReduced {
    DD r;      // z c~ - 1, exact
    double e;  // the exponent
    int i;     // the piece of z
};

// ix: the bits of a positive normal x, or those of a subnormal x times 2^52
// less 52 in the exponent field.
[[nodiscard]] inline LogReduced log_reduce(std::uint64_t ix) {
    const std::uint64_t tmp = ix - log_offset;
    const int i = static_cast<int>((tmp >> 45) & 127);
    const double e = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
    const std::uint64_t iz = ix - (tmp & (0xfffULL << 52));
    const double z = from_bits(iz);
    const double zh = from_bits(iz & ~((1ULL << 26) - 1));  // 27 bits
    const double zl = z - zh;                               // 26 bits
    const double c = tb::log_c[4 * i];
    return {two_sum(zh * c - 1.0, zl * c), e, i};
}

// log(x) with a relative error below 2^-68 (x as for log_reduce).
[[nodiscard]] inline DD log_fast(std::uint64_t ix) {
    const LogReduced q = log_reduce(ix);
    const double rh = q.r.hi;
    const double rl = q.r.lo;
    const DD a = fast_two_sum(q.e * tb::ln2_1, tb::log_c[4 * q.i + 1]);
    const DD b = two_sum(a.hi, rh);
    const DD sq = two_prod(rh, rh);
    const DD c = fast_two_sum(b.hi, -0.5 * sq.hi);
    const double r2 = sq.hi;
    const double r4 = r2 * r2;
    const double p = ((tb::log_c0 + rh * tb::log_c1) + r2 * (tb::log_c2 + rh * tb::log_c3)) +
                     r4 * ((tb::log_c4 + rh * tb::log_c5) + r2 * tb::log_c6);
    const double lo = ((a.lo + b.lo) + c.lo) + (q.e * tb::ln2_2 + tb::log_c[4 * q.i + 2]) + (rl - rh * rl) -
                      0.5 * sq.lo + (rh * r2) * p;
    return fast_two_sum(c.hi, lo);
}

// log(x) with a relative error of about 2^-100.
[[nodiscard]] inline DD log_accurate(std::uint64_t ix) {
    const LogReduced q = log_reduce(ix);
    // log1p(r) by Taylor to r^16 / 16: |r| < 2^-8 leaves less than 2^-130 of r.
    DD p = {-tb::inv_int[32], -tb::inv_int[33]};
    for (int k = 15; k >= 1; --k) {
        const DD c = (k % 2) ? DD{tb::inv_int[2 * k], tb::inv_int[2 * k + 1]}
                             : DD{-tb::inv_int[2 * k], -tb::inv_int[2 * k + 1]};
        p = dd_add(dd_mul(p, q.r), c);
    }
    p = dd_mul(p, q.r);
    DD e = dd_add({q.e * tb::ln2_1, 0.0}, two_prod(q.e, tb::ln2_2));
    e = dd_add(e, {q.e * tb::ln2_3, 0.0});
    const DD c = dd_add({tb::log_c[4 * q.i + 1], tb::log_c[4 * q.i + 2]}, {tb::log_c[4 * q.i + 3], 0.0});
    return dd_add(dd_add(e, c), p);
}

// The bits for log_fast and log_accurate of a positive finite x, subnormals
// included; false for 0, negatives, infinities and NaN.
[[nodiscard]] inline bool log_argument(double x, std::uint64_t& ix) {
    ix = to_bits(x);
    if (ix - 0x0010000000000000ULL < 0x7fe0000000000000ULL) [[likely]]
        return true;
    if (!(x > 0) || x == std::numeric_limits<double>::infinity()) return false;
    ix = to_bits(x * 0x1p52) - (52ULL << 52);
    return true;
}

// log and log10 of 0, negatives, infinities and NaN (Annex F).
[[nodiscard]] inline double log_special(double x) {
    if (x != x) return x + x;
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    return x;  // +inf
}

[[nodiscard]] inline double log_own(double x) {
    std::uint64_t ix;
    if (!log_argument(x, ix)) [[unlikely]]
        return log_special(x);
    const DD l = log_fast(ix);
    double y;
    if (sure_rounding(l.hi, l.lo, std::fabs(l.hi) * log_bound, y)) [[likely]]
        return y;
    const DD a = log_accurate(ix);
    return a.hi + a.lo;
}

// log10(x) in plain double arithmetic for x outside the piece of exponent 0
// (x below 0x1.69p-1 or at least 0x1.69p0, so |log10 x| > 0.15), from the
// same reduction with tables of log10: e log10(2) - log10(c~) as a
// double-double, log1p(r)/ln10 = r/ln10 + (log1p(r) - r)/ln10. The largest
// error is the rounding of r/ln10, 2^-62.2 absolutely (|r| < 2^-8); the others
// are below 2^-69: log10_quick_bound(hi) is 2^-61 plus 2^-64 of the result.
[[nodiscard]] inline DD log10_quick(const LogReduced& q) {
    const double rh = q.r.hi;
    const double rl = q.r.lo;
    const DD a = fast_two_sum(q.e * tb::log10_2_1, tb::log10_c[2 * q.i]);
    const DD b = two_sum(a.hi, rh * tb::inv_ln10_hi);
    const double r2 = rh * rh;
    const double r4 = r2 * r2;
    const double p = ((tb::log_c0 + rh * tb::log_c1) + r2 * (tb::log_c2 + rh * tb::log_c3)) +
                     r4 * ((tb::log_c4 + rh * tb::log_c5) + r2 * tb::log_c6);
    const double tail = ((rl - rh * rl) - 0.5 * r2) + (rh * r2) * p;  // log1p(r) - rh
    const double lo = (b.lo + a.lo) + (q.e * tb::log10_2_2 + tb::log10_c[2 * q.i + 1]) +
                      (tail * tb::inv_ln10_hi + rh * tb::inv_ln10_lo);
    return {b.hi, lo};
}

[[nodiscard]] inline double log10_quick_bound(double hi) { return 0x1p-61 + std::fabs(hi) * 0x1p-64; }

[[nodiscard, gnu::noinline, gnu::cold]] inline double log10_settled(std::uint64_t ix) {
    const DD l = log_fast(ix);
    DD p = two_prod(l.hi, tb::inv_ln10_hi);
    p.lo += l.hi * tb::inv_ln10_lo + l.lo * tb::inv_ln10_hi;
    double y;
    if (sure_rounding(p.hi, p.lo, std::fabs(p.hi) * log_bound, y)) return y;
    const DD a = dd_mul(log_accurate(ix), DD{tb::inv_ln10_hi, tb::inv_ln10_lo});
    return a.hi + a.lo;
}

[[nodiscard]] inline double log10_own(double x) {
    std::uint64_t ix;
    if (!log_argument(x, ix)) [[unlikely]]
        return log_special(x);
    const LogReduced q = log_reduce(ix);
    if (q.e != 0) [[likely]] {
        const DD v = log10_quick(q);
        double y;
        if (sure_rounding(v.hi, v.lo, log10_quick_bound(v.hi), y)) [[likely]]
            return y;
    }
    return log10_settled(ix);
}

}  // namespace convcast::numerics::detail

#pragma once
// Double-double arithmetic: a value kept as the unevaluated sum hi + lo of two
// doubles, |lo| <= ulp(hi) / 2. Only additions and multiplications rounded to
// nearest, in a fixed order: no fused multiply-add (the build forbids
// contraction), so every machine gives the same bits.
//
// two_sum (Knuth) and fast_two_sum (Dekker, for |a| >= |b|) give the rounding
// error of a sum exactly; two_prod gives that of a product exactly through
// Dekker's split of each factor into 26 + 27 bits (no overflow below 2^996).

#include <cstring>
#include <cstdint>

namespace convcast::numerics::detail {

struct DD {
    double hi;
    double lo;
};

// Through memcpy, which every standard library has (not all have std::bit_cast).
[[nodiscard]] inline double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
[[nodiscard]] inline std::uint64_t to_bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// s + e = a + b exactly.
[[nodiscard]] inline DD two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// s + e = a + b exactly, when a is 0 or the exponent of a is at least that of b.
[[nodiscard]] inline DD fast_two_sum(double a, double b) {
    const double s = a + b;
    const double e = b - (s - a);
    return {s, e};
}

// hi + lo = a, hi with at most 26 significant bits, lo with at most 26.
[[nodiscard]] inline DD split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// p + e = a * b exactly (unless the product underflows).
[[nodiscard]] inline DD two_prod(double a, double b) {
    const double p = a * b;
    const DD x = split(a);
    const DD y = split(b);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}

// The double-double operations of the accurate phases: relative error about 2^-104.
[[nodiscard]] inline DD dd_add(DD a, DD b) {
    DD s = two_sum(a.hi, b.hi);
    const DD t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

[[nodiscard]] inline DD dd_mul(DD a, DD b) {
    DD p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}

[[nodiscard]] inline DD dd_mul(DD a, double b) {
    DD p = two_prod(a.hi, b);
    p.lo += a.lo * b;
    return fast_two_sum(p.hi, p.lo);
}

[[nodiscard]] inline DD dd_neg(DD a) { return {-a.hi, -a.lo}; }

}  // namespace convcast::numerics::detail

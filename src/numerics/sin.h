#pragma once
// sin in double precision. The argument is reduced to x = n pi/2 + r,
// |r| <= pi/4, r as a double-double: by Cody and Waite's method with pi/2 in
// five parts for |x| < 2^20, by Payne and Hanek's (x times 256 bits of 2/pi
// from the place that x's exponent selects, in integer arithmetic) beyond.
// Then sin or cos of r from a table of sin(j/64) and cos(j/64) and short
// polynomials of t = |r| - j/64, |t| <= 1/128: sin(a + t) = sin a cos t +
// cos a sin t. A fast phase in double-double decides the rounding when its
// error bound allows; an accurate phase (Taylor series in double-double)
// does the rest.

#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/exp_log.h"
#include "numerics/tables.h"

namespace convcast::numerics::detail {

struct Reduced {
    int quadrant;  // n mod 4
    DD r;
};

// The 128-bit product of two 64-bit numbers.
inline void mul_64(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo) {
    const std::uint64_t a0 = a & 0xffffffffULL, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xffffffffULL, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffULL) + (p10 & 0xffffffffULL);
    lo = (mid << 32) | (p00 & 0xffffffffULL);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// Bits i .. i+63 of 2/pi after the point (bit 1 is the first), bit i the highest; 0 before bit 1.
[[nodiscard]] inline std::uint64_t two_over_pi_64(int i) {
    const int j = i - 1;
    if (j <= -64) return 0;
    if (j < 0) return tables::two_over_pi_bits[0] >> (-j);
    const int w = j / 64, s = j % 64;
    std::uint64_t v = tables::two_over_pi_bits[w] << s;
    if (s) v |= tables::two_over_pi_bits[w + 1] >> (64 - s);
    return v;
}

// Payne and Hanek's reduction of a finite ax >= 2^20.
[[nodiscard]] inline Reduced reduce_large(double ax) {
    const std::uint64_t b = to_bits(ax);
    const int ex = static_cast<int>(b >> 52) - 1075;  // ax = m 2^ex, m of 53 bits
    const std::uint64_t m = (b & ((1ULL << 52) - 1)) | (1ULL << 52);
    // The bits of 2/pi before bit ex - 1 make multiples of 4 in x 2/pi: the
    // window starts there, and m times it over 2^254 is x 2/pi modulo 4.
    const int i0 = ex - 1;
    std::uint64_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = two_over_pi_64(i0 + 64 * k);
    std::uint64_t p[4];  // m * w modulo 2^256, p[0] highest
    std::uint64_t h3, l3, h2, l2, h1, l1, h0, l0;
    mul_64(m, w[3], h3, l3);
    mul_64(m, w[2], h2, l2);
    mul_64(m, w[1], h1, l1);
    mul_64(m, w[0], h0, l0);
    p[3] = l3;
    std::uint64_t s = h3 + l2;
    std::uint64_t carry = s < h3;
    p[2] = s;
    s = h2 + l1;
    std::uint64_t c2 = s < h2;
    s += carry;
    c2 += s < carry;
    p[1] = s;
    p[0] = h1 + l0 + c2;
    // The top two bits are n mod 4, the rest the fraction; round n to nearest.
    int quadrant = static_cast<int>(p[0] >> 62);
    std::uint64_t f[4] = {(p[0] << 2) | (p[1] >> 62), (p[1] << 2) | (p[2] >> 62), (p[2] << 2) | (p[3] >> 62),
                          p[3] << 2};
    double sign = 1.0;
    if (f[0] >> 63) {  // fraction >= 1/2: n + 1, and the fraction less 1, negated
        quadrant = (quadrant + 1) & 3;
        sign = -1.0;
        std::uint64_t borrow = 1;
        for (int k = 3; k >= 0; --k) {
            f[k] = ~f[k] + borrow;
            borrow = (borrow && f[k] == 0) ? 1 : 0;
        }
    }
    // Normalise the 256-bit fraction and keep 128 bits of it.
    int lead = 0;
    while (lead < 3 && f[lead] == 0) ++lead;
    std::uint64_t top = f[lead], next = lead < 3 ? f[lead + 1] : 0, after = lead < 2 ? f[lead + 2] : 0;
    int shift = 0;
    while (shift < 63 && !(top >> (63 - shift))) ++shift;
    if (shift) {
        top = (top << shift) | (next >> (64 - shift));
        next = (next << shift) | (after >> (64 - shift));
    }
    const double scale = from_bits(static_cast<std::uint64_t>(1023 - 64 * lead - shift) << 52);  // 2^-(64 lead + shift)
    const double fh = static_cast<double>(top >> 11) * 0x1p-53 * scale;
    const double fl = static_cast<double>(((top & 0x7ff) << 53) | (next >> 11)) * 0x1p-117 * scale;
    const DD r = dd_mul(fast_two_sum(fh, fl), DD{tables::pio2_hi, tables::pio2_lo});
    return {quadrant, {sign * r.hi, sign * r.lo}};
}

// x = n pi/2 + r for a finite ax >= 0.
[[nodiscard]] inline Reduced reduce_pio2(double ax) {
    if (ax >= 0x1p20) return reduce_large(ax);
    const double kd = ax * tables::inv_pio2 + round_shift;
    const int n = static_cast<int>(to_bits(kd) - to_bits(round_shift));
    const double nd = kd - round_shift;
    DD r = two_sum(ax - nd * tables::pio2_1, -(nd * tables::pio2_2));  // both products exact
    r = dd_add(r, {-(nd * tables::pio2_3), 0.0});
    r = dd_add(r, dd_neg(two_prod(nd, tables::pio2_4)));
    r = dd_add(r, {-(nd * tables::pio2_5), 0.0});
    return {n & 3, r};
}

// sin(r) (cosine = false) or cos(r), |r| <= pi/4: the result as a double-double
// with a relative error below 2^-67.
[[nodiscard]] inline DD sincos_fast(DD r, bool cosine) {
    const double sr = r.hi < 0 ? -1.0 : 1.0;
    const double rh = sr * r.hi;
    const double rl = sr * r.lo;
    const int j = static_cast<int>(rh * 64.0 + 0.5);
    const double t = rh - j * 0x1p-6;  // exact
    const double t2 = t * t;
    const double sm1 = t * t2 * (tables::sin_c0 + t2 * (tables::sin_c1 + t2 * tables::sin_c2)) + rl;  // sin - t
    const double cm1 = t2 * (tables::cos_c0 + t2 * (tables::cos_c1 + t2 * tables::cos_c2)) - t * rl;  // cos - 1
    const double* e = &tables::sincos_j[6 * j];
    const double sh = e[0], sm = e[1], ch = e[3], cm = e[4];
    if (!cosine) {
        const DD p = two_prod(ch, t);
        const DD s = fast_two_sum(sh, p.hi);
        const double lo = s.lo + (p.lo + ((sm + cm * t) + (ch * sm1 + sh * cm1)));
        const DD v = fast_two_sum(s.hi, lo);
        return {sr * v.hi, sr * v.lo};
    }
    const DD p = two_prod(sh, t);
    const DD s = fast_two_sum(ch, -p.hi);
    const double lo = s.lo + (-p.lo + ((cm - sm * t) + (ch * cm1 - sh * sm1)));
    return fast_two_sum(s.hi, lo);
}

// The same to about 2^-100.
[[nodiscard]] inline DD sincos_accurate(DD r, bool cosine) {
    const double sr = r.hi < 0 ? -1.0 : 1.0;
    const double rh = sr * r.hi;
    const int j = static_cast<int>(rh * 64.0 + 0.5);
    const DD t = two_sum(rh - j * 0x1p-6, sr * r.lo);
    const DD u = dd_mul(t, t);
    // sin t / t and cos t by Taylor to t^14 / 15! and t^14 / 14!: |t| < 2^-7 leaves less than 2^-130.
    DD ps = {tables::inv_factorial[30], tables::inv_factorial[31]};
    DD pc = {tables::inv_factorial[28], tables::inv_factorial[29]};
    for (int k = 6; k >= 0; --k) {
        const double g = (k % 2) ? -1.0 : 1.0;
        ps = dd_add(dd_mul(ps, u), {g * tables::inv_factorial[2 * (2 * k + 1)], g * tables::inv_factorial[2 * (2 * k + 1) + 1]});
        pc = dd_add(dd_mul(pc, u), {g * tables::inv_factorial[2 * (2 * k)], g * tables::inv_factorial[2 * (2 * k) + 1]});
    }
    ps = dd_mul(ps, t);
    const double* e = &tables::sincos_j[6 * j];
    const DD sa = dd_add({e[0], e[1]}, {e[2], 0.0});
    const DD ca = dd_add({e[3], e[4]}, {e[5], 0.0});
    if (!cosine) {
        const DD v = dd_add(dd_mul(sa, pc), dd_mul(ca, ps));
        return {sr * v.hi, sr * v.lo};
    }
    return dd_add(dd_mul(ca, pc), dd_neg(dd_mul(sa, ps)));
}

[[nodiscard]] inline double sin_own(double x) {
    const double ax = std::fabs(x);
    if (ax < 0x1p-26) return x;  // sin x rounds to x; ±0 and subnormals too
    if (!(ax < std::numeric_limits<double>::infinity())) return x - x;  // NaN, invalid for ±inf
    const Reduced q = reduce_pio2(ax);
    const bool cosine = q.quadrant & 1;
    const double sign = ((q.quadrant & 2) ? -1.0 : 1.0) * (x < 0 ? -1.0 : 1.0);
    const DD v = sincos_fast(q.r, cosine);
    double y;
    if (sure_rounding(v.hi, v.lo, std::fabs(v.hi) * sin_bound, y)) [[likely]]
        return sign * y;
    const DD a = sincos_accurate(q.r, cosine);
    return sign * (a.hi + a.lo);
}

}  // namespace convcast::numerics::detail

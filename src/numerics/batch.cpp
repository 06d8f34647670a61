#include "numerics/batch.h"

#include <cstdint>
#include <cstring>

#include "numerics/numerics.h"

#if !defined(CONVCAST_SYSTEM_MATH) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CONVCAST_BATCH_LANES 1
#include <immintrin.h>
#endif

namespace convcast::numerics {

namespace batch_detail {

void exp_scalar(const double* x, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = numerics::exp(x[i]);
}
void log10_scalar(const double* x, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = numerics::log10(x[i]);
}
void pow_quarter_scalar(const double* x, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = numerics::pow(x[i], 0.25);
}
void pow_third_scalar(const double* x, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = numerics::pow(x[i], 0x1.555556p-2);
}
void pow_seven_quarters_scalar(const double* x, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = numerics::pow(x[i], 1.75);
}
void pow_ten_scalar(const double* y, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = numerics::pow(10.0, y[i]);
}

}  // namespace batch_detail

#if defined(CONVCAST_BATCH_LANES)

namespace {

namespace tb = tables;

// Four doubles, and four 64-bit integers for their bits and for the masks of
// comparisons (all ones where true).
typedef double V __attribute__((vector_size(32)));
typedef long long VI __attribute__((vector_size(32)));
typedef unsigned long long VU __attribute__((vector_size(32)));

// The lane kernels below are compiled for AVX2 and FMA and called only where
// the processor has them.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

inline V load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }
inline V splat(double a) { return V{a, a, a, a}; }
inline V bits_to_double(VU b) { return (V)b; }
inline VU double_to_bits(V x) { return (VU)x; }
inline V vsqrt(V x) { return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x))); }
// a * b - p rounded once: the exact rounding error of p = a * b where it has no
// underflow, as Dekker's two_prod gives it.
inline V product_error(V a, V b, V p) {
    return reinterpret_cast<V>(
        _mm256_fmsub_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b), reinterpret_cast<__m256d>(p)));
}
inline V vfabs(V x) { return bits_to_double(double_to_bits(x) & VU{~0ULL >> 1, ~0ULL >> 1, ~0ULL >> 1, ~0ULL >> 1}); }
// The quick phase's rounding of hi + lo within the bound e (sure_rounding):
// the rounded value, and all ones in `sure` where it is settled.
inline V sure_lanes(V hi, V lo, V e, VI& sure) {
    const V a = hi + (lo + e);
    const V b = hi + (lo - e);
    sure = a == b;
    return a;
}

// The lanes whose `sure` mask is not all ones take the scalar function.
template <typename Scalar>
inline void settle(V x, double* out, VI sure, Scalar scalar) {
    for (int l = 0; l < 4; ++l)
        if (sure[l] == 0) out[l] = scalar(x[l]);
}

// exp_quick of exp_own, |x| <= 708.
inline V exp_lanes4(V x, VI& sure) {
    const V kd = x * tb::inv_ln2_128 + detail::round_shift;
    const VI n = (VI)(double_to_bits(kd) - detail::to_bits(detail::round_shift));
    const V nd = kd - detail::round_shift;
    alignas(32) double th[4], tm[4];
    alignas(32) std::uint64_t scale[4];
    for (int l = 0; l < 4; ++l) {
        const int j = static_cast<int>(n[l] & 127);
        th[l] = tb::exp2_j[3 * j];
        tm[l] = tb::exp2_j[3 * j + 1];
        scale[l] = static_cast<std::uint64_t>((n[l] >> 7) + 1023) << 52;
    }
    const V r = (x - nd * tb::ln2_128_1) + (0.0 - nd * tb::ln2_128_2);
    const V r2 = r * r;
    const V p = r + r2 * ((tb::exp_c0 + r * tb::exp_c1) + r2 * ((tb::exp_c2 + r * tb::exp_c3) + r2 * tb::exp_c4));
    const V h = load(th);
    const V m = load(tm);
    const V lo = h * p + (m + m * p);
    const V y = sure_lanes(h, lo, h * detail::exp_quick_bound, sure);
    sure &= vfabs(x) <= 708.0;
    VU sb;
    std::memcpy(&sb, scale, sizeof sb);
    return y * bits_to_double(sb);
}

void exp_avx2(const double* x, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        VI sure;
        const V xv = load(x + i);
        store(out + i, exp_lanes4(xv, sure));
        settle(xv, out + i, sure, [](double v) { return numerics::exp(v); });
    }
    for (; i < n; ++i) out[i] = numerics::exp(x[i]);
}

// log10_quick of log10_own for a positive normal x outside the piece of
// exponent 0 (the others are not sure).
inline V log10_lanes4(V x, VI& sure) {
    alignas(32) double e[4], c[4], t1[4], t2[4];
    alignas(32) std::uint64_t iz[4];
    VI valid;
    for (int l = 0; l < 4; ++l) {
        const std::uint64_t ix = detail::to_bits(x[l]);
        const std::uint64_t tmp = ix - detail::log_offset;
        const int i = static_cast<int>((tmp >> 45) & 127);
        e[l] = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52);
        iz[l] = ix - (tmp & (0xfffULL << 52));
        c[l] = tb::log_c[4 * i];
        t1[l] = tb::log10_c[2 * i];
        t2[l] = tb::log10_c[2 * i + 1];
        valid[l] = (ix - 0x0010000000000000ULL < 0x7fe0000000000000ULL && e[l] != 0) ? -1 : 0;
    }
    VU izb;
    std::memcpy(&izb, iz, sizeof izb);
    const V z = bits_to_double(izb);
    const VU low26 = VU{(1ULL << 26) - 1, (1ULL << 26) - 1, (1ULL << 26) - 1, (1ULL << 26) - 1};
    const V zh = bits_to_double(izb & ~low26);
    const V zl = z - zh;
    const V cv = load(c);
    // r = two_sum(zh c - 1, zl c)
    const V ra = zh * cv - 1.0;
    const V rb = zl * cv;
    const V rh = ra + rb;
    const V rbb = rh - ra;
    const V rl = (ra - (rh - rbb)) + (rb - rbb);
    const V ev = load(e);
    // a = fast_two_sum(e log10_2_1, log10_c[2i])
    const V a1 = ev * tb::log10_2_1;
    const V a2 = load(t1);
    const V ahi = a1 + a2;
    const V alo = a2 - (ahi - a1);
    // b = two_sum(a.hi, rh / ln10)
    const V b2 = rh * tb::inv_ln10_hi;
    const V bhi = ahi + b2;
    const V bb = bhi - ahi;
    const V blo = (ahi - (bhi - bb)) + (b2 - bb);
    const V r2 = rh * rh;
    const V r4 = r2 * r2;
    const V p = ((tb::log_c0 + rh * tb::log_c1) + r2 * (tb::log_c2 + rh * tb::log_c3)) +
                r4 * ((tb::log_c4 + rh * tb::log_c5) + r2 * tb::log_c6);
    const V tail = ((rl - rh * rl) - 0.5 * r2) + (rh * r2) * p;
    const V lo = (blo + alo) + (ev * tb::log10_2_2 + load(t2)) + (tail * tb::inv_ln10_hi + rh * tb::inv_ln10_lo);
    const V y = sure_lanes(bhi, lo, 0x1p-61 + vfabs(bhi) * 0x1p-64, sure);
    sure &= valid;
    return y;
}

void log10_avx2(const double* x, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        VI sure;
        const V xv = load(x + i);
        store(out + i, log10_lanes4(xv, sure));
        settle(xv, out + i, sure, [](double v) { return numerics::log10(v); });
    }
    for (; i < n; ++i) out[i] = numerics::log10(x[i]);
}

// quarter_root of pow_own, x in [2^-900, 2^900] so that the products' errors
// neither overflow Dekker's split nor underflow.
inline V quarter_lanes4(V x, VI& sure) {
    const V r0 = vsqrt(vsqrt(x));
    const V ahi = r0 * r0;
    const V alo = product_error(r0, r0, ahi);
    const V chi = ahi * ahi;
    const V clo = product_error(ahi, ahi, chi);
    const V d = (x - chi) - (clo + 2.0 * ahi * alo);
    const V correction = r0 * d / (4.0 * x);
    const V y = sure_lanes(r0, correction, r0 * 0x1p-98, sure);
    sure &= (x >= 0x1p-900) & (x <= 0x1p900);
    return y;
}

void pow_quarter_avx2(const double* x, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        VI sure;
        const V xv = load(x + i);
        store(out + i, quarter_lanes4(xv, sure));
        settle(xv, out + i, sure, [](double v) { return numerics::pow(v, 0.25); });
    }
    for (; i < n; ++i) out[i] = numerics::pow(x[i], 0.25);
}

// third_power_quick of pow_own, x in [2^-960, 2^1000].
inline V third_lanes4(V x, VI& sure) {
    alignas(32) double ed[4], cb[4], rc0[4], rc1[4];
    alignas(32) std::uint64_t scale[4];
    for (int l = 0; l < 4; ++l) {
        const std::uint64_t ix = detail::to_bits(x[l]);
        const int e = static_cast<int>((ix >> 52) & 0x7ff) - 1023;
        const int q = (e + 3069) / 3 - 1023;
        const int s = e - 3 * q;
        const int i = static_cast<int>((ix >> 45) & 127);
        ed[l] = e;
        cb[l] = tb::cbrt_c[3 * i + s];
        rc0[l] = tb::root_c[2 * i];
        rc1[l] = tb::root_c[2 * i + 1];
        scale[l] = static_cast<std::uint64_t>(q + 1023) << 52;
    }
    const VU ix = double_to_bits(x);
    const VU mantissa = VU{0x000fffffffffffffULL, 0x000fffffffffffffULL, 0x000fffffffffffffULL, 0x000fffffffffffffULL};
    const VU one = VU{0x3ff0000000000000ULL, 0x3ff0000000000000ULL, 0x3ff0000000000000ULL, 0x3ff0000000000000ULL};
    const VU low27 = VU{(1ULL << 27) - 1, (1ULL << 27) - 1, (1ULL << 27) - 1, (1ULL << 27) - 1};
    const V m = bits_to_double((ix & mantissa) | one);
    const V u = m * load(rc0) - 1.0;
    VU sb;
    std::memcpy(&sb, scale, sizeof sb);
    const V seed =
        load(cb) * (1.0 + u * (0x1.5555555555555p-2 + u * (-0x1.c71c71c71c71cp-4 + u * 0x1.f9add3c0ca458p-5))) *
        bits_to_double(sb);
    const V r0 = bits_to_double(double_to_bits(seed) & ~low27);
    const V a = r0 * r0;
    const V ah = bits_to_double(double_to_bits(a) & ~low27);
    const V al = a - ah;
    const V p3 = a * r0;
    const V e3 = (ah * r0 - p3) + al * r0;
    const V h = ((x - p3) - e3) / p3;
    const V g = h * (0x1.5555555555555p-2 + h * (-0x1.c71c71c71c71cp-4 + h * 0x1.f9add3c0ca458p-5));
    const V l1p = u * (1.0 + u * (-0.5 + u * (0x1.5555555555555p-2 + u * (-0.25 + u * 0.2))));
    const V e = load(ed);
    const V lx = e * tb::ln2_1 + ((e * tb::ln2_2 + load(rc1)) + l1p);
    const V t = lx * detail::one_third_excess;
    const V sx = t + (t * t) * (0.5 + t * 0x1.5555555555555p-3);
    const V w = (g + sx) + g * sx;
    const V y = sure_lanes(r0, r0 * w, r0 * detail::third_quick_bound, sure);
    sure &= (x >= 0x1p-960) & (x <= 0x1p1000);
    return y;
}

void pow_third_avx2(const double* x, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        VI sure;
        const V xv = load(x + i);
        store(out + i, third_lanes4(xv, sure));
        settle(xv, out + i, sure, [](double v) { return numerics::pow(v, 0x1.555556p-2); });
    }
    for (; i < n; ++i) out[i] = numerics::pow(x[i], 0x1.555556p-2);
}

// x^1.75 = x q^3 from the fourth root's quick phase q = r0 + c of
// quarter_lanes4 (within r0 2^-98 of x^(1/4)), for x in [2^-400, 2^400], so
// that no product's error underflows and no power overflows. q^2 = r0^2 +
// 2 r0 c to c^2 (r0^2 exact as ahi + alo), q^3 = q^2 r0 + q^2 c and x q^3
// each as a double and its exact product error plus the small terms. The
// relative error is 3 times that of q, below 2^-96.4, plus below 2^-100 for
// the small terms' roundings and the terms left out: the bound 2^-90 of the
// result leaves a margin of 2^6. Where it settles the rounding, that is the
// correctly rounded power, the general pow's result.
inline V seven_quarters_lanes4(V x, VI& sure) {
    const V r0 = vsqrt(vsqrt(x));
    const V ahi = r0 * r0;
    const V alo = product_error(r0, r0, ahi);
    const V chi = ahi * ahi;
    const V clo = product_error(ahi, ahi, chi);
    const V d = (x - chi) - (clo + 2.0 * ahi * alo);
    const V c = r0 * d / (4.0 * x);
    const V q2l = alo + 2.0 * r0 * c;  // q^2 = ahi + q2l
    const V p = ahi * r0;
    const V pl = product_error(ahi, r0, p) + (q2l * r0 + ahi * c);  // q^3 = p + pl
    const V yh = x * p;
    const V yl = product_error(x, p, yh) + x * pl;
    const V y = sure_lanes(yh, yl, yh * 0x1p-90, sure);
    sure &= (x >= 0x1p-400) & (x <= 0x1p400);
    return y;
}

void pow_seven_quarters_avx2(const double* x, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        VI sure;
        const V xv = load(x + i);
        store(out + i, seven_quarters_lanes4(xv, sure));
        settle(xv, out + i, sure, [](double v) { return numerics::pow(v, 1.75); });
    }
    for (; i < n; ++i) out[i] = numerics::pow(x[i], 1.75);
}

// power_of_ten of pow_own through exp_quick, for 2^-900 <= |y| <= 300 (the
// product y ln10 exact by its error, the exponent within exp_quick's range)
// and y none of the exponents pow_own takes another path for.
inline V ten_lanes4(V y, VI& sure) {
    const V zp = y * tb::ln10_hi;
    const V ze = product_error(y, splat(tb::ln10_hi), zp);
    // z = fast_two_sum(zp, ze + y ln10_lo)
    const V zb = ze + y * tb::ln10_lo;
    const V zh = zp + zb;
    const V zl = zb - (zh - zp);
    const V kd = zh * tb::inv_ln2_128 + detail::round_shift;
    const VI n = (VI)(double_to_bits(kd) - detail::to_bits(detail::round_shift));
    const V nd = kd - detail::round_shift;
    alignas(32) double th[4], tm[4];
    alignas(32) std::uint64_t scale[4];
    for (int l = 0; l < 4; ++l) {
        const int j = static_cast<int>(n[l] & 127);
        th[l] = tb::exp2_j[3 * j];
        tm[l] = tb::exp2_j[3 * j + 1];
        scale[l] = static_cast<std::uint64_t>((n[l] >> 7) + 1023) << 52;
    }
    const V r = (zh - nd * tb::ln2_128_1) + (zl - nd * tb::ln2_128_2);
    const V r2 = r * r;
    const V p = r + r2 * ((tb::exp_c0 + r * tb::exp_c1) + r2 * ((tb::exp_c2 + r * tb::exp_c3) + r2 * tb::exp_c4));
    const V h = load(th);
    const V m = load(tm);
    const V lo = h * p + (m + m * p);
    const V out = sure_lanes(h, lo, h * detail::exp_quick_bound, sure);
    const V ay = vfabs(y);
    sure &= (ay >= 0x1p-900) & (ay <= 300.0) & (y != 2.0) & (y != 1.0) & (y != -1.0) & (y != 0.5) &
            (y != detail::one_third_single) & (y != 0.25);
    VU sb;
    std::memcpy(&sb, scale, sizeof sb);
    return out * bits_to_double(sb);
}

void pow_ten_avx2(const double* y, double* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        VI sure;
        const V yv = load(y + i);
        store(out + i, ten_lanes4(yv, sure));
        settle(yv, out + i, sure, [](double w) { return numerics::pow(10.0, w); });
    }
    for (; i < n; ++i) out[i] = numerics::pow(10.0, y[i]);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool has_lanes() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

}  // namespace

namespace batch_detail {
bool exp_lanes(const double* x, double* out, int n) { return has_lanes() && (exp_avx2(x, out, n), true); }
bool log10_lanes(const double* x, double* out, int n) { return has_lanes() && (log10_avx2(x, out, n), true); }
bool pow_quarter_lanes(const double* x, double* out, int n) {
    return has_lanes() && (pow_quarter_avx2(x, out, n), true);
}
bool pow_third_lanes(const double* x, double* out, int n) { return has_lanes() && (pow_third_avx2(x, out, n), true); }
bool pow_seven_quarters_lanes(const double* x, double* out, int n) {
    return has_lanes() && (pow_seven_quarters_avx2(x, out, n), true);
}
bool pow_ten_lanes(const double* y, double* out, int n) { return has_lanes() && (pow_ten_avx2(y, out, n), true); }
}  // namespace batch_detail

#else

namespace batch_detail {
bool exp_lanes(const double*, double*, int) { return false; }
bool log10_lanes(const double*, double*, int) { return false; }
bool pow_quarter_lanes(const double*, double*, int) { return false; }
bool pow_third_lanes(const double*, double*, int) { return false; }
bool pow_seven_quarters_lanes(const double*, double*, int) { return false; }
bool pow_ten_lanes(const double*, double*, int) { return false; }
}  // namespace batch_detail

#endif

void exp_n(const double* x, double* out, int n) {
    if (!batch_detail::exp_lanes(x, out, n)) batch_detail::exp_scalar(x, out, n);
}
void log10_n(const double* x, double* out, int n) {
    if (!batch_detail::log10_lanes(x, out, n)) batch_detail::log10_scalar(x, out, n);
}
void pow_quarter_n(const double* x, double* out, int n) {
    if (!batch_detail::pow_quarter_lanes(x, out, n)) batch_detail::pow_quarter_scalar(x, out, n);
}
void pow_third_n(const double* x, double* out, int n) {
    if (!batch_detail::pow_third_lanes(x, out, n)) batch_detail::pow_third_scalar(x, out, n);
}
void pow_seven_quarters_n(const double* x, double* out, int n) {
    if (!batch_detail::pow_seven_quarters_lanes(x, out, n)) batch_detail::pow_seven_quarters_scalar(x, out, n);
}
void pow_ten_n(const double* y, double* out, int n) {
    if (!batch_detail::pow_ten_lanes(y, out, n)) batch_detail::pow_ten_scalar(y, out, n);
}

}  // namespace convcast::numerics

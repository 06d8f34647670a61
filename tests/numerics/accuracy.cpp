/*
 * Measures how far the numerics functions stray from the exact result, by comparing each value
 * with MPFR at 256 bits. check_function splits the argument indexes into one contiguous range per
 * thread, and check_range turns each index into a special value or a seeded random draw. It
 * evaluates the model's function, the C library's and MPFR's there, then repeats the fast and
 * quick phases on their own to compare their real error with the bound they assume. Threads share
 * only read-only inputs and write to separate reports, which are merged after the join.
 */
#include "numerics/accuracy.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

// The model's own functions, whatever CONVCAST_SYSTEM_MATH says.
#include "numerics/exp_log.h"
#include "numerics/pow.h"
#include "numerics/sin.h"
#include "numerics/single.h"

namespace convcast::numerics::accuracy {
namespace {

using namespace convcast::numerics::detail;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// splitmix64 of (seed, index): each argument depends on its index alone, so the
// sweep gives the same arguments in any number of threads.
std::uint64_t mix(std::uint64_t z) {
    // Each step can be undone (an addition, shifts with xor, products with odd constants modulo
    // 2^64), so two different inputs never give the same output.
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Draw {
public:
    // The index is mixed before the xor because plain seed ^ index would collide: (1, 2) and (2,
    // 1) both give 3 and would draw the same arguments.
    Draw(std::uint64_t seed, std::uint64_t index) : state_(mix(seed ^ mix(index))) {}
    std::uint64_t bits() { return state_ = mix(state_); }
    // The 53 bits kept are at most 2^53 - 1, which a double holds exactly, so the product cannot
    // round up to 1.
    double unit() { return static_cast<double>(bits() >> 11) * 0x1p-53; }  // [0, 1)
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    // Gives each factor an equal share and needs a and b positive: from 100 to 1e7, each of the
    // five decades gets about a fifth of the draws.
    double log_uniform(double a, double b) { return std::exp(std::log(a) + (std::log(b) - std::log(a)) * unit()); }
    // A positive finite double of any exponent, subnormals included.
    double any_positive() {
        for (;;) {
            // The shift leaves the sign bit clear. An exponent field of all ones means infinity or
            // NaN and is drawn again, about once in 2048 times.
            const std::uint64_t b = bits() >> 1;
            if ((b >> 52) != 0x7ff) return from_bits(b);
        }
    }
    float any_positive_float() {
        for (;;) {
            // Keeping 31 bits leaves the float's sign bit clear; the loop rejects infinities and
            // NaNs as above.
            const auto b = static_cast<std::uint32_t>(bits() >> 33);
            if ((b >> 23) != 0xff) {
                float f;
                std::memcpy(&f, &b, sizeof f);
                return f;
            }
        }
    }
    std::uint64_t below(std::uint64_t n) { return bits() % n; }

private:
    std::uint64_t state_;
};

// y matters for pow alone and is 0 elsewhere. Arguments of the single precision functions travel
// as doubles, which hold every float exactly.
struct Argument {
    double x, y;
};

// The model's ranges (from runs of all the observed soundings with the
// example settings), a little widened, and the whole domain.

std::vector<Argument> specials(const std::string& f) {
    std::vector<Argument> s;
    const double dmin = 0x1p-1074, nmin = 0x1p-1022, dmax = std::numeric_limits<double>::max();
    // The last two values are 2^-26 and the double just below it, either side of the limit where
    // fast_phase starts to handle sin.
    const std::vector<double> common = {0.0, -0.0, dmin, -dmin, nmin, -nmin, dmax, -dmax, inf, -inf, nan, 1.0, -1.0,
                                        0.5, 2.0, 10.0, 0x1p-26, 0x1.fffffffffffffp-27};
    if (f == "pow") {
        // From 2^53 up every double is an even integer, so a negative base gives a positive result
        // there. With base 2, 1023 and 1024 lie either side of overflow, and -1075 gives exactly
        // half the least subnormal, a tie that rounds to 0.
        const std::vector<double> ys = {0.0, -0.0, 1.0, -1.0, 2.0, 3.0, -3.0, 0.5, -0.5, 0.25, 0.75, 1.5, 1.75,
                                        one_third_single, 1e300, -1e300, inf, -inf, nan, 0x1p53, 0x1p53 + 2, 1023, 1024, -1074,
                                        -1075, 0x1p-1074};
        // 1 + 2^-52 and 1 - 2^-53 are the neighbours of 1, where a huge exponent turns a tiny
        // logarithm into a large or vanishing result.
        const std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, -8.0, 8.0, 0.5, -0.5, 10.0, inf, -inf, nan,
                                        dmin, nmin, dmax, 1 + 0x1p-52, 1 - 0x1p-53, -dmax};
        for (double x : xs)
            for (double y : ys) s.push_back({x, y});
        return s;
    }
    for (double x : common) s.push_back({x, 0});
    if (f == "exp" || f == "expf")
        for (double x : {709.782712893384, 709.7827128933841, -745.1332191019411, -745.1332191019412, -708.3964185322641,
                         708.0, -708.0, 88.72283935546875, 88.72284698486328, -103.97207641601562, -87.33654022216797})
            s.push_back({x, 0});
    // For k from 0 to 22, 10^k is exactly a double and its logarithm an integer, so a correct
    // log10 has no rounding error to hide behind.
    if (f == "log10")
        for (int k = -22; k <= 22; ++k) s.push_back({std::pow(10.0, k), 0});
    // Doubles near 1e22 are 2^21 apart, many periods of the sine, so a result is right only if the
    // reduction treats the argument as exact.
    if (f == "sin")
        for (double x : {3.14, 3.141592653589793, 1.5707963267948966, 1e22, 0x1p1023, 1e6, 0x1p20, 0x1.fffffffffffffp19,
                         6381956970095103.0 * 0x1p797, 5.319372648326541e255})
            s.push_back({x, 0});
    return s;
}

Argument draw(const std::string& f, Draw& d) {
    // Splits the draws into tenths: for exp, kind < 5 sends half of them to the model's range and
    // the rest to wider or harder ones.
    const std::uint64_t kind = d.below(10);
    if (f == "exp") {
        if (kind < 5) return {d.uniform(-12.0, 24.0), 0};  // the model: -11.1 .. 23.1
        if (kind < 9) return {d.uniform(-745.2, 709.8), 0};
        return {(d.below(2) ? 1 : -1) * d.log_uniform(0x1p-60, 1.0), 0};
    }
    if (f == "log") {
        if (kind < 5) return {d.uniform(0.5, 1.1), 0};  // the model: 0.565 .. 1.057
        if (kind < 8) return {d.any_positive(), 0};
        // Close to 1 the logarithm goes to 0, so a small absolute error becomes a large relative
        // one.
        return {1.0 + (d.below(2) ? 1 : -1) * d.log_uniform(0x1p-53, 0x1p-6), 0};
    }
    if (f == "log10") {
        if (kind < 5) return {d.log_uniform(100.0, 1e7), 0};  // the model: 120 .. 6.3e6
        if (kind < 8) return {d.any_positive(), 0};
        return {1.0 + (d.below(2) ? 1 : -1) * d.log_uniform(0x1p-53, 0x1p-6), 0};
    }
    if (f == "pow") {
        switch (kind) {  // the model's call sites first
            case 0: return {d.log_uniform(50.0, 2e13), 0.25};
            case 1: return {d.log_uniform(1e-16, 0.05), one_third_single};
            case 2: return {d.log_uniform(1e-11, 0.01), 1.75};
            case 3: return {10.0, d.uniform(0.5, 4.0)};
            case 4: return {d.log_uniform(1e-4, 2e-3), 0.75};
            case 5: return {d.uniform(0.6, 1.1), 1.5};
            // The exponent multiplies the error of log x, here up to 250000-fold. Many of these
            // results overflow: 0.94^-250000 is about e^15469.
            case 6: return {d.uniform(0.94, 1.03), d.uniform(-250000.0, 4000.0)};
            case 7: {  // any x, y with a finite, normal result mostly
                const double x = d.any_positive();
                const double l = std::log(x);
                // Choosing y = t / ln x makes x^y = e^t with t between -745 and 709. For x = 2^100
                // and t = 693.1, y is about 10 and the result about 2^1000. x = 1 has logarithm 0
                // and must not be divided by.
                return {x, l == 0 ? d.uniform(-1e6, 1e6) : d.uniform(-745.0, 709.0) / l};
            }
            case 8: return {d.any_positive(), d.uniform(-20.0, 20.0)};
            default: {  // negative x, integer y
                const double x = -d.log_uniform(1e-3, 1e3);
                // A negative base has a real power only for an integer exponent; floor yields even
                // and odd ones, so both signs of the result occur.
                return {x, std::floor(d.uniform(-60.0, 60.0))};
            }
        }
    }
    if (f == "sin") {
        if (kind < 5) return {d.uniform(0.0, 3.2), 0};  // the model: 0 .. 3.14
        if (kind < 7) return {d.uniform(-1e6, 1e6), 0};
        if (kind < 8) return {(d.below(2) ? 1 : -1) * d.any_positive(), 0};
        if (kind < 9) {  // next to multiples of pi/2
            const double n = std::floor(d.uniform(1.0, 1e5));
            // The offset is relative, so n = 2 lands within about 3e-12 of pi, where the reduction
            // cancels nearly all leading digits.
            return {n * 1.5707963267948966 * (1 + d.uniform(-1e-12, 1e-12)), 0};
        }
        return {(d.below(2) ? 1 : -1) * d.log_uniform(0x1p-40, 1.0), 0};
    }
    if (f == "expf") {
        if (kind < 5) return {static_cast<float>(d.uniform(-12.0, 3.0)), 0};  // the model: -11.1 .. 2.3
        return {static_cast<float>(d.uniform(-104.0, 89.0)), 0};
    }
    if (f == "logf") {
        if (kind < 5) return {static_cast<float>(d.log_uniform(1e-5, 6.0)), 0};  // the model: 1.6e-5 .. 5.3
        return {d.any_positive_float(), 0};
    }
    throw std::invalid_argument("unknown function " + f);
}

double own(const std::string& f, Argument a) {
    if (f == "exp") return exp_own(a.x);
    if (f == "log") return log_own(a.x);
    if (f == "log10") return log10_own(a.x);
    if (f == "pow") return pow_own(a.x, a.y);
    if (f == "sin") return sin_own(a.x);
    if (f == "expf") return expf_own(static_cast<float>(a.x));
    return logf_own(static_cast<float>(a.x));
}

double system(const std::string& f, Argument a) {
    if (f == "exp") return std::exp(a.x);
    if (f == "log") return std::log(a.x);
    if (f == "log10") return std::log10(a.x);
    if (f == "pow") return std::pow(a.x, a.y);
    if (f == "sin") return std::sin(a.x);
    // The cast selects the float overload; without it the double precision exp would be measured
    // instead.
    if (f == "expf") return std::exp(static_cast<float>(a.x));
    return std::log(static_cast<float>(a.x));
}

// The fast phase's value as a double-double times 2^m, and whether its
// rounding was sure; false where the function took another path.
bool fast_phase(const std::string& f, Argument a, DD& v, std::int64_t& m, bool& sure, double& bound) {
    // Receives the rounded result that sure_rounding produces; only its verdict is used here.
    double out;
    m = 0;
    // Up to this limit the result is a normal double: e^708 is about 3.0e307 and e^-708 about
    // 3.3e-308.
    if (f == "exp" && std::fabs(a.x) <= 708.0) {
        const Scaled s = exp_fast(a.x, 0.0);
        v = {s.hi, s.lo};
        m = s.m;
        bound = exp_bound;
        sure = sure_rounding(s.hi, s.lo, s.hi * exp_bound, out);
        return true;
    }
    std::uint64_t ix;
    if ((f == "log" || f == "log10") && log_argument(a.x, ix)) {
        v = log_fast(ix);
        if (f == "log10") {
            // Multiplies ln x by 1/ln 10, both in two parts. two_prod keeps the rounding error of
            // the leading product, the cross terms go into the low part, and the product of the
            // two low parts is too small to matter.
            DD p = two_prod(v.hi, tables::inv_ln10_hi);
            p.lo += v.hi * tables::inv_ln10_lo + v.lo * tables::inv_ln10_hi;
            v = p;
        }
        bound = log_bound;
        sure = sure_rounding(v.hi, v.lo, std::fabs(v.hi) * log_bound, out);
        return true;
    }
    if (f == "pow" && a.x > 0 && log_argument(a.x, ix) && std::isfinite(a.y) && a.y != 0 &&
        !(a.y == 2.0 || a.y == 1.0 || a.y == -1.0 || a.y == 0.5)) {
        const DD l = log_fast(ix);
        // Forms y ln x in double-double, since an absolute error in this exponent becomes a
        // relative error of the same size in the power.
        const DD zy = two_prod(a.y, l.hi);
        const DD z = fast_two_sum(zy.hi, zy.lo + a.y * l.lo);
        // Written as a negated comparison so that a NaN, possible when the product overflows, also
        // returns false.
        if (!(std::fabs(z.hi) <= 708.0)) return false;
        const Scaled s = exp_fast(z.hi, z.lo);
        v = {s.hi, s.lo};
        m = s.m;
        // The error of y ln x grows with its size, so the bound has a part proportional to |z|.
        bound = pow_bound + std::fabs(z.hi) * pow_bound_slope;
        sure = sure_rounding(s.hi, s.lo, s.hi * bound, out);
        return true;
    }
    if (f == "sin" && std::fabs(a.x) >= 0x1p-26 && std::isfinite(a.x)) {
        const Reduced q = reduce_pio2(std::fabs(a.x));
        v = sincos_fast(q.r, q.quadrant & 1);
        // Only |x| was reduced, so the sign of x returns here, as sine is odd. Odd quadrants use
        // the cosine, and quadrants 2 and 3 are negative: for x = -4, quadrant 3 with r = -0.712
        // gives cos r = 0.757, and the two minus signs cancel.
        const double sign = ((q.quadrant & 2) ? -1.0 : 1.0) * (a.x < 0 ? -1.0 : 1.0);
        v = {sign * v.hi, sign * v.lo};
        bound = sin_bound;
        sure = sure_rounding(v.hi, v.lo, std::fabs(v.hi) * sin_bound, out);
        return true;
    }
    return false;
}

// The quick phase's value, as for fast_phase.
bool quick_phase(const std::string& f, Argument a, DD& v, std::int64_t& m, bool& sure, double& bound) {
    double out;
    std::uint64_t ix;
    m = 0;
    if (f == "exp" && std::fabs(a.x) <= 708.0) {
        const Scaled s = exp_quick(a.x, 0.0);
        v = {s.hi, s.lo};
        m = s.m;
        bound = exp_quick_bound;
    } else if (f == "log10" && log_argument(a.x, ix) && log_reduce(ix).e != 0) {
        v = log10_quick(log_reduce(ix));
        // This bound is absolute; dividing by the value makes it relative, as the shared test at
        // the end and PhaseReport::add expect.
        bound = log10_quick_bound(v.hi) / std::fabs(v.hi);
    } else if (f == "pow" && a.y == one_third_single && a.x >= 0x1p-960 && std::isfinite(a.x)) {
        v = third_power_quick(to_bits(a.x), a.x);
        bound = third_quick_bound;
    } else if (f == "pow" && a.x == 10.0 && std::isfinite(a.y) && std::fabs(y_ln10(a.y).hi) <= 708.0 &&
               !(a.y == 2.0 || a.y == 1.0 || a.y == -1.0 || a.y == 0.5 || a.y == 0.25 || a.y == 0)) {
        const DD z = y_ln10(a.y);
        const Scaled s = exp_quick(z.hi, z.lo);
        v = {s.hi, s.lo};
        m = s.m;
        bound = exp_quick_bound;
    } else {
        return false;
    }
    sure = sure_rounding(v.hi, v.lo, std::fabs(v.hi) * bound, out);
    return true;
}

// Holds the exact value of the last compute call in v_, which the other methods read, so compute
// must come first. d_ and t_ are scratch. The object owns MPFR memory, hence no copies, and each
// thread has its own.
class Exact {
public:
    Exact() {
        mpfr_inits2(256, v_, d_, t_, static_cast<mpfr_ptr>(nullptr));
        // 53 bits hold any double without rounding, so MPFR sees the very argument the functions
        // saw.
        mpfr_inits2(53, x_, y_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Exact() { mpfr_clears(v_, d_, t_, x_, y_, static_cast<mpfr_ptr>(nullptr)); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;

    // The exact value (to 256 bits) of f at a; false if it is NaN.
    bool compute(const std::string& f, Argument a) {
        mpfr_set_d(x_, a.x, MPFR_RNDN);
        mpfr_set_d(y_, a.y, MPFR_RNDN);
        if (f == "exp" || f == "expf") mpfr_exp(v_, x_, MPFR_RNDN);
        else if (f == "log" || f == "logf") mpfr_log(v_, x_, MPFR_RNDN);
        else if (f == "log10") mpfr_log10(v_, x_, MPFR_RNDN);
        else if (f == "pow") mpfr_pow(v_, x_, y_, MPFR_RNDN);
        else mpfr_sin(v_, x_, MPFR_RNDN);
        return !mpfr_nan_p(v_);
    }
    // The correct rounding of the exact value.
    double rounded(bool single) {
        // Single precision is rounded straight from the 256-bit value; going through double first
        // would round twice.
        return single ? static_cast<double>(mpfr_get_flt(v_, MPFR_RNDN)) : mpfr_get_d(v_, MPFR_RNDN);
    }
    // |r - exact| in ulp of the exact value (ulp of its binade, the least subnormal at least).
    double ulp_error(double r, bool single) {
        if (mpfr_zero_p(v_)) return r == 0 ? 0 : inf;
        const double ref = rounded(single);
        // An infinity has no distance in ulp: it either matches the correct rounding or counts as
        // an infinite error.
        if (std::isinf(ref) || std::isinf(r)) return r == ref ? 0 : inf;
        const long e = mpfr_get_exp(v_);  // v = m 2^e, 0.5 <= |m| < 1
        // For an exact value of 1, e is 1 and the ulp 2^-52 (2^-23 in single precision). The lower
        // limit keeps the spacing of subnormals, which stops shrinking.
        const long ulp_exp = single ? std::max(e - 24, -149L) : std::max(e - 53, -1074L);
        mpfr_set_d(t_, r, MPFR_RNDN);
        mpfr_sub(d_, t_, v_, MPFR_RNDN);
        mpfr_abs(d_, d_, MPFR_RNDN);
        mpfr_mul_2si(d_, d_, -ulp_exp, MPFR_RNDN);
        // Rounded up, so that the conversion never understates an error.
        return mpfr_get_d(d_, MPFR_RNDU);
    }
    // log2 of |(hi + lo) 2^m - exact| / |exact|.
    double log2_relative_error(DD v, std::int64_t m) {
        // -1000 stands for no error and is also where PhaseReport's maxima start.
        if (mpfr_zero_p(v_) || mpfr_inf_p(v_)) return -1000;
        mpfr_set_d(t_, v.hi, MPFR_RNDN);
        mpfr_add_d(t_, t_, v.lo, MPFR_RNDN);
        // Scaling inside MPFR avoids the rounding or overflow that applying 2^m to a double could
        // bring.
        mpfr_mul_2si(t_, t_, m, MPFR_RNDN);
        mpfr_sub(d_, t_, v_, MPFR_RNDN);
        if (mpfr_zero_p(d_)) return -1000;
        mpfr_div(d_, d_, v_, MPFR_RNDN);
        mpfr_abs(d_, d_, MPFR_RNDN);
        mpfr_log2(d_, d_, MPFR_RNDN);
        return mpfr_get_d(d_, MPFR_RNDN);
    }

private:
    mpfr_t v_, d_, t_, x_, y_;
};

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 holds, so the signs are compared too.
    return a == b && std::signbit(a) == std::signbit(b);
}

void check_range(const std::string& f, std::uint64_t begin, std::uint64_t end, std::uint64_t seed,
                 const std::vector<Argument>& special, FunctionReport& r) {
    const bool single = f == "expf" || f == "logf";
    Exact exact;
    for (std::uint64_t i = begin; i < end; ++i) {
        Draw d(seed, i);
        // The special values take the first indexes, so whichever threads own those indexes check
        // them.
        Argument a = i < special.size() ? special[i] : draw(f, d);
        // Special values are doubles; rounding here gives all three evaluations the same float.
        if (single) a.x = static_cast<float>(a.x);
        const double o = own(f, a);
        const double s = system(f, a);
        ++r.count;
        if (!exact.compute(f, a)) {  // NaN
            r.correctly_rounded += std::isnan(o);
            r.nan_mismatches += !std::isnan(o);
            r.system_correctly_rounded += std::isnan(s);
            continue;
        }
        if (std::isnan(o)) {
            ++r.nan_mismatches;
            r.max_ulp = inf;
            continue;
        }
        const double ref = exact.rounded(single);
        if (same(o, ref)) {
            ++r.correctly_rounded;
        } else {
            r.miss_x = a.x;
            r.miss_y = a.y;
        }
        r.system_correctly_rounded += same(s, ref);
        const double e = exact.ulp_error(o, single);
        if (e > r.max_ulp) {
            r.max_ulp = e;
            r.max_ulp_x = a.x;
            r.max_ulp_y = a.y;
        }
        if (!std::isnan(s)) r.system_max_ulp = std::max(r.system_max_ulp, exact.ulp_error(s, single));
        DD v;
        std::int64_t m;
        bool sure;
        double bound;
        // v, m, sure and bound have values only when the phase returns true.
        if (!single && fast_phase(f, a, v, m, sure, bound)) r.fast.add(exact.log2_relative_error(v, m), bound, sure);
        if (!single && quick_phase(f, a, v, m, sure, bound))
            r.quick.add(exact.log2_relative_error(v, m), bound, sure);
    }
}

}  // namespace

void PhaseReport::add(double log2_error_of_one, double bound, bool sure) {
    log2_error = std::max(log2_error, log2_error_of_one);
    // The logarithm of error over bound: an error of 2^-70 against a bound of 2^-68 gives -2, and
    // 0 or more means the bound failed.
    log2_margin = std::max(log2_margin, log2_error_of_one - std::log2(bound));
    ++count;
    doubtful += !sure;
}

void PhaseReport::merge(const PhaseReport& other) {
    log2_error = std::max(log2_error, other.log2_error);
    log2_margin = std::max(log2_margin, other.log2_margin);
    count += other.count;
    doubtful += other.doubtful;
}

std::vector<std::string> function_names() { return {"exp", "log", "log10", "pow", "sin", "expf", "logf"}; }

FunctionReport check_function(const std::string& name, std::uint64_t count, std::uint64_t seed, int threads) {
    const std::vector<Argument> special = specials(name);
    // A smaller count would leave out some special values.
    count = std::max<std::uint64_t>(count, special.size());
    threads = std::max(1, threads);
    std::vector<FunctionReport> parts(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The ranges meet without gap or overlap: 10 arguments in 4 threads give 0-2, 2-5, 5-7 and
        // 7-10, ends excluded. count times threads must fit in 64 bits.
        const std::uint64_t begin = count * t / threads, end = count * (t + 1) / threads;
        // t, begin and end are copied because they change or end with each pass of the loop; what
        // is captured by reference lives until the join.
        workers.emplace_back([&, t, begin, end] {
            check_range(name, begin, end, seed, special, parts[t]);
            mpfr_free_cache();  // this thread's constants (pi, log 2, ...)
        });
    }
    for (auto& w : workers) w.join();
    FunctionReport r;
    r.name = name;
    for (const FunctionReport& p : parts) {
        r.count += p.count;
        r.correctly_rounded += p.correctly_rounded;
        r.nan_mismatches += p.nan_mismatches;
        if (p.correctly_rounded != p.count) {
            r.miss_x = p.miss_x;
            r.miss_y = p.miss_y;
        }
        r.system_correctly_rounded += p.system_correctly_rounded;
        r.system_max_ulp = std::max(r.system_max_ulp, p.system_max_ulp);
        r.fast.merge(p.fast);
        r.quick.merge(p.quick);
        // r.count already includes this part, so equality means that no earlier part had
        // arguments.
        if (p.max_ulp > r.max_ulp || r.count == p.count) {
            if (p.max_ulp >= r.max_ulp) {
                r.max_ulp = p.max_ulp;
                r.max_ulp_x = p.max_ulp_x;
                r.max_ulp_y = p.max_ulp_y;
            }
        }
    }
    mpfr_free_cache();
    return r;
}

}  // namespace convcast::numerics::accuracy

// The numerics functions: Annex F's special values, exact cases, the same
// bits whether a value is computed alone or in a loop over many, and the
// accuracy against MPFR on a few hundred thousand arguments per function.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <algorithm>
#include <limits>
#include <string>
#include <random>
#include <vector>

#include "numerics/accuracy.h"
#include "numerics/batch.h"
#include "numerics/exp_log.h"
#include "numerics/pow.h"
#include "numerics/sin.h"
#include "numerics/single.h"

namespace convcast::numerics {
namespace {

using namespace detail;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float inff = std::numeric_limits<float>::infinity();

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Equal bit for bit (the sign of a zero counts); any NaN equals any NaN.
::testing::AssertionResult Same(double expected, double actual) {
    if ((std::isnan(expected) && std::isnan(actual)) || bits(expected) == bits(actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << ", got " << actual;
}

TEST(NumericsSpecialValues, ExpAndLog) {
    EXPECT_TRUE(Same(1.0, exp_own(0.0)));
    EXPECT_TRUE(Same(1.0, exp_own(-0.0)));
    EXPECT_TRUE(Same(inf, exp_own(inf)));
    EXPECT_TRUE(Same(0.0, exp_own(-inf)));
    EXPECT_TRUE(Same(nan, exp_own(nan)));
    EXPECT_TRUE(Same(inf, exp_own(709.7827128933841)));                   // just above ln(DBL_MAX)
    EXPECT_TRUE(Same(0x1.fffffffffff2ap+1023, exp_own(709.782712893384)));  // just below
    EXPECT_TRUE(Same(0x1p-1074, exp_own(-745.1332191019411)));              // rounds up to the least subnormal
    EXPECT_TRUE(Same(0.0, exp_own(-745.1332191019412)));                    // rounds down to 0
    EXPECT_TRUE(Same(0.0, log_own(1.0)));
    EXPECT_TRUE(Same(-inf, log_own(0.0)));
    EXPECT_TRUE(Same(-inf, log_own(-0.0)));
    EXPECT_TRUE(Same(nan, log_own(-1.0)));
    EXPECT_TRUE(Same(nan, log_own(-inf)));
    EXPECT_TRUE(Same(inf, log_own(inf)));
    EXPECT_TRUE(Same(nan, log_own(nan)));
    EXPECT_TRUE(Same(-0x1.74385446d71c3p+9, log_own(0x1p-1074)));  // -1074 ln 2
    EXPECT_TRUE(Same(0.0, log10_own(1.0)));
    EXPECT_TRUE(Same(-inf, log10_own(0.0)));
    EXPECT_TRUE(Same(nan, log10_own(-2.0)));
    for (int k = -22; k <= 22; ++k) EXPECT_TRUE(Same(k, log10_own(std::pow(10.0, k)))) << k;  // 10^k exact for |k| <= 22
}

TEST(NumericsSpecialValues, Pow) {
    const double odd = 3.0, even = 4.0, frac = 0.5;
    EXPECT_TRUE(Same(1.0, pow_own(nan, 0.0)));
    EXPECT_TRUE(Same(1.0, pow_own(nan, -0.0)));
    EXPECT_TRUE(Same(1.0, pow_own(1.0, nan)));
    EXPECT_TRUE(Same(1.0, pow_own(1.0, inf)));
    EXPECT_TRUE(Same(1.0, pow_own(-1.0, inf)));
    EXPECT_TRUE(Same(1.0, pow_own(-1.0, -inf)));
    EXPECT_TRUE(Same(nan, pow_own(nan, 1.5)));
    EXPECT_TRUE(Same(nan, pow_own(2.0, nan)));
    EXPECT_TRUE(Same(-inf, pow_own(-0.0, -odd)));
    EXPECT_TRUE(Same(inf, pow_own(0.0, -odd)));
    EXPECT_TRUE(Same(inf, pow_own(-0.0, -even)));
    EXPECT_TRUE(Same(inf, pow_own(-0.0, -frac)));
    EXPECT_TRUE(Same(inf, pow_own(0.0, -inf)));
    EXPECT_TRUE(Same(-0.0, pow_own(-0.0, odd)));
    EXPECT_TRUE(Same(0.0, pow_own(-0.0, even)));
    EXPECT_TRUE(Same(0.0, pow_own(-0.0, frac)));
    EXPECT_TRUE(Same(0.0, pow_own(-0.0, 0.5)));
    EXPECT_TRUE(Same(inf, pow_own(0.5, -inf)));
    EXPECT_TRUE(Same(0.0, pow_own(2.0, -inf)));
    EXPECT_TRUE(Same(0.0, pow_own(-0.5, inf)));
    EXPECT_TRUE(Same(inf, pow_own(-2.0, inf)));
    EXPECT_TRUE(Same(-0.0, pow_own(-inf, -odd)));
    EXPECT_TRUE(Same(0.0, pow_own(-inf, -even)));
    EXPECT_TRUE(Same(-inf, pow_own(-inf, odd)));
    EXPECT_TRUE(Same(inf, pow_own(-inf, frac)));
    EXPECT_TRUE(Same(inf, pow_own(-inf, 0.5)));
    EXPECT_TRUE(Same(0.0, pow_own(inf, -frac)));
    EXPECT_TRUE(Same(inf, pow_own(inf, frac)));
    EXPECT_TRUE(Same(nan, pow_own(-8.0, 1.0 / 3.0)));
    EXPECT_TRUE(Same(nan, pow_own(-inf * 0 + -2.0, 0.5)));
}

TEST(NumericsExactCases, PowersOfNegativeAndPositiveBases) {
    EXPECT_TRUE(Same(-512.0, pow_own(-8.0, 3.0)));
    EXPECT_TRUE(Same(4096.0, pow_own(-8.0, 4.0)));
    EXPECT_TRUE(Same(-0.125, pow_own(-2.0, -3.0)));
    EXPECT_TRUE(Same(0x1p-1074, pow_own(2.0, -1074.0)));
    EXPECT_TRUE(Same(0x1p1023, pow_own(2.0, 1023.0)));
    EXPECT_TRUE(Same(inf, pow_own(2.0, 1024.0)));
    EXPECT_TRUE(Same(-inf, pow_own(-2.0, 1025.0)));
    EXPECT_TRUE(Same(1e22, pow_own(10.0, 22.0)));
    EXPECT_TRUE(Same(3.0, pow_own(9.0, 0.5)));
    EXPECT_TRUE(Same(2.0, pow_own(16.0, 0.25)));
    EXPECT_TRUE(Same(8.0, pow_own(16.0, 0.75)));
    EXPECT_TRUE(Same(27.0, pow_own(9.0, 1.5)));
    // (2^27 - 1)^2 lies midway between two doubles: one rounding, to even.
    const double m = 134217727.0;
    EXPECT_TRUE(Same(m * m, pow_own(m, 2.0)));
    EXPECT_TRUE(Same(std::sqrt(2.0), pow_own(2.0, 0.5)));
    // Results just below 2^-1021 from the accurate phase are normal: one rounding.
    EXPECT_TRUE(Same(0x1.ffd9f63b2af35p-1022, pow_own(0x1.e019c0789ff93p+68, -0x1.da252a87e237p+3)));
}

TEST(NumericsSpecialValues, SinAndSinglePrecision) {
    EXPECT_TRUE(Same(0.0, sin_own(0.0)));
    EXPECT_TRUE(Same(-0.0, sin_own(-0.0)));
    EXPECT_TRUE(Same(0x1p-1074, sin_own(0x1p-1074)));
    EXPECT_TRUE(Same(nan, sin_own(inf)));
    EXPECT_TRUE(Same(nan, sin_own(-inf)));
    EXPECT_TRUE(Same(nan, sin_own(nan)));
    EXPECT_TRUE(Same(0x1.1a62633145c07p-53, sin_own(3.141592653589793)));  // pi - (pi rounded)
    EXPECT_TRUE(Same(0x1.460b8ae1c886ep-3, sin_own(-0x1p1000)));  // Payne and Hanek
    EXPECT_EQ(1.0f, expf_own(0.0f));
    EXPECT_EQ(inff, expf_own(inff));
    EXPECT_EQ(0.0f, expf_own(-inff));
    EXPECT_EQ(inff, expf_own(88.72284f));
    EXPECT_EQ(0x1p-149f, expf_own(-103.9720764f));
    EXPECT_TRUE(std::isnan(expf_own(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(0.0f, logf_own(1.0f));
    EXPECT_FALSE(std::signbit(logf_own(1.0f)));
    EXPECT_EQ(-inff, logf_own(0.0f));
    EXPECT_EQ(inff, logf_own(inff));
    EXPECT_TRUE(std::isnan(logf_own(-1.0f)));
    EXPECT_EQ(-0x1.9d1da0p+6f, logf_own(0x1p-149f));  // -149 ln 2
}

// exp in single precision rounds as the C libraries' expf (glibc, musl) on
// every float argument: the model's environment profile keeps the bytes it
// has with them. glibc on x86-64 picks a variant with fused multiply-adds at
// run time, which rounds two of the 2.2 billion arguments otherwise; with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2 (the test
// NumericsExpfAsTheCLibraryWithoutFmaPaths) none may differ.
TEST(NumericsSinglePrecision, ExpRoundsAsTheCLibraryOnEveryFloat) {
#if !defined(__GLIBC__) || !defined(__x86_64__)
    GTEST_SKIP() << "compared with glibc's expf on x86-64 only";
#else
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool plain_variant = tunables != nullptr && std::strstr(tunables, "-FMA") != nullptr;
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::uint64_t> mismatches(threads, 0);
    std::vector<float> example(threads, 0.0f);
    std::vector<std::thread> pool;
    const std::uint64_t span = (1ULL << 32) / threads + 1;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            const std::uint64_t end = std::min<std::uint64_t>((t + 1) * span, 1ULL << 32);
            for (std::uint64_t u = t * span; u < end; ++u) {
                const auto word = static_cast<std::uint32_t>(u);
                float x;
                std::memcpy(&x, &word, sizeof x);
                const float a = expf_own(x);
                const float b = std::exp(x);
                if (std::memcmp(&a, &b, sizeof a) != 0 && !(std::isnan(a) && std::isnan(b))) {
                    ++mismatches[t];
                    example[t] = x;
                }
            }
        });
    for (std::thread& t : pool) t.join();
    std::uint64_t total = 0;
    float where = 0;
    for (unsigned t = 0; t < threads; ++t) {
        total += mismatches[t];
        if (mismatches[t] != 0) where = example[t];
    }
    EXPECT_LE(total, plain_variant ? 0u : 2u) << "e.g. at x = " << std::hexfloat << where;
#endif
}

// One value at a time through a function the compiler cannot see into.
template <typename F>
[[gnu::noinline]] double alone(F f, double x) {
    return f(x);
}

TEST(NumericsSameBits, AloneOrInALoopOverLevels) {
    std::vector<double> x(1003);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -12.0 + 36.0 * static_cast<double>(i) / x.size();
    std::vector<double> e(x.size()), l(x.size()), p(x.size()), s(x.size());
    // The loops a sweep over levels has: the same inline code for every element.
    for (std::size_t i = 0; i < x.size(); ++i) e[i] = exp_own(x[i]);
    for (std::size_t i = 0; i < x.size(); ++i) l[i] = log_own(x[i] + 13.0);
    for (std::size_t i = 0; i < x.size(); ++i) p[i] = pow_own(x[i] + 13.0, 0.25);
    for (std::size_t i = 0; i < x.size(); ++i) s[i] = sin_own(x[i]);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_TRUE(Same(alone([](double v) { return exp_own(v); }, x[i]), e[i]));
        EXPECT_TRUE(Same(alone([](double v) { return log_own(v + 13.0); }, x[i]), l[i]));
        EXPECT_TRUE(Same(alone([](double v) { return pow_own(v + 13.0, 0.25); }, x[i]), p[i]));
        EXPECT_TRUE(Same(alone([](double v) { return sin_own(v); }, x[i]), s[i]));
    }
}

// The functions over arrays against the scalar functions, bit for bit: the
// lanes (where this processor has them), the scalar calls and the public
// entry, on the model's ranges, on random bit patterns of the whole domain
// (each lane's range test and its fallback) and on the special values, over
// a length that leaves a remainder after the lanes of four, over lists of one
// to seven values, and in place.
struct ArrayFunction {
    const char* name;
    void (*entry)(const double*, double*, int);
    void (*scalar)(const double*, double*, int);
    bool (*lanes)(const double*, double*, int);
    double (*reference)(double);
    double model_lo, model_hi;  // the model's range, log-uniform if lo > 0
};

TEST(NumericsArrays, LanesAndScalarCallsGiveTheScalarFunctionsBits) {
    using namespace batch_detail;
    const ArrayFunction functions[] = {
        {"exp", exp_n, exp_scalar, exp_lanes, [](double x) { return exp_own(x); }, -60.0, 30.0},
        {"log10", log10_n, log10_scalar, log10_lanes, [](double x) { return log10_own(x); }, 120.0, 1e8},
        {"pow(x, 0.25)", pow_quarter_n, pow_quarter_scalar, pow_quarter_lanes,
         [](double x) { return pow_own(x, 0.25); }, 10.0, 1e15},
        {"pow(x, 1/3)", pow_third_n, pow_third_scalar, pow_third_lanes,
         [](double x) { return pow_own(x, 0x1.555556p-2); }, 1e-14, 1.0},
        {"pow(10, y)", pow_ten_n, pow_ten_scalar, pow_ten_lanes, [](double y) { return pow_own(10.0, y); }, -1.0, 4.0},
        {"pow(x, 1.75)", pow_seven_quarters_n, pow_seven_quarters_scalar, pow_seven_quarters_lanes,
         [](double x) { return pow_own(x, 1.75); }, 1e-10, 0.02},
    };
    const std::vector<double> special = {0.0, -0.0, 1.0, -1.0, 2.0, 0.5, 0.25, 0x1.555556p-2, 3.0, 10.0, 120.0,
                                         0x1p-1074, 0x1p-1022, 0x1p-961, 0x1p-901, 0x1p900, 0x1p1000, 0x1p1023,
                                         300.0, 300.5, 708.0, 708.5, -708.5, 745.0, -745.5, 1e300, -1e300, inf, -inf,
                                         nan,
                                         // x^1.75: exact (16^1.75 = 128), a midpoint (201^7 needs 54 bits),
                                         // the ends of the lanes' range
                                         16.0, 1632240801.0, 0x1p-400, 0x1.fffffffffffffp-401, 0x1p400,
                                         0x1.0000000000001p400};
    std::mt19937_64 random(29);
    for (const ArrayFunction& f : functions) {
        SCOPED_TRACE(f.name);
        std::vector<double> x(200003);
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i < special.size()) {
                x[i] = special[i];
            } else if (i % 2) {
                const std::uint64_t b = random();
                std::memcpy(&x[i], &b, sizeof b);
            } else {
                const double u = std::uniform_real_distribution<double>(0, 1)(random);
                x[i] = f.model_lo > 0 ? f.model_lo * std::pow(f.model_hi / f.model_lo, u)
                                      : f.model_lo + (f.model_hi - f.model_lo) * u;
            }
        }
        const int n = static_cast<int>(x.size());
        std::vector<double> entry(x.size()), scalar(x.size()), lanes(x.size()), in_place = x;
        f.entry(x.data(), entry.data(), n);
        f.scalar(x.data(), scalar.data(), n);
        const bool has_lanes = f.lanes(x.data(), lanes.data(), n);
        if (has_lanes) (void)f.lanes(in_place.data(), in_place.data(), n);
        // Lists shorter than four and with each remainder, from the start.
        for (int length = 1; length <= 7; ++length) {
            std::vector<double> short_lanes(x.size(), 0.0);
            if (!f.lanes(x.data(), short_lanes.data(), length)) break;
            for (int i = 0; i < length; ++i)
                EXPECT_TRUE(Same(f.reference(x[i]), short_lanes[i])) << length << " values, at " << i;
            for (int i = length; i < 8; ++i) EXPECT_EQ(short_lanes[i], 0.0) << "written beyond " << length;
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < x.size() && wrong < 10; ++i) {
            const double expected = f.reference(x[i]);
            const bool ok = Same(expected, entry[i]) && Same(expected, scalar[i]) &&
                            (!has_lanes || (Same(expected, lanes[i]) && Same(expected, in_place[i])));
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << "at x = " << std::hexfloat << x[i] << ": " << expected << " expected, " << entry[i]
                              << ", " << scalar[i] << ", " << lanes[i] << ", " << in_place[i];
            }
        }
    }
}

// Every function below 1 ulp on 300,000 arguments (the model's ranges, the
// whole domain, the special values); accuracy_check does ten million.
class NumericsAccuracy : public ::testing::TestWithParam<const char*> {};

TEST_P(NumericsAccuracy, BelowOneUlpAgainstMpfr) {
    const accuracy::FunctionReport r = accuracy::check_function(GetParam(), 300000, 2, 4);
    EXPECT_LT(r.max_ulp, 1.0) << "at x = " << std::hexfloat << r.max_ulp_x << ", y = " << r.max_ulp_y;
    EXPECT_EQ(0u, r.nan_mismatches);
    const double share = static_cast<double>(r.correctly_rounded) / static_cast<double>(r.count);
    // exp in single precision rounds as the C libraries do (below 0.502 ulp).
    EXPECT_GT(share, std::string(GetParam()) == "expf" ? 0.999 : 0.9999);
    // The error bounds that the rounding tests rely on hold, with room.
    EXPECT_LT(r.fast.log2_margin, -1.0);
    EXPECT_LT(r.quick.log2_margin, -1.0);
    RecordProperty("correctly_rounded_share", std::to_string(share));
    RecordProperty("max_ulp", std::to_string(r.max_ulp));
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, NumericsAccuracy,
                         ::testing::Values("exp", "log", "log10", "pow", "sin", "expf", "logf"));

}  // namespace
}  // namespace convcast::numerics

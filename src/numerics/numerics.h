#pragma once
// The model's elementary functions: exp, log, pow, log10 and sin in double
// precision, exp and log in single precision. They give the same bits on
// every machine and with every compiler: table-driven reductions and
// polynomials in a fixed order of IEEE 754 operations rounded to nearest,
// no fused multiply-add, no path chosen by the processor. The results are
// correctly rounded in all but very rare cases and always within 1 ulp; exp
// in single precision rounds as the C libraries' expf, within 0.502 ulp
// (docs/numerics.md gives the methods and the measured accuracy).
//
// Built with CONVCAST_SYSTEM_MATH they forward to the C library's functions,
// to compare speed and results; the model's output is then that of the C
// library and may differ between machines.

#include <cmath>

#if !defined(CONVCAST_SYSTEM_MATH)
#include "numerics/exp_log.h"
#include "numerics/pow.h"
#include "numerics/sin.h"
#include "numerics/single.h"
#endif

namespace convcast::numerics {

#if defined(CONVCAST_SYSTEM_MATH)
[[nodiscard]] inline double exp(double x) { return std::exp(x); }
[[nodiscard]] inline double log(double x) { return std::log(x); }
[[nodiscard]] inline double log10(double x) { return std::log10(x); }
[[nodiscard]] inline double pow(double x, double y) { return std::pow(x, y); }
[[nodiscard]] inline double sin(double x) { return std::sin(x); }
[[nodiscard]] inline float exp(float x) { return std::exp(x); }
[[nodiscard]] inline float log(float x) { return std::log(x); }
#else
[[nodiscard]] inline double exp(double x) { return detail::exp_own(x); }
[[nodiscard]] inline double log(double x) { return detail::log_own(x); }
[[nodiscard]] inline double log10(double x) { return detail::log10_own(x); }
[[nodiscard]] inline double pow(double x, double y) { return detail::pow_own(x, y); }
[[nodiscard]] inline double sin(double x) { return detail::sin_own(x); }
[[nodiscard]] inline float exp(float x) { return detail::expf_own(x); }
[[nodiscard]] inline float log(float x) { return detail::logf_own(x); }
#endif

}  // namespace convcast::numerics

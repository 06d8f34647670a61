#pragma once
// The elementary functions over arrays of arguments: out[i] = f(x[i]) for
// 0 <= i < n, each value the same bits as the scalar function of numerics.h
// gives for it (out may be x).
//
// On x86-64 processors with AVX2 and FMA (asked of the processor at run
// time) four arguments go through the quick phase of the scalar function at
// once: the same IEEE operations in the same order in each lane, the exact
// products of the quick phase by a fused multiply-subtract instead of
// Dekker's split (both give the product's rounding error exactly, so the same
// bits). A lane whose rounding the quick phase leaves in doubt, or whose
// argument lies outside the range the lanes handle, takes the scalar function.
// Elsewhere, and with CONVCAST_SYSTEM_MATH, each value is the scalar call.

namespace convcast::numerics {

void exp_n(const double* x, double* out, int n);           // exp(x)
void log10_n(const double* x, double* out, int n);         // log10(x)
void pow_quarter_n(const double* x, double* out, int n);   // pow(x, 0.25)
void pow_third_n(const double* x, double* out, int n);     // pow(x, 0x1.555556p-2), 1/3 in single precision
void pow_seven_quarters_n(const double* x, double* out, int n);  // pow(x, 1.75)
void pow_ten_n(const double* y, double* out, int n);       // pow(10, y)

// The two ways, for the tests: the scalar calls, and the lanes (false when
// this build or processor has none, out then untouched).
namespace batch_detail {
void exp_scalar(const double* x, double* out, int n);
void log10_scalar(const double* x, double* out, int n);
void pow_quarter_scalar(const double* x, double* out, int n);
void pow_third_scalar(const double* x, double* out, int n);
void pow_seven_quarters_scalar(const double* x, double* out, int n);
void pow_ten_scalar(const double* y, double* out, int n);
[[nodiscard]] bool exp_lanes(const double* x, double* out, int n);
[[nodiscard]] bool log10_lanes(const double* x, double* out, int n);
[[nodiscard]] bool pow_quarter_lanes(const double* x, double* out, int n);
[[nodiscard]] bool pow_third_lanes(const double* x, double* out, int n);
[[nodiscard]] bool pow_seven_quarters_lanes(const double* x, double* out, int n);
[[nodiscard]] bool pow_ten_lanes(const double* y, double* out, int n);
}  // namespace batch_detail

}  // namespace convcast::numerics

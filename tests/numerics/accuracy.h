#pragma once
// The accuracy sweep of the numerics functions against MPFR: for each
// function, arguments drawn over the ranges the model uses and over the
// whole domain, plus the special values; each result compared with the
// exact value (MPFR at 256 bits) in ulp, and with its correct rounding.

#include <cstdint>
#include <string>
#include <vector>

namespace convcast::numerics::accuracy {

struct FunctionReport {
    std::string name;
    std::uint64_t count = 0;              // arguments checked
    std::uint64_t correctly_rounded = 0;  // results equal to the correct rounding
    double max_ulp = 0;                   // largest error, in ulp of the exact value
    double max_ulp_x = 0, max_ulp_y = 0;  // where it is
    std::uint64_t nan_mismatches = 0;     // NaN where the exact value is not, or the reverse
    double miss_x = 0, miss_y = 0;        // an argument not correctly rounded, if any
    // The same for the C library's function, for comparison.
    std::uint64_t system_correctly_rounded = 0;
    double system_max_ulp = 0;
    // The fast phase: its largest relative error (log2) and how often the
    // accurate phase was needed (-1 where the function has no such report).
    double fast_log2_error = -1000;
    double fast_log2_margin = -1000;  // log2 of the largest error over the bound the rounding test uses
    std::uint64_t accurate_phase = 0;
    // The quick phase in plain double arithmetic, where the function has one
    // (exp; pow with the exponent 1/3 in single precision, and with the base 10):
    // its largest error over its bound (log2), how often it was taken and how
    // often it left the rounding in doubt.
    double quick_log2_error = -1000;
    double quick_log2_margin = -1000;
    std::uint64_t quick_count = 0;
    std::uint64_t quick_doubtful = 0;
};

// The names the sweep knows: exp, log, log10, pow, sin, expf, logf.
[[nodiscard]] std::vector<std::string> function_names();

// Checks `count` arguments of the function (the special values among them),
// drawn from `seed`, in `threads` threads.
[[nodiscard]] FunctionReport check_function(const std::string& name, std::uint64_t count, std::uint64_t seed,
                                            int threads);

}  // namespace convcast::numerics::accuracy

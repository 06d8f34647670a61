#pragma once
// The accuracy sweep of the numerics functions against MPFR: for each
// function, arguments drawn over the ranges the model uses and over the
// whole domain, plus the special values; each result compared with the
// exact value (MPFR at 256 bits) in ulp, and with its correct rounding.

#include <cstdint>
#include <string>
#include <vector>

namespace convcast::numerics::accuracy {

// One phase of a function over the arguments where it was taken: its largest
// relative error (log2), that error over the bound its rounding test uses
// (log2: below 0 where the bound holds), and how often the bound left the
// rounding in doubt, so that the next phase decided it.
struct PhaseReport {
    double log2_error = -1000;
    double log2_margin = -1000;
    std::uint64_t count = 0;
    std::uint64_t doubtful = 0;

    void add(double log2_error_of_one, double bound, bool sure);
    void merge(const PhaseReport& other);
};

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
    // The phases that decide a rounding by an error bound: the fast phase in
    // double-double and, where the function has one, the quick phase in plain
    // double arithmetic (exp, log10; pow with the exponent 1/3 in single
    // precision, and with the base 10).
    PhaseReport fast;
    PhaseReport quick;
};

// The names the sweep knows: exp, log, log10, pow, sin, expf, logf.
[[nodiscard]] std::vector<std::string> function_names();

// Checks `count` arguments of the function (the special values among them),
// drawn from `seed`, in `threads` threads.
[[nodiscard]] FunctionReport check_function(const std::string& name, std::uint64_t count, std::uint64_t seed,
                                            int threads);

}  // namespace convcast::numerics::accuracy

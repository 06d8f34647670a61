// The accuracy of the numerics functions against MPFR, at full size:
//
//     accuracy_check [--count N] [--threads T] [--seed S] [FUNCTION...]
//
// checks N arguments (10,000,000 by default) of each function (exp, log,
// log10, pow, sin, expf, logf; all by default) and prints, per function, the
// largest error in ulp, the share of correctly rounded results, the same for
// the C library's function, the largest relative error of the fast phase
// (log2), its largest ratio to the bound that the phase's rounding test
// assumes (log2: negative is below) and how often the accurate phase ran. Exits 1 if an error reaches 1 ulp.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "numerics/accuracy.h"

int main(int argc, char** argv) {
    using namespace convcast::numerics::accuracy;
    std::uint64_t count = 10000000, seed = 1;
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    if (threads <= 0) threads = 1;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--count" && i + 1 < argc) count = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!a.empty() && a[0] != '-') names.push_back(a);
        else {
            std::fprintf(stderr, "usage: accuracy_check [--count N] [--threads T] [--seed S] [FUNCTION...]\n");
            return 2;
        }
    }
    if (names.empty()) names = function_names();
    std::printf("%-6s %10s %10s %12s %12s %12s %8s %8s %9s   %s\n", "", "arguments", "max ulp", "correct", "C max ulp",
                "C correct", "fast 2^", "/bound", "accurate", "largest error at");
    bool ok = true;
    for (const std::string& n : names) {
        const FunctionReport r = check_function(n, count, seed, threads);
        const double share = 100.0 * static_cast<double>(r.correctly_rounded) / static_cast<double>(r.count);
        const double system_share =
            100.0 * static_cast<double>(r.system_correctly_rounded) / static_cast<double>(r.count);
        std::printf("%-6s %10llu %10.4f %11.5f%% %12.4f %11.5f%% %8.1f %8.1f %9llu   x=%a y=%a\n", n.c_str(),
                    static_cast<unsigned long long>(r.count), r.max_ulp, share, r.system_max_ulp, system_share,
                    r.fast.log2_error, r.fast.log2_margin, static_cast<unsigned long long>(r.fast.doubtful),
                    r.max_ulp_x, r.max_ulp_y);
        if (r.quick.count > 0)
            std::printf("%-6s quick phase: %llu arguments, largest error 2^%.1f, %.1f over its bound, %.3f%% in doubt\n",
                        n.c_str(), static_cast<unsigned long long>(r.quick.count), r.quick.log2_error,
                        r.quick.log2_margin,
                        100.0 * static_cast<double>(r.quick.doubtful) / static_cast<double>(r.quick.count));
        if (r.correctly_rounded != r.count)
            std::printf("%-6s not correctly rounded at x=%a y=%a\n", n.c_str(), r.miss_x, r.miss_y);
        std::fflush(stdout);
        ok = ok && r.max_ulp < 1.0 && r.nan_mismatches == 0 && r.fast.log2_margin < 0 && r.quick.log2_margin < 0;
    }
    return ok ? 0 : 1;
}

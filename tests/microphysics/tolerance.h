#pragma once
// Comparison with values worked out outside the program (by hand, or with
// independent_values.py): within a few units in the last place of the
// expected value, or within a stated relative tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace convcast {

// Whether `actual` lies within `ulps` units in the last place of `expected`.
inline ::testing::AssertionResult within_ulps(double actual, double expected, int ulps) {
    const double e = std::fabs(expected);
    const double ulp = std::nextafter(e, std::numeric_limits<double>::infinity()) - e;
    const double difference = std::fabs(actual - expected);
    if (difference <= ulps * ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << actual << " is " << difference / ulp
                                         << " ulps from " << expected << " (at most " << ulps << " allowed)";
}

// Whether `actual` differs from `expected` by at most `tolerance` times |expected|.
inline ::testing::AssertionResult within_relative(double actual, double expected, double tolerance) {
    const double difference = std::fabs(actual - expected);
    if (difference <= tolerance * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << actual << " differs from " << expected
                                         << " by " << difference / std::fabs(expected)
                                         << " of it (at most " << tolerance << " allowed)";
}

}  // namespace convcast

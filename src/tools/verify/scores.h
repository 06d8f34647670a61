#pragma once
// The scores of forecasts against observed events, as pure functions on
// plain vectors: the 2x2 contingency table of a yes/no forecast and its
// scores, the ROC curve of a continuous forecast and its area, the Brier score
// of a probability with its decomposition and reliability table, and the
// bootstrap (rows drawn with replacement by a generator of fixed seed) that
// gives each an interval. A score that its table leaves undefined (a division
// by zero) is NaN.
//
// Definitions (docs/verify.md), with a hits, b false alarms, c misses,
// d correct negatives and n = a+b+c+d:
//   POD = a/(a+c)            FAR = b/(a+b)            success ratio = a/(a+b)
//   POFD = b/(b+d)           CSI = a/(a+b+c)          frequency bias = (a+b)/(a+c)
//   PSS = POD - POFD         HSS = 2(ad-bc)/((a+c)(c+d)+(a+b)(b+d))
//   ETS = (a-r)/(a+b+c-r), r = (a+b)(a+c)/n

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

namespace convcast::verify {

struct Contingency {
    std::int64_t hits = 0;               // forecast yes, observed yes
    std::int64_t false_alarms = 0;       // forecast yes, observed no
    std::int64_t misses = 0;             // forecast no, observed yes
    std::int64_t correct_negatives = 0;  // forecast no, observed no

    [[nodiscard]] std::int64_t total() const { return hits + false_alarms + misses + correct_negatives; }
    bool operator==(const Contingency&) const = default;
};

// The table of paired yes/no forecasts and observations (of one size).
[[nodiscard]] Contingency contingency(std::span<const bool> forecast, std::span<const bool> observed);

// The scores of a table, in the order of `score_names`.
enum class Score { pod, far, success_ratio, pofd, csi, bias, hss, pss, ets };
inline constexpr std::size_t score_count = 9;
// JSON keys: "pod", "far", "success_ratio", "pofd", "csi", "bias", "hss", "pss", "ets".
[[nodiscard]] std::string_view score_key(Score score);
// Headings: "POD", "FAR", "SR", "POFD", "CSI", "bias", "HSS", "PSS", "ETS".
[[nodiscard]] std::string_view score_heading(Score score);
[[nodiscard]] double score_value(const Contingency& table, Score score);

// One point of a ROC curve: the forecast "yes" when the value is at least
// `threshold`, and its table.
struct RocPoint {
    double threshold = 0;  // +Inf for the first point (never yes)
    Contingency table;
    [[nodiscard]] double pod() const;
    [[nodiscard]] double pofd() const;
};

// The curve from (POFD 0, POD 0) to (1, 1): one point per distinct value
// (from the largest down) after the first, never-yes point. Needs no event
// or non-event for points; the area is then NaN.
struct Roc {
    std::vector<RocPoint> points;
    double area = 0;  // trapezoidal: ties count half, as the Mann-Whitney statistic
};
[[nodiscard]] Roc roc_curve(std::span<const double> values, std::span<const bool> observed);

// The area alone (the same number as roc_curve's; cheaper for the bootstrap).
[[nodiscard]] double roc_area(std::span<const double> values, std::span<const bool> observed);

// The point of highest PSS (the first of equals, from the largest threshold
// down), skipping the never-yes point.
[[nodiscard]] const RocPoint& best_pss_point(const Roc& roc);

// A bin of the reliability table: the forecasts from `lower` (included) to
// `upper` (excluded; the last bin includes 1).
struct ReliabilityBin {
    double lower = 0;
    double upper = 0;
    std::int64_t count = 0;
    double mean_forecast = 0;       // NaN for an empty bin
    double observed_frequency = 0;  // NaN for an empty bin
};

// The Brier score and Murphy's decomposition over the bins of the
// reliability table: reliability = sum n_k (f_k - o_k)^2 / n, resolution =
// sum n_k (o_k - o)^2 / n, uncertainty = o (1 - o), with f_k the bin's mean
// forecast, o_k its observed frequency and o the base rate. score =
// reliability - resolution + uncertainty exactly when each bin holds one
// forecast value; otherwise they differ by the spread within the bins.
struct Brier {
    double score = 0;
    double reliability = 0;
    double resolution = 0;
    double uncertainty = 0;
    double skill = 0;  // 1 - score / uncertainty (against the base rate)
    double base_rate = 0;
    std::vector<ReliabilityBin> bins;
};
// `probabilities` between 0 and 1; `bins` equal bins of [0, 1].
[[nodiscard]] Brier brier(std::span<const double> probabilities, std::span<const bool> observed, int bins = 10);
[[nodiscard]] double brier_score(std::span<const double> probabilities, std::span<const bool> observed);

// Draws of row numbers from a 64-bit Mersenne Twister of a given seed, mapped
// to 0..n-1 without bias by rejection, so that a seed gives the same rows on
// every machine and with every standard library.
class Resampler {
public:
    explicit Resampler(std::uint64_t seed) : engine_(seed) {}
    // A whole number from 0 to n-1 (n at least 1).
    [[nodiscard]] std::size_t below(std::size_t n);
    // n row numbers from 0 to n-1, drawn with replacement.
    void draw(std::size_t n, std::vector<std::size_t>& rows);

private:
    std::mt19937_64 engine_;
};

// An interval of a score: NaN ends when it has none.
struct Interval {
    double low = 0;
    double high = 0;
};

// The central `level` (0.95) interval of the finite values, by linear
// interpolation between the sorted values (position q*(m-1), as numpy's
// default percentile); NaN ends when fewer than two values are finite.
[[nodiscard]] Interval percentile_interval(std::vector<double> values, double level = 0.95);

}  // namespace convcast::verify

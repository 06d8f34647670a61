/*
 * Turns paired forecasts and observations into tables, scores, curves and intervals. A walk over
 * the sorted values yields running counts of hits and false alarms, from which the ROC curve
 * builds a table per threshold and the area sums its trapezoids; score_value then reduces any
 * table to one number. Undefined results travel onwards as NaN instead of raising errors, whereas
 * lists of unequal length throw. For a bootstrap, Resampler supplies row numbers and
 * percentile_interval condenses the resulting scores. Only the Resampler keeps state between
 * calls, so the order of its draws determines the rows.
 */
#include "tools/verify/scores.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace convcast::verify {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// a / b, NaN when b is 0.
double ratio(double a, double b) { return b == 0 ? nan : a / b; }

// Callers index both spans with one counter, so the lengths have to agree before the loop starts.
void require_same_size(std::size_t a, std::size_t b) {
    if (a != b) throw std::invalid_argument("the forecasts and the observations differ in number");
}

// Walks the distinct values from the largest down, calling `at(hits,
// false_alarms, value)` with the counts of the events and non-events whose
// value is at least `value`. Returns the counts of all events and non-events.
template <typename At>
std::pair<std::int64_t, std::int64_t> walk_thresholds(std::span<const double> values, std::span<const bool> observed,
                                                      std::vector<std::size_t>& order, At&& at) {
    require_same_size(values.size(), observed.size());
    // The caller's buffer is overwritten with row numbers; sorting these leaves values and
    // observations paired.
    order.resize(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return values[i] > values[j]; });
    std::int64_t hits = 0, false_alarms = 0;
    for (std::size_t k = 0; k < order.size();) {
        const double value = values[order[k]];
        // Equal values are counted together before the call, since a threshold admits all of them
        // at once. Values 5, 3, 3 observed yes, yes, no give at(1, 0, 5) and then at(2, 1, 3).
        while (k < order.size() && values[order[k]] == value) {
            if (observed[order[k]]) ++hits;
            else ++false_alarms;
            ++k;
        }
        at(hits, false_alarms, value);
    }
    // Every row has been passed by now, so the running counts are the totals.
    return {hits, false_alarms};
}

}  // namespace

Contingency contingency(std::span<const bool> forecast, std::span<const bool> observed) {
    require_same_size(forecast.size(), observed.size());
    Contingency t;
    for (std::size_t i = 0; i < forecast.size(); ++i) {
        if (forecast[i]) (observed[i] ? t.hits : t.false_alarms) += 1;
        else (observed[i] ? t.misses : t.correct_negatives) += 1;
    }
    return t;
}

std::string_view score_key(Score score) {
    switch (score) {
    case Score::pod: return "pod";
    case Score::far: return "far";
    case Score::success_ratio: return "success_ratio";
    case Score::pofd: return "pofd";
    case Score::csi: return "csi";
    case Score::bias: return "bias";
    case Score::hss: return "hss";
    case Score::pss: return "pss";
    case Score::ets: return "ets";
    }
    // Reached only with a value outside the enumeration.
    return "";
}

std::string_view score_heading(Score score) {
    switch (score) {
    case Score::pod: return "POD";
    case Score::far: return "FAR";
    case Score::success_ratio: return "SR";
    case Score::pofd: return "POFD";
    case Score::csi: return "CSI";
    case Score::bias: return "bias";
    case Score::hss: return "HSS";
    case Score::pss: return "PSS";
    case Score::ets: return "ETS";
    }
    return "";
}

double score_value(const Contingency& t, Score score) {
    // Doubles keep the divisions from truncating and the products below from overflowing 64-bit
    // integers.
    const double a = static_cast<double>(t.hits), b = static_cast<double>(t.false_alarms);
    const double c = static_cast<double>(t.misses), d = static_cast<double>(t.correct_negatives);
    const double n = a + b + c + d;
    switch (score) {
    case Score::pod: return ratio(a, a + c);
    case Score::far: return ratio(b, a + b);
    case Score::success_ratio: return ratio(a, a + b);
    case Score::pofd: return ratio(b, b + d);
    case Score::csi: return ratio(a, a + b + c);
    case Score::bias: return ratio(a + b, a + c);
    // With a = 2, b = 1, c = 1, d = 6: 2 * (12 - 1) / (3*7 + 3*7) = 22/42 = 0.524.
    case Score::hss: return ratio(2 * (a * d - b * c), (a + c) * (c + d) + (a + b) * (b + d));
    // NaN if either half is undefined, so both an event and a non-event are needed.
    case Score::pss: return ratio(a, a + c) - ratio(b, b + d);
    case Score::ets: {
        // Hits expected by chance. For the same table 3*3/10 = 0.9, and the score is (2 - 0.9) /
        // (4 - 0.9) = 0.355.
        const double random_hits = ratio((a + b) * (a + c), n);
        return ratio(a - random_hits, a + b + c - random_hits);
    }
    }
    return nan;
}

double RocPoint::pod() const { return score_value(table, Score::pod); }
double RocPoint::pofd() const { return score_value(table, Score::pofd); }

Roc roc_curve(std::span<const double> values, std::span<const bool> observed) {
    Roc roc;
    std::vector<std::size_t> order;
    // The counts are stored first because misses and correct negatives need the totals, known only
    // when the walk is over.
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    std::vector<double> thresholds;
    const auto [events, non_events] = walk_thresholds(values, observed, order, [&](std::int64_t h, std::int64_t f, double v) {
        counts.emplace_back(h, f);
        thresholds.push_back(v);
    });
    const auto point = [&, events = events, non_events = non_events](double threshold, std::int64_t h, std::int64_t f) {
        RocPoint p;
        p.threshold = threshold;
        p.table = {h, f, events - h, non_events - f};
        return p;
    };
    // No finite value reaches an infinite threshold, so this table has no yes forecasts and the
    // curve starts at (0, 0).
    roc.points.push_back(point(std::numeric_limits<double>::infinity(), 0, 0));
    for (std::size_t k = 0; k < counts.size(); ++k) roc.points.push_back(point(thresholds[k], counts[k].first, counts[k].second));
    roc.area = roc_area(values, observed);
    return roc;
}

double roc_area(std::span<const double> values, std::span<const bool> observed) {
    std::vector<std::size_t> order;
    double twice_area = 0;  // in units of one event times one non-event
    std::int64_t last_hits = 0, last_false_alarms = 0;
    const auto [events, non_events] = walk_thresholds(values, observed, order, [&](std::int64_t h, std::int64_t f, double) {
        // Width in false alarms times the sum of the two heights in hits; the halving waits until
        // the end. For values 5, 3, 3 observed yes, yes, no the steps add 0*1 and 1*3, and the
        // area is 3 / (2*2*1) = 0.75: one pair won and one tied.
        twice_area += static_cast<double>(f - last_false_alarms) * static_cast<double>(h + last_hits);
        last_hits = h;
        last_false_alarms = f;
    });
    if (events == 0 || non_events == 0) return nan;
    return twice_area / (2.0 * static_cast<double>(events) * static_cast<double>(non_events));
}

const RocPoint& best_pss_point(const Roc& roc) {
    // Needs at least one point, which roc_curve always supplies. The result refers into `roc` and
    // is valid only as long as its points are.
    if (roc.points.size() < 2) return roc.points.front();
    std::size_t best = 1;
    for (std::size_t k = 2; k < roc.points.size(); ++k) {
        const double pss = score_value(roc.points[k].table, Score::pss);
        // Equal within rounding: 2/3 and 1 - 1/3 are one PSS.
        if (pss > score_value(roc.points[best].table, Score::pss) + 1e-12) best = k;
    }
    return roc.points[best];
}

double brier_score(std::span<const double> p, std::span<const bool> observed) {
    require_same_size(p.size(), observed.size());
    if (p.empty()) return nan;
    double sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The error is taken against 1 for an event and 0 for none: a forecast of 0.8 costs 0.04
        // if it occurs, 0.64 if not.
        const double e = p[i] - (observed[i] ? 1.0 : 0.0);
        sum += e * e;
    }
    return sum / static_cast<double>(p.size());
}

Brier brier(std::span<const double> p, std::span<const bool> observed, int bin_count) {
    if (bin_count < 1) throw std::invalid_argument("the reliability table needs at least one bin");
    Brier b;
    b.score = brier_score(p, observed);
    const double n = static_cast<double>(p.size());
    std::vector<double> forecast_sum(static_cast<std::size_t>(bin_count)), event_sum(static_cast<std::size_t>(bin_count));
    b.bins.resize(static_cast<std::size_t>(bin_count));
    double events = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // With ten bins 0.37 goes to bin 3. A probability of 1 would give 10 and is clamped into
        // the last bin, 9.
        const int k = std::clamp(static_cast<int>(std::floor(p[i] * bin_count)), 0, bin_count - 1);
        const auto bin = static_cast<std::size_t>(k);
        ++b.bins[bin].count;
        forecast_sum[bin] += p[i];
        if (observed[i]) {
            event_sum[bin] += 1;
            events += 1;
        }
    }
    b.base_rate = ratio(events, n);
    b.reliability = 0;
    b.resolution = 0;
    for (std::size_t k = 0; k < b.bins.size(); ++k) {
        ReliabilityBin& bin = b.bins[k];
        bin.lower = static_cast<double>(k) / bin_count;
        bin.upper = static_cast<double>(k + 1) / bin_count;
        const double count = static_cast<double>(bin.count);
        bin.mean_forecast = ratio(forecast_sum[k], count);
        bin.observed_frequency = ratio(event_sum[k], count);
        // An empty bin keeps its bounds and NaN means for the table, but must not enter the sums,
        // which it would turn into NaN.
        if (bin.count == 0) continue;
        b.reliability += count * (bin.mean_forecast - bin.observed_frequency) * (bin.mean_forecast - bin.observed_frequency);
        b.resolution += count * (bin.observed_frequency - b.base_rate) * (bin.observed_frequency - b.base_rate);
    }
    b.reliability = ratio(b.reliability, n);
    b.resolution = ratio(b.resolution, n);
    b.uncertainty = b.base_rate * (1 - b.base_rate);
    // If all rows or none are events, the uncertainty is 0 and the skill is NaN.
    b.skill = 1 - ratio(b.score, b.uncertainty);
    return b;
}

std::size_t Resampler::below(std::size_t n) {
    if (n == 0) throw std::invalid_argument("no rows to draw from");
    const std::uint64_t range = n;
    // The largest multiple of n that 64 bits hold: draws at or above it are
    // taken again, so that every remainder is equally likely.
    const std::uint64_t leftover = (std::numeric_limits<std::uint64_t>::max() - range + 1) % range;
    // The leftover is 2^64 mod n, computed without 2^64 itself, which does not fit. In 8 bits with
    // n = 10 it would be 246 % 10 = 6 and the limit 249, leaving 25 draws for each remainder.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - leftover;  // draws <= limit
    std::uint64_t x = engine_();
    while (x > limit) x = engine_();
    return static_cast<std::size_t>(x % range);
}

void Resampler::draw(std::size_t n, std::vector<std::size_t>& rows) {
    // The buffer can be reused between resamples. For n = 0 it is left empty and nothing is drawn.
    rows.resize(n);
    for (std::size_t& row : rows) row = below(n);
}

Interval percentile_interval(std::vector<double> values, double level) {
    // Resamples with an undefined score are left out; a NaN would also break the ordering that
    // sort relies on.
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.size() < 2) return {nan, nan};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        // For 10, 20, 30, 40 and level 0.5 the lower tail is 0.25, the position 0.75 and the
        // result 10 + 0.75*10 = 17.5.
        const double position = q * static_cast<double>(values.size() - 1);
        const auto below = static_cast<std::size_t>(std::floor(position));
        // At q = 1 the position is the last index, and the one after it would be past the end.
        const std::size_t above = std::min(below + 1, values.size() - 1);
        const double fraction = position - static_cast<double>(below);
        return values[below] + fraction * (values[above] - values[below]);
    };
    const double tail = (1 - level) / 2;
    return {at(tail), at(1 - tail)};
}

}  // namespace convcast::verify

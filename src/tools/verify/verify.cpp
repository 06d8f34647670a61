/*
 * Scores forecasts against observations of 0 and 1 and writes the result as JSON or plain text.
 * verify() checks its input, picks for each forecast the rows with values present and copies them
 * into a Sample; yes/no forecasts are scored from a contingency table, continuous ones from the
 * ROC curve, with a Brier score added if their values lie between 0 and 1. Intervals come from
 * bootstrap(), which redraws the Sample and recomputes the statistics. report_json() and
 * report_text() only format a finished Report, whose join part verify() leaves unset.
 */
#include "tools/verify/verify.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "common/decimal.h"
#include "common/json.h"
#include "common/number_reader.h"

namespace convcast::verify {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Entry k names the score kept in scores[k], while report_text() picks POD, POFD and PSS by the
// enumerator's own value. The order here therefore has to follow the values of the enumerators.
constexpr Score all_scores[score_count] = {Score::pod, Score::far, Score::success_ratio, Score::pofd, Score::csi,
                                           Score::bias, Score::hss, Score::pss, Score::ets};

// Flags in contiguous memory (std::vector<bool> is not), for std::span<const bool>.
class Flags {
public:
    // make_unique sets the flags to false. The unique_ptr makes Flags, and with it Sample, movable
    // but not copyable, so samples are passed by reference.
    explicit Flags(std::size_t n = 0) : data_(std::make_unique<bool[]>(n)), size_(n) {}
    bool& operator[](std::size_t i) { return data_[i]; }
    // The span points into memory owned by this object and must not outlive it.
    [[nodiscard]] std::span<const bool> span() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<bool[]> data_;
    std::size_t size_;
};

// The values and observations of some rows.
struct Sample {
    std::vector<double> values;
    Flags observed;
};

// Entry k of the result is the input row rows[k]. Rows have to be filtered beforehand: a NaN
// observation is unequal to 1 and would be stored as no event.
Sample sample(const std::vector<double>& values, const std::vector<double>& observed,
              const std::vector<std::size_t>& rows) {
    Sample s{{}, Flags(rows.size())};
    s.values.reserve(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        s.values.push_back(values[rows[k]]);
        s.observed[k] = observed[rows[k]] == 1;
    }
    return s;
}

// The rows of `sample` numbered in `draw`.
Sample redrawn(const Sample& from, const std::vector<std::size_t>& draw) {
    // draw holds positions in from, not input rows, and may repeat them: 2, 0, 2 copies the third
    // entry twice. Value and observation are copied together, so the pairs stay intact.
    Sample s{{}, Flags(draw.size())};
    s.values.reserve(draw.size());
    const std::span<const bool> observed = from.observed.span();
    for (std::size_t k = 0; k < draw.size(); ++k) {
        s.values.push_back(from.values[draw[k]]);
        s.observed[k] = observed[draw[k]];
    }
    return s;
}

Contingency table_of(const Sample& s) {
    Flags yes(s.values.size());
    for (std::size_t k = 0; k < s.values.size(); ++k) yes[k] = s.values[k] == 1;
    return contingency(yes.span(), s.observed.span());
}

YesNoResult yes_no_scores(const Contingency& table) {
    YesNoResult r;
    r.table = table;
    // The intervals start as NaN, meaning none. verify() fills them in for yes/no forecasts; for
    // the table at the best threshold they stay NaN.
    for (std::size_t k = 0; k < score_count; ++k) r.scores[k] = {score_value(table, all_scores[k]), {nan, nan}};
    return r;
}

// Bootstrap: `statistics(redrawn sample)` gives a value per statistic; the
// intervals of each over the resamples.
template <typename Statistics>
std::vector<Interval> bootstrap(const Sample& s, const VerifyOptions& options, std::size_t count, Statistics&& statistics) {
    // With no resamples wanted or no rows to draw from, count NaN intervals come back, so callers
    // can index the result in either case.
    if (options.bootstrap <= 0 || s.values.empty()) return std::vector<Interval>(count, Interval{nan, nan});
    // Starts from the seed in each call, so the intervals of one forecast do not depend on what
    // was computed before it.
    Resampler resampler(options.seed);
    // Stored by statistic rather than by resample, as a percentile needs all values of one
    // statistic together: nine scores and 1000 resamples make nine lists of 1000.
    std::vector<std::vector<double>> draws(count);
    std::vector<std::size_t> rows;
    for (int b = 0; b < options.bootstrap; ++b) {
        resampler.draw(s.values.size(), rows);
        // The callback has to return at least count values, in the same order each time. All
        // statistics of one round come from the same draw.
        const std::vector<double> values = statistics(redrawn(s, rows));
        for (std::size_t k = 0; k < count; ++k) draws[k].push_back(values[k]);
    }
    std::vector<Interval> intervals;
    for (std::vector<double>& d : draws) intervals.push_back(percentile_interval(std::move(d), options.level));
    return intervals;
}

// Infinite values count as missing just like NaN.
bool is_missing(double v) { return !std::isfinite(v); }

}  // namespace

Report verify(const std::vector<ForecastInput>& forecasts, const std::vector<double>& observed,
              const VerifyOptions& options) {
    if (forecasts.empty()) throw std::invalid_argument("no forecast to verify");
    for (const ForecastInput& f : forecasts) {
        // Everything below indexes observed and f.values with the same i, so the lengths have to
        // agree.
        if (f.values.size() != observed.size())
            throw std::invalid_argument("forecast '" + f.name + "' has " + std::to_string(f.values.size()) +
                                        " values, expected one per observation (" + std::to_string(observed.size()) +
                                        ")");
        // table_of() takes any value other than 1 as no, so without this check a 0.7 would
        // silently be scored as a no.
        if (f.kind == ForecastKind::yes_no)
            for (double v : f.values)
                if (!is_missing(v) && v != 0 && v != 1)
                    throw std::invalid_argument("yes/no forecast '" + f.name + "' has the value " + number_text(v) +
                                                ", expected 1 (yes) or 0 (no)");
    }
    for (double v : observed)
        if (!is_missing(v) && v != 0 && v != 1)
            throw std::invalid_argument("an observation has the value " + number_text(v) +
                                        ", expected 1 (event) or 0 (no event)");

    Report report;
    report.options = options;
    report.rows = static_cast<std::int64_t>(observed.size());
    // These totals cover the whole input; the rows and events of a ForecastResult count only what
    // that forecast was scored on.
    for (double v : observed) {
        if (is_missing(v)) ++report.observation_missing;
        else if (v == 1) ++report.events;
    }

    // A row is used for f when its observation and its value are present. With common_rows, the
    // other forecasts need a value there too, which puts all scores on the same rows.
    const auto usable = [&](std::size_t i, const ForecastInput& f) {
        if (is_missing(observed[i]) || is_missing(f.values[i])) return false;
        if (!options.common_rows) return true;
        return std::none_of(forecasts.begin(), forecasts.end(), [&](const ForecastInput& g) { return is_missing(g.values[i]); });
    };

    // The reference for the continuous forecasts that follow. It points into the caller's vector,
    // which is not changed here.
    const ForecastInput* first_continuous = nullptr;
    for (const ForecastInput& f : forecasts) {
        ForecastResult result;
        result.name = f.name;
        result.kind = f.kind;
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < observed.size(); ++i) {
            // Rows without an observation are already in observation_missing, so rows, missing and
            // observation_missing add up to report.rows: of 10 rows, one without observation and
            // two others without a value, 7 are scored. With common_rows, missing also includes
            // rows that only another forecast lacks.
            if (usable(i, f)) rows.push_back(i);
            else if (!is_missing(observed[i])) ++result.missing;
        }
        const Sample s = sample(f.values, observed, rows);
        result.rows = static_cast<std::int64_t>(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) result.events += observed[rows[k]] == 1 ? 1 : 0;

        if (f.kind == ForecastKind::yes_no) {
            YesNoResult r = yes_no_scores(table_of(s));
            // The callback lists its values in the order of all_scores, which is how the loop
            // below matches intervals to scores.
            const std::vector<Interval> intervals = bootstrap(s, options, score_count, [](const Sample& d) {
                const Contingency t = table_of(d);
                std::vector<double> v;
                for (Score score : all_scores) v.push_back(score_value(t, score));
                return v;
            });
            for (std::size_t k = 0; k < score_count; ++k) r.scores[k].interval = intervals[k];
            result.yes_no = r;
        } else {
            ContinuousResult c;
            // The full curve is needed once, for the actual rows; the resamples compute the area
            // alone.
            c.roc = roc_curve(s.values, s.observed.span());
            c.area = {c.roc.area, bootstrap(s, options, 1, [](const Sample& d) {
                          return std::vector<double>{roc_area(d.values, d.observed.span())};
                      })[0]};
            // May refer to a point inside c.roc, so it is read before c is moved into the result.
            const RocPoint& best = best_pss_point(c.roc);
            c.best_threshold = best.threshold;
            // Scored on the same rows that gave the threshold; no bootstrap is run for these
            // scores.
            c.at_best = yes_no_scores(best.table);
            result.continuous = std::move(c);

            // Decided by the values in use, not by a setting: a single 1.2 rules the Brier score
            // out. all_of() is true for an empty range, hence the separate test for emptiness.
            const bool probabilities = !s.values.empty() && std::all_of(s.values.begin(), s.values.end(),
                                                                        [](double v) { return v >= 0 && v <= 1; });
            if (probabilities) {
                ProbabilityResult p;
                p.brier = brier(s.values, s.observed.span());
                p.score = {p.brier.score, bootstrap(s, options, 1, [](const Sample& d) {
                               return std::vector<double>{brier_score(d.values, d.observed.span())};
                           })[0]};
                result.probability = std::move(p);
            }

            if (first_continuous == nullptr) {
                first_continuous = &f;
            } else {
                // The paired comparison: the rows both have, drawn together.
                std::vector<std::size_t> both;
                // rows already satisfies f and the observations, so only the reference's value is
                // left to test. With common_rows nothing is dropped here.
                for (std::size_t i : rows)
                    if (!is_missing(first_continuous->values[i])) both.push_back(i);
                // Both samples are built from one list, so entry k is the same input row with the
                // same observation in each.
                const Sample mine = sample(f.values, observed, both);
                const Sample theirs = sample(first_continuous->values, observed, both);
                AreaDifference d;
                d.reference = first_continuous->name;
                d.rows = static_cast<std::int64_t>(both.size());
                // Positive when this forecast has the larger area. Both areas are taken on the
                // shared rows and can differ from the areas reported for each forecast by itself.
                d.difference.value = roc_area(mine.values, mine.observed.span()) -
                                     roc_area(theirs.values, theirs.observed.span());
                // Both forecasts side by side in one sample: the value is the
                // row's position, so that one draw takes the same rows of both.
                Sample positions{{}, Flags(both.size())};
                for (std::size_t k = 0; k < both.size(); ++k) {
                    // A double holds whole numbers exactly up to 2 to the power of 53, so the
                    // position survives the cast back below.
                    positions.values.push_back(static_cast<double>(k));
                    positions.observed[k] = mine.observed.span()[k];
                }
                d.difference.interval = bootstrap(positions, options, 1, [&](const Sample& drawn) {
                    std::vector<std::size_t> picked;
                    // A draw of 2, 0, 2 takes entries 2, 0 and 2 from both samples. Separate draws
                    // would break the pairing and add the variation between draws to the
                    // difference.
                    for (double v : drawn.values) picked.push_back(static_cast<std::size_t>(v));
                    const Sample a = redrawn(mine, picked), b = redrawn(theirs, picked);
                    return std::vector<double>{roc_area(a.values, a.observed.span()) -
                                               roc_area(b.values, b.observed.span())};
                })[0];
                result.against_first = d;
            }
        }
        report.forecasts.push_back(std::move(result));
    }
    return report;
}

namespace {

// The shortest text that reads back as the same double; null when not finite.
std::string json_number(double v) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(v)) return "null";
    // Negative zero also compares equal to 0 and is written without its sign.
    if (v == 0) return "0";
    return format_shortest(v);
}

// Without a bootstrap, low and high are null, so the three keys are present in either case.
std::string json_estimate(const Estimate& e) {
    return "{\"value\": " + json_number(e.value) + ", \"low\": " + json_number(e.interval.low) +
           ", \"high\": " + json_number(e.interval.high) + "}";
}

std::string json_table(const Contingency& t) {
    return "{\"hits\": " + std::to_string(t.hits) + ", \"false_alarms\": " + std::to_string(t.false_alarms) +
           ", \"misses\": " + std::to_string(t.misses) + ", \"correct_negatives\": " +
           std::to_string(t.correct_negatives) + "}";
}

// indent is that of the line on which the object starts: members get two spaces more, and the
// closing brace returns to it. With intervals off, a score is a bare number instead of an object
// with value, low and high.
std::string json_yes_no(const YesNoResult& r, const std::string& indent, bool intervals) {
    std::string out = "{\n" + indent + "  \"table\": " + json_table(r.table);
    for (std::size_t k = 0; k < score_count; ++k) {
        out += ",\n" + indent + "  " + json_string(score_key(all_scores[k])) + ": ";
        out += intervals ? json_estimate(r.scores[k]) : json_number(r.scores[k].value);
    }
    return out + "\n" + indent + "}";
}

std::string json_strings(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t k = 0; k < items.size(); ++k) { out += k > 0 ? ", " : ""; out += json_string(items[k]); }
    return out + "]";
}

// These words go into the JSON output, so a change here changes the format.
std::string kind_name(ForecastKind kind) { return kind == ForecastKind::yes_no ? "yes_no" : "continuous"; }

}  // namespace

std::string report_json(const Report& r) {
    // The entries up to "forecasts" bring their own trailing comma, which works because
    // "forecasts" always follows as the last one.
    std::string out = "{\n";
    out += "  \"rows\": " + std::to_string(r.rows) + ",\n";
    out += "  \"events\": " + std::to_string(r.events) + ",\n";
    out += "  \"observation_missing\": " + std::to_string(r.observation_missing) + ",\n";
    out += "  \"bootstrap\": " + std::to_string(r.options.bootstrap) + ",\n";
    out += "  \"seed\": " + std::to_string(r.options.seed) + ",\n";
    out += "  \"level\": " + json_number(r.options.level) + ",\n";
    out += std::string("  \"common_rows\": ") + (r.options.common_rows ? "true" : "false") + ",\n";
    // Written only when the join summary was put into the report after verify().
    if (r.join) {
        const JoinSummary& j = *r.join;
        out += "  \"join\": {\"key\": " + json_string(j.key) + ", \"summary_rows\": " + std::to_string(j.summary_rows) +
               ", \"observed_rows\": " + std::to_string(j.observed_rows) + ", \"joined\": " +
               std::to_string(j.joined) + ", \"left_out_by_only\": " + std::to_string(j.left_out_by_only) +
               ",\n    \"event\": " + json_string(j.event) + ", \"only\": " + json_string(j.only) +
               ",\n    \"summary_unmatched\": " + json_strings(j.summary_unmatched) +
               ",\n    \"observed_unmatched\": " + json_strings(j.observed_unmatched) + "},\n";
    }
    out += "  \"forecasts\": [";
    for (std::size_t n = 0; n < r.forecasts.size(); ++n) {
        const ForecastResult& f = r.forecasts[n];
        out += n > 0 ? ",\n    {\n" : "\n    {\n";
        out += "      \"name\": " + json_string(f.name) + ",\n";
        out += "      \"kind\": " + json_string(kind_name(f.kind)) + ",\n";
        out += "      \"rows\": " + std::to_string(f.rows) + ",\n";
        out += "      \"events\": " + std::to_string(f.events) + ",\n";
        // The last member that is always present ends without a comma. The optional sections below
        // each begin with one, so any combination of them stays well formed.
        out += "      \"missing\": " + std::to_string(f.missing);
        if (f.yes_no) out += ",\n      \"yes_no\": " + json_yes_no(*f.yes_no, "      ", true);
        if (f.continuous) {
            const ContinuousResult& c = *f.continuous;
            out += ",\n      \"roc_area\": " + json_estimate(c.area);
            out += ",\n      \"best_threshold\": " + json_number(c.best_threshold);
            out += ",\n      \"at_best_threshold\": " + json_yes_no(c.at_best, "      ", false);
            // Three parallel arrays: entry k of threshold, pofd and pod is the same point of the
            // curve. A number that is not finite becomes null and so keeps its place.
            std::string thresholds, pofd, pod;
            for (std::size_t k = 0; k < c.roc.points.size(); ++k) {
                const std::string sep = k > 0 ? ", " : "";
                thresholds += sep + json_number(c.roc.points[k].threshold);
                pofd += sep + json_number(c.roc.points[k].pofd());
                pod += sep + json_number(c.roc.points[k].pod());
            }
            out += ",\n      \"roc\": {\"threshold\": [" + thresholds + "],\n              \"pofd\": [" + pofd +
                   "],\n              \"pod\": [" + pod + "]}";
        }
        if (f.probability) {
            const Brier& b = f.probability->brier;
            out += ",\n      \"brier\": {\"score\": " + json_estimate(f.probability->score) +
                   ", \"reliability\": " + json_number(b.reliability) + ", \"resolution\": " +
                   json_number(b.resolution) + ", \"uncertainty\": " + json_number(b.uncertainty) +
                   ", \"skill\": " + json_number(b.skill) + ", \"base_rate\": " + json_number(b.base_rate) +
                   ",\n        \"bins\": [";
            for (std::size_t k = 0; k < b.bins.size(); ++k) {
                const ReliabilityBin& bin = b.bins[k];
                out += (k > 0 ? ",\n          " : "\n          ");
                // A mean or frequency that is not finite is written as null, while the bin itself
                // stays in the list with its count.
                out += "{\"lower\": " + json_number(bin.lower) + ", \"upper\": " + json_number(bin.upper) +
                       ", \"count\": " + std::to_string(bin.count) + ", \"mean_forecast\": " +
                       json_number(bin.mean_forecast) + ", \"observed_frequency\": " +
                       json_number(bin.observed_frequency) + "}";
            }
            out += "]}";
        }
        if (f.against_first) {
            const AreaDifference& d = *f.against_first;
            out += ",\n      \"roc_area_minus_first\": {\"reference\": " + json_string(d.reference) +
                   ", \"rows\": " + std::to_string(d.rows) + ", \"value\": " + json_number(d.difference.value) +
                   ", \"low\": " + json_number(d.difference.interval.low) +
                   ", \"high\": " + json_number(d.difference.interval.high) + "}";
        }
        out += "\n    }";
    }
    // Without forecasts the bracket closes at once, giving "[]".
    out += r.forecasts.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

namespace {

// The dash stands for a value that could not be computed, where the JSON has null.
std::string fixed(double v, int decimals) { return std::isfinite(v) ? fixed_text(v, decimals) : "-"; }

std::string with_interval(const Estimate& e, int decimals) {
    // A value that is not finite hides its interval as well. Without a bootstrap both ends are NaN
    // and the value stands alone; otherwise the text looks like "0.812 [0.741, 0.873]".
    if (!std::isfinite(e.value)) return "-";
    std::string out = fixed(e.value, decimals);
    if (std::isfinite(e.interval.low)) out += " [" + fixed(e.interval.low, decimals) + ", " + fixed(e.interval.high, decimals) + "]";
    return out;
}

// Text that already fills the width is returned whole, never cut.
std::string padded(const std::string& s, std::size_t width, bool right = false) {
    if (s.size() >= width) return s;
    const std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

std::string table_line(const Contingency& t) {
    return std::to_string(t.hits) + " hits, " + std::to_string(t.false_alarms) + " false alarms, " +
           std::to_string(t.misses) + " misses, " + std::to_string(t.correct_negatives) + " correct negatives";
}

std::string threshold_text(double v) { return std::isfinite(v) ? number_text(v, 6) : "-"; }

}  // namespace

std::string report_text(const Report& r) {
    std::string out;
    if (r.join) {
        const JoinSummary& j = *r.join;
        out += std::to_string(j.joined) + " rows joined by " + j.key + " (summary " + std::to_string(j.summary_rows) +
               " rows, observations " + std::to_string(j.observed_rows) + " rows)\n";
        // Prints nothing for an empty list, otherwise a line such as "2 observations without a row
        // of the summary: a, b".
        const auto unmatched = [&](const std::vector<std::string>& keys, const std::string& what) {
            if (keys.empty()) return;
            out += std::to_string(keys.size()) + " " + what + ":";
            for (std::size_t k = 0; k < keys.size(); ++k) { out += k > 0 ? ", " : " "; out += keys[k]; }
            out += "\n";
        };
        unmatched(j.summary_unmatched, "rows of the summary without an observation");
        unmatched(j.observed_unmatched, "observations without a row of the summary");
        out += "event: " + j.event;
        // keep_only() leaves this text empty when it has no conditions; the count of rows left out
        // is then not mentioned.
        if (!j.only.empty())
            out += "; rows: " + j.only + " (" + std::to_string(j.left_out_by_only) + " left out)";
        out += "\n";
    }
    out += std::to_string(r.rows) + " rows, " + std::to_string(r.events) + " with the event";
    if (r.observation_missing > 0) out += ", " + std::to_string(r.observation_missing) + " without an observed value (left out)";
    out += "\n";
    // The level is a fraction: 0.95 prints as "95 %".
    if (r.options.bootstrap > 0)
        out += "intervals: " + fixed_text(100 * r.options.level, 0) + " % from " + std::to_string(r.options.bootstrap) +
               " bootstrap resamples (seed " + std::to_string(r.options.seed) + ")\n";
    if (r.options.common_rows) out += "every forecast on the rows where all have a value\n";

    // Guards the comparison lines further down as well, since only continuous forecasts get
    // against_first.
    const bool any_continuous = std::any_of(r.forecasts.begin(), r.forecasts.end(), [](const ForecastResult& f) { return f.continuous.has_value(); });
    if (any_continuous) {
        out += "\nContinuous forecasts (yes when the value is at least the threshold):\n";
        const std::vector<std::string> heads = {"forecast", "rows", "events", "missing", "ROC area", "best threshold", "POD", "POFD", "PSS"};
        // The cells are collected before anything is printed, because the widths depend on all
        // rows. A row needs as many cells as there are headings, as the width loop indexes it by
        // heading.
        std::vector<std::vector<std::string>> rows;
        for (const ForecastResult& f : r.forecasts) {
            if (!f.continuous) continue;
            const ContinuousResult& c = *f.continuous;
            rows.push_back({f.name, std::to_string(f.rows), std::to_string(f.events), std::to_string(f.missing),
                            with_interval(c.area, 3), threshold_text(c.best_threshold),
                            fixed(c.at_best.scores[static_cast<std::size_t>(Score::pod)].value, 3),
                            fixed(c.at_best.scores[static_cast<std::size_t>(Score::pofd)].value, 3),
                            fixed(c.at_best.scores[static_cast<std::size_t>(Score::pss)].value, 3)});
        }
        std::vector<std::size_t> width(heads.size());
        for (std::size_t k = 0; k < heads.size(); ++k) {
            // The heading sets the least width: "rows" over the cells "12" and "10500" gives 5.
            width[k] = heads[k].size();
            for (const auto& row : rows) width[k] = std::max(width[k], row[k].size());
        }
        const auto line = [&](const std::vector<std::string>& row) {
            std::string l = " ";
            for (std::size_t k = 0; k < row.size(); ++k) {
                l += ' ';
                // Columns 1 to 3 hold the counts and are set flush right, the others flush left.
                // Padding at the end of the line is removed after the loop.
                l += padded(row[k], width[k], k >= 1 && k <= 3);
            }
            while (!l.empty() && l.back() == ' ') l.pop_back();
            out += l + "\n";
        };
        line(heads);
        for (const auto& row : rows) line(row);
        bool heading = false;
        for (const ForecastResult& f : r.forecasts) {
            if (!f.against_first) continue;
            // One heading serves all lines, because verify() compares with the same first
            // continuous forecast throughout.
            if (!heading) out += "\nROC area minus that of " + f.against_first->reference + ", on the rows both have:\n";
            heading = true;
            // Uses the width of the table's name column, so the names line up with those above.
            out += "  " + padded(f.name, width[0]) + "  " + with_interval(f.against_first->difference, 3) + " (" +
                   std::to_string(f.against_first->rows) + " rows)\n";
        }
    }
    for (const ForecastResult& f : r.forecasts) {
        if (!f.yes_no) continue;
        out += "\nYes/no forecast " + f.name + ": " + std::to_string(f.rows) + " rows, " + std::to_string(f.events) +
               " events, " + std::to_string(f.missing) + " missing\n";
        out += "  " + table_line(f.yes_no->table) + "\n";
        // Headings shorter than five characters are filled up so that the values start in one
        // column.
        for (std::size_t k = 0; k < score_count; ++k)
            out += "  " + padded(std::string(score_heading(all_scores[k])), 5) + " " + with_interval(f.yes_no->scores[k], 3) + "\n";
    }
    // Such a forecast is also in the table of continuous ones; this block adds the Brier score,
    // its parts and the reliability bins.
    for (const ForecastResult& f : r.forecasts) {
        if (!f.probability) continue;
        const Brier& b = f.probability->brier;
        out += "\nProbability " + f.name + ": Brier score " + with_interval(f.probability->score, 4) +
               ", reliability " + fixed(b.reliability, 4) + ", resolution " + fixed(b.resolution, 4) +
               ", uncertainty " + fixed(b.uncertainty, 4) + ", skill " + fixed(b.skill, 3) + "\n";
        // The widths in the loop below fit this heading: 10 for the range, 7 for the count, then
        // 13 and 18, the lengths of the last two titles. A bin from 0.2 to 0.3 starts its line
        // with "0.2-0.3".
        out += "  forecast     count  mean forecast  observed frequency\n";
        for (const ReliabilityBin& bin : b.bins)
            out += "  " + padded(fixed_text(bin.lower, 1) + "-" + fixed_text(bin.upper, 1), 10) + " " +
                   padded(std::to_string(bin.count), 7, true) + "  " + padded(fixed(bin.mean_forecast, 3), 13, true) +
                   "  " + padded(fixed(bin.observed_frequency, 3), 18, true) + "\n";
    }
    return out;
}

}  // namespace convcast::verify

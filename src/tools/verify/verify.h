#pragma once
// The verification of several forecasts against one set of observed events:
// each forecast scored on the rows where it and the observation have a value
// (the others counted and left out, never taken for "no"), the scores with
// bootstrap intervals, and the ROC areas of the continuous forecasts compared
// with the first one's on the rows both have. The console table, the JSON and
// the SVG page are written from the one Report, by the command and by Python.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/verify/scores.h"

namespace convcast::verify {

enum class ForecastKind {
    yes_no,      // 1 yes, 0 no
    continuous,  // larger values for the event; scored as a probability too when all lie in [0, 1]
};

// One forecast: a value per row, NaN where it is missing.
struct ForecastInput {
    std::string name;  // as the reports name it: "thunderstorm", "stp", "ship>=1"
    ForecastKind kind = ForecastKind::continuous;
    std::vector<double> values;
};

struct VerifyOptions {
    int bootstrap = 1000;    // resamples of the rows; 0: no intervals
    std::uint64_t seed = 1;  // of the resampling
    double level = 0.95;     // of the intervals
    // Score every forecast only on the rows where all of them have a value.
    bool common_rows = false;
};

// A score and its bootstrap interval (NaN ends without one).
struct Estimate {
    double value = 0;
    Interval interval{};
};

struct YesNoResult {
    Contingency table;
    Estimate scores[score_count];  // in the order of Score
};

struct ContinuousResult {
    Roc roc;
    Estimate area;
    // The threshold of highest PSS ("yes" when the value is at least it).
    double best_threshold = 0;
    YesNoResult at_best;  // intervals not drawn: the threshold is chosen on these rows
};

struct ProbabilityResult {
    Brier brier;
    Estimate score;  // the Brier score with its interval
};

// The difference of two ROC areas on the rows both forecasts have, with its
// paired bootstrap interval (the same rows drawn for both).
struct AreaDifference {
    std::string reference;  // the forecast subtracted
    std::int64_t rows = 0;
    Estimate difference;
};

struct ForecastResult {
    std::string name;
    ForecastKind kind = ForecastKind::continuous;
    std::int64_t rows = 0;     // scored
    std::int64_t events = 0;   // of them observed yes
    std::int64_t missing = 0;  // left out: no forecast value (observation present)
    std::optional<YesNoResult> yes_no;
    std::optional<ContinuousResult> continuous;
    std::optional<ProbabilityResult> probability;
    std::optional<AreaDifference> against_first;
};

// How the rows of the observations and the forecasts were paired (filled by
// the command; Python passes the arrays paired).
struct JoinSummary {
    std::string key;  // "case" or "station,time" ...
    std::int64_t summary_rows = 0;
    std::int64_t observed_rows = 0;
    std::int64_t joined = 0;
    std::vector<std::string> summary_unmatched;   // keys of the summary without an observation
    std::vector<std::string> observed_unmatched;  // keys of the observations without a forecast
    std::int64_t left_out_by_only = 0;            // joined rows that --only leaves out
    std::string event;                            // the event's definition: "cat>=2"
    std::string only;                             // the rows compared: "cat!=1"; empty for all
};

struct Report {
    std::int64_t rows = 0;                  // given (after the join and --only)
    std::int64_t observation_missing = 0;   // left out of every forecast: no observed value
    std::int64_t events = 0;                // rows with an observed event
    VerifyOptions options;
    std::vector<ForecastResult> forecasts;
    std::optional<JoinSummary> join;
};

// `observed`: 1 event, 0 no event, NaN missing; every forecast of the same
// length. Throws std::invalid_argument for arrays of different lengths, a
// yes/no value other than 0 and 1, or no forecast.
[[nodiscard]] Report verify(const std::vector<ForecastInput>& forecasts, const std::vector<double>& observed,
                            const VerifyOptions& options);

// The report as JSON (docs/verify.md lists the keys); non-finite numbers are null.
[[nodiscard]] std::string report_json(const Report& report);

// The report as the console shows it.
[[nodiscard]] std::string report_text(const Report& report);

// One SVG page: the ROC curves of the continuous forecasts with their areas,
// the performance diagram (POD against success ratio, with lines of CSI and
// of frequency bias) with the yes/no forecasts and each continuous forecast at
// its best threshold, and the reliability diagram when there are
// probabilities. `title` heads the page.
[[nodiscard]] std::string report_svg(const Report& report, const std::string& title);

}  // namespace convcast::verify

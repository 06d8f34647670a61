// The scores on tables small enough to work out by hand from their
// definitions, the ROC area against the count of ordered pairs, the Brier
// decomposition, the bootstrap, and missing forecasts left out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tools/verify/scores.h"
#include "tools/verify/verify.h"

namespace convcast::verify {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Flags for std::span<const bool> (std::vector<bool> has no contiguous storage).
struct Flags {
    explicit Flags(std::initializer_list<int> values) : size(values.size()), data(std::make_unique<bool[]>(values.size())) {
        std::size_t k = 0;
        for (int v : values) data[k++] = v != 0;
    }
    std::size_t size;
    std::unique_ptr<bool[]> data;
    [[nodiscard]] std::span<const bool> span() const { return {data.get(), size}; }
};

void expect_score(double expected, double actual, const char* what) {
    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else EXPECT_NEAR(actual, expected, 1e-12) << what;
}

TEST(VerifyScores, EachScoreOfHandWorkedTables) {
    struct Case {
        Contingency table;  // hits, false alarms, misses, correct negatives
        double pod, far, sr, pofd, csi, bias, hss, pss, ets;
    };
    const Case cases[] = {
        // a=50 b=20 c=10 d=120, n=200: random hits (a+b)(a+c)/n = 70*60/200 = 21;
        // HSS = 2(ad-bc)/((a+c)(c+d)+(a+b)(b+d)) = 2*5800/(60*130+70*140).
        {{50, 20, 10, 120}, 50.0 / 60, 20.0 / 70, 50.0 / 70, 20.0 / 140, 50.0 / 80, 70.0 / 60,
         11600.0 / 17600, 50.0 / 60 - 20.0 / 140, 29.0 / 59},
        // A perfect forecast.
        {{3, 0, 0, 7}, 1, 0, 1, 0, 1, 1, 1, 1, 1},
        // Never yes: FAR and the success ratio are undefined, the skill scores 0.
        // HSS = 0/((4)(10)+0) = 0; ETS = (0-0)/(4-0) = 0.
        {{0, 0, 4, 6}, 0, nan, nan, 0, 0, 0, 0, 0, 0},
        // Always yes: a=2 b=8 c=0 d=0; POFD 1, PSS 0; HSS 2(0-0)/(2*0+10*8) = 0;
        // random hits 10*2/10 = 2, ETS (2-2)/(10-2) = 0.
        {{2, 8, 0, 0}, 1, 0.8, 0.2, 1, 0.2, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        expect_score(c.pod, score_value(c.table, Score::pod), "POD");
        expect_score(c.far, score_value(c.table, Score::far), "FAR");
        expect_score(c.sr, score_value(c.table, Score::success_ratio), "success ratio");
        expect_score(c.pofd, score_value(c.table, Score::pofd), "POFD");
        expect_score(c.csi, score_value(c.table, Score::csi), "CSI");
        expect_score(c.bias, score_value(c.table, Score::bias), "bias");
        expect_score(c.hss, score_value(c.table, Score::hss), "HSS");
        expect_score(c.pss, score_value(c.table, Score::pss), "PSS");
        expect_score(c.ets, score_value(c.table, Score::ets), "ETS");
    }
}

TEST(VerifyScores, TheTableCountsEachPairing) {
    const Flags forecast{1, 1, 0, 0, 1, 0, 0};
    const Flags observed{1, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(contingency(forecast.span(), observed.span()), (Contingency{2, 1, 1, 3}));
}

TEST(VerifyScores, RocAreaIsTheShareOfOrderedEventNonEventPairs) {
    struct Case {
        std::vector<double> values;
        Flags observed;
        double area;
    };
    const Case cases[] = {
        // Events 0.9, 0.8, 0.6 against non-events 0.7, 0.55, 0.5: 3 + 3 + 2 of 9 pairs.
        {{0.9, 0.8, 0.7, 0.6, 0.55, 0.5}, Flags{1, 1, 0, 1, 0, 0}, 8.0 / 9},
        // Ties count half: events 1, 0 against non-events 1, 0: 0.5 + 1 + 0 + 0.5 of 4.
        {{1, 0, 1, 0}, Flags{1, 1, 0, 0}, 0.5},
        // Reversed: every event below every non-event.
        {{1, 2, 3, 4}, Flags{1, 1, 0, 0}, 0},
        // No non-event: no area.
        {{1, 2}, Flags{1, 1}, nan},
    };
    for (const Case& c : cases) {
        expect_score(c.area, roc_area(c.values, c.observed.span()), "area");
        expect_score(c.area, roc_curve(c.values, c.observed.span()).area, "area of the curve");
    }
}

TEST(VerifyScores, TheRocCurveHasAPointPerDistinctValueAndTheBestPssThreshold) {
    const std::vector<double> values = {0.9, 0.8, 0.7, 0.6, 0.55, 0.5};
    const Flags observed{1, 1, 0, 1, 0, 0};
    const Roc roc = roc_curve(values, observed.span());
    ASSERT_EQ(roc.points.size(), 7u);
    EXPECT_TRUE(std::isinf(roc.points[0].threshold));
    EXPECT_EQ(roc.points[0].table, (Contingency{0, 0, 3, 3}));
    EXPECT_EQ(roc.points[3].threshold, 0.7);
    EXPECT_EQ(roc.points[3].table, (Contingency{2, 1, 1, 2}));
    EXPECT_EQ(roc.points[6].table, (Contingency{3, 3, 0, 0}));
    // PSS at >= 0.8: 2/3 - 0; at >= 0.6: 1 - 1/3; the first of equals is taken.
    const RocPoint& best = best_pss_point(roc);
    EXPECT_EQ(best.threshold, 0.8);
    EXPECT_NEAR(score_value(best.table, Score::pss), 2.0 / 3, 1e-12);
}

TEST(VerifyScores, BrierScoreAndItsDecomposition) {
    // Forecasts 0.1, 0.1, 0.9, 0.9 for 0, 1, 1, 1: BS = (0.01 + 0.81 + 0.01 + 0.01)/4.
    // Base rate 0.75. Bins: 0.1 (n 2, frequency 0.5) and 0.9 (n 2, frequency 1).
    // Reliability (2*0.4^2 + 2*0.1^2)/4, resolution (2*0.25^2 + 2*0.25^2)/4,
    // uncertainty 0.75*0.25; one value per bin, so BS = REL - RES + UNC.
    const std::vector<double> p = {0.1, 0.1, 0.9, 0.9};
    const Flags o{0, 1, 1, 1};
    const Brier b = brier(p, o.span());
    EXPECT_NEAR(b.score, 0.21, 1e-12);
    EXPECT_NEAR(b.reliability, 0.085, 1e-12);
    EXPECT_NEAR(b.resolution, 0.0625, 1e-12);
    EXPECT_NEAR(b.uncertainty, 0.1875, 1e-12);
    EXPECT_NEAR(b.reliability - b.resolution + b.uncertainty, b.score, 1e-12);
    EXPECT_NEAR(b.skill, 1 - 0.21 / 0.1875, 1e-12);
    ASSERT_EQ(b.bins.size(), 10u);
    EXPECT_EQ(b.bins[1].count, 2);
    EXPECT_NEAR(b.bins[1].observed_frequency, 0.5, 1e-12);
    EXPECT_EQ(b.bins[9].count, 2);  // 0.9 and a forecast of 1 fall in the last bin
    EXPECT_EQ(b.bins[0].count, 0);
    EXPECT_TRUE(std::isnan(b.bins[0].mean_forecast));
    const std::vector<double> one = {1.0};
    const Flags yes{1};
    EXPECT_EQ(brier(one, yes.span()).bins[9].count, 1);
}

TEST(VerifyScores, PercentileIntervalInterpolatesBetweenSortedValues) {
    std::vector<double> values;
    for (int k = 100; k >= 0; --k) values.push_back(k);
    values.push_back(nan);  // left out
    const Interval i = percentile_interval(values, 0.95);
    EXPECT_NEAR(i.low, 2.5, 1e-12);
    EXPECT_NEAR(i.high, 97.5, 1e-12);
    EXPECT_TRUE(std::isnan(percentile_interval({1.0}).low));
}

TEST(VerifyScores, ResamplerGivesTheSameRowsForOneSeedAndStaysInRange) {
    Resampler a(7), b(7), c(8);
    std::vector<std::size_t> ra, rb, rc;
    a.draw(1000, ra);
    b.draw(1000, rb);
    c.draw(1000, rc);
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra, rc);
    std::vector<int> seen(1000);
    for (std::size_t r : ra) {
        ASSERT_LT(r, 1000u);
        ++seen[r];
    }
    // Drawing n of n with replacement leaves about 1/e of the rows out.
    const auto left_out = std::count(seen.begin(), seen.end(), 0);
    EXPECT_GT(left_out, 300);
    EXPECT_LT(left_out, 440);
    Resampler d(1);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(d.below(1), 0u);
}

// A continuous forecast with some skill: value = event + noise, repeated
// `copies` times so that only the number of rows changes.
std::vector<ForecastInput> noisy(int copies, std::vector<double>& observed) {
    const double noise[] = {0.9, -0.3, 0.4, 1.2, -0.8, 0.1, 0.7, -0.5, 0.3, -1.1, 0.6, 0.0, -0.2, 1.0, -0.6, 0.2};
    ForecastInput f{"x", ForecastKind::continuous, {}};
    observed.clear();
    for (int c = 0; c < copies; ++c)
        for (int k = 0; k < 16; ++k) {
            const double event = k % 3 == 0 ? 1 : 0;
            observed.push_back(event);
            f.values.push_back(event + noise[k]);
        }
    return {f};
}

TEST(VerifyReport, TheIntervalNarrowsAsTheRowsGrowAndHoldsTheArea) {
    double previous = 0;
    for (const int copies : {2, 8, 32}) {
        std::vector<double> observed;
        const Report r = verify(noisy(copies, observed), observed, VerifyOptions{500, 3, 0.95, false});
        const Estimate& area = r.forecasts[0].continuous->area;
        EXPECT_LE(area.interval.low, area.value);
        EXPECT_GE(area.interval.high, area.value);
        const double width = area.interval.high - area.interval.low;
        // Four times the rows: about half the width.
        if (previous > 0) {
            EXPECT_LT(width, 0.7 * previous) << copies;
            EXPECT_GT(width, 0.3 * previous) << copies;
        }
        previous = width;
    }
}

TEST(VerifyReport, MissingForecastsAreCountedAndLeftOutNeverScoredAsNo) {
    // Rows 3 and 4 have no forecast; row 4 is an event and would be a miss if taken for "no".
    const std::vector<double> observed = {1, 0, 1, 1, 0, nan};
    const std::vector<ForecastInput> forecasts = {{"flag", ForecastKind::yes_no, {1, 0, 0, nan, nan, 1}},
                                                  {"value", ForecastKind::continuous, {3, 1, 2, nan, nan, 5}}};
    const Report r = verify(forecasts, observed, VerifyOptions{0, 1, 0.95, false});
    EXPECT_EQ(r.observation_missing, 1);
    const ForecastResult& flag = r.forecasts[0];
    EXPECT_EQ(flag.rows, 3);
    EXPECT_EQ(flag.missing, 2);
    EXPECT_EQ(flag.yes_no->table, (Contingency{1, 0, 1, 1}));
    const ForecastResult& value = r.forecasts[1];
    EXPECT_EQ(value.rows, 3);
    EXPECT_EQ(value.missing, 2);
    // Events 3, 2 against the non-event 1: both above.
    EXPECT_DOUBLE_EQ(value.continuous->area.value, 1.0);
}

TEST(VerifyReport, ThePairedDifferenceUsesTheRowsBothForecastsHave) {
    const std::vector<double> observed = {1, 1, 0, 0, 1, 0};
    const std::vector<ForecastInput> forecasts = {
        {"a", ForecastKind::continuous, {4, 3, 2, 1, 0, nan}},     // on rows 0-4: events 4,3,0 / non-events 2,1
        {"b", ForecastKind::continuous, {1, 2, 3, 4, nan, 5}}};    // on rows 0-3,5: 0 of 6 pairs
    const Report r = verify(forecasts, observed, VerifyOptions{200, 1, 0.95, false});
    ASSERT_TRUE(r.forecasts[1].against_first);
    const AreaDifference& d = *r.forecasts[1].against_first;
    EXPECT_EQ(d.reference, "a");
    EXPECT_EQ(d.rows, 4);  // rows 0-3
    // On rows 0-3: a is perfect (1), b reversed (0).
    EXPECT_DOUBLE_EQ(d.difference.value, -1.0);
    EXPECT_DOUBLE_EQ(d.difference.interval.high, -1.0);

    // --common-rows: both on rows 0-3 alone.
    const Report common = verify(forecasts, observed, VerifyOptions{0, 1, 0.95, true});
    EXPECT_EQ(common.forecasts[0].rows, 4);
    EXPECT_EQ(common.forecasts[0].missing, 2);
    EXPECT_DOUBLE_EQ(common.forecasts[0].continuous->area.value, 1.0);
}

TEST(VerifyReport, RefusesValuesThatAreNoYesOrNo) {
    const std::vector<double> observed = {1, 0};
    EXPECT_THROW((void)verify({{"f", ForecastKind::yes_no, {1, 2}}}, observed, {}), std::invalid_argument);
    EXPECT_THROW((void)verify({{"f", ForecastKind::continuous, {1, 2}}}, {1, 0.5}, {}), std::invalid_argument);
    EXPECT_THROW((void)verify({{"f", ForecastKind::continuous, {1}}}, observed, {}), std::invalid_argument);
    EXPECT_THROW((void)verify({}, observed, {}), std::invalid_argument);
}

TEST(VerifyReport, ProbabilitiesGetTheBrierScoreAndThePageItsReliabilityDiagram) {
    const std::vector<double> observed = {0, 1, 1, 1};
    const Report r = verify({{"p", ForecastKind::continuous, {0.1, 0.1, 0.9, 0.9}},
                             {"q", ForecastKind::continuous, {10, 1, 20, 30}}},
                            observed, VerifyOptions{100, 1, 0.95, false});
    ASSERT_TRUE(r.forecasts[0].probability);
    EXPECT_NEAR(r.forecasts[0].probability->score.value, 0.21, 1e-12);
    EXPECT_FALSE(r.forecasts[1].probability);
    const std::string page = report_svg(r, "t");
    EXPECT_NE(page.find("Reliability diagram"), std::string::npos);
    EXPECT_EQ(report_svg(verify({{"q", ForecastKind::continuous, {10, 1, 20, 30}}}, observed, {}), "t")
                  .find("Reliability diagram"),
              std::string::npos);
}

}  // namespace
}  // namespace convcast::verify

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "environment/hydrostatic_layer.h"
#include "environment/rk_gill.h"

namespace convcast {
namespace {

struct Recorder {
    int derivative_calls = 0;
    std::vector<float> output_x;
    std::vector<int> output_codes;
    float stop_at_call = -1;  // output call number at which to set the stop flag

    RkGillOutput output() {
        return [this](float x, std::span<const float>, std::span<const float>, int code, RkGillParameters& p) {
            output_x.push_back(x);
            output_codes.push_back(code);
            if (static_cast<float>(output_x.size()) == stop_at_call) p.stop = 1;
        };
    }
};

TEST(RkGill, DecayOverOneStepPair) {
    Recorder r;
    const RkGillDerivative minus_y = [&r](float, std::span<const float> y, std::span<float> d) {
        ++r.derivative_calls;
        d[0] = -y[0];
    };
    RkGillParameters p{0, 1, 1, 0.001f, 7};
    float y[1] = {1};
    float d[1] = {1};
    RkGillWork work(1);
    const int status = integrate_rk_gill(p, y, d, minus_y, r.output(), work);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p.stop, 0);  // cleared on entry
    EXPECT_EQ(r.derivative_calls, 12);
    EXPECT_EQ(r.output_x, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(r.output_codes, (std::vector<int>{0, 0, 0}));
    EXPECT_FLOAT_EQ(work.row(4)[0], 0.375f);  // the coarse step over the whole interval
    EXPECT_NEAR(y[0], 0.368f, 5e-4);
    EXPECT_NEAR(work.row(5)[0], 0.6065f, 1e-3);  // after the first fine step
    const float delt = 0.06666667f * std::fabs(0.375f - y[0]);
    EXPECT_NEAR(delt, 0.000455f, 0.00001f);
}

TEST(RkGill, EmptyOrBackwardIntervals) {
    struct Case {
        float x_end, h0;
        int status;
    };
    for (const Case c : {Case{2.0f, 1.0f, 12}, Case{3.0f, 0.0f, 12}, Case{1.0f, 1.0f, 13}}) {
        const float x_end = c.x_end, h0 = c.h0;
        const int expected = c.status;
        Recorder r;
        const RkGillDerivative f = [&r](float, std::span<const float>, std::span<float> d) {
            ++r.derivative_calls;
            d[0] = 5;
        };
        RkGillParameters p{2, x_end, h0, 0.001f, 0};
        float y[1] = {3};
        float d[1] = {1};
        RkGillWork work(1);
        EXPECT_EQ(integrate_rk_gill(p, y, d, f, r.output(), work), expected);
        EXPECT_EQ(y[0], 3);
        EXPECT_EQ(d[0], 5);  // the derivative at the start
        EXPECT_EQ(r.derivative_calls, 1);
        EXPECT_EQ(r.output_x.size(), 1u);
    }
}

TEST(RkGill, ConstantSlopeIsExactAndZeroWeightsAlwaysPass) {
    Recorder r;
    const RkGillDerivative f = [](float, std::span<const float>, std::span<float> d) {
        d[0] = 2.5f;
        d[1] = -1.0f;
    };
    RkGillParameters p{0, 4, 4, 0.001f, 0};
    float y[2] = {1, 10};
    float d[2] = {1, 0};
    RkGillWork work(2);
    EXPECT_EQ(integrate_rk_gill(p, y, d, f, r.output(), work), 0);
    EXPECT_FLOAT_EQ(y[0], 11.0f);
    EXPECT_FLOAT_EQ(y[1], 6.0f);

    // With every weight 0 even a bound of 0 is met at once.
    const RkGillDerivative minus_y = [](float, std::span<const float> y, std::span<float> d) { d[0] = -y[0]; };
    RkGillParameters q{0, 1, 1, 0, 0};
    float z[1] = {1};
    float w[1] = {0};
    RkGillWork one(1);
    EXPECT_EQ(integrate_rk_gill(q, z, w, minus_y, r.output(), one), 0);
}

TEST(RkGill, GivesUpAfterTenHalvings) {
    const RkGillDerivative minus_y = [](float, std::span<const float> y, std::span<float> d) { d[0] = -y[0]; };
    Recorder r;
    RkGillParameters p{0, 1, 1, 0, 0};  // a bound of 0 is never met
    float y[1] = {1};
    float d[1] = {1};
    RkGillWork work(1);
    EXPECT_EQ(integrate_rk_gill(p, y, d, minus_y, r.output(), work), 11);
    EXPECT_LT(r.output_x.back(), 1.0f);  // the point reached lies before the end
    EXPECT_EQ(r.output_codes.back(), 11);
}

// The pairs of a hydrostatic-like layer from 3000 m to 5497.80322 m end two
// units in the last place of x short of x_end: the last pair is a step of
// 0.00098 m whose half steps single precision cannot add to x, though they
// move y. That pair ends the integration normally, with y moved by it.
TEST(RkGill, ALastPairOfAFewUnitsInTheLastPlaceEndsNormally) {
    const RkGillDerivative f = [](float x, std::span<const float> y, std::span<float> d) {
        d[0] = -9.80665f / (287.0529f * (284.166f - 0.0081f * (x - 3000.0f))) * y[0];
    };
    Recorder r;
    RkGillParameters p{3000.0f, 5497.80322f, 5497.80322f - 3000.0f, 0.001f, 0};
    float y[1] = {700};
    float d[1] = {1};
    RkGillWork work(1);
    const int status = integrate_rk_gill(p, y, d, f, r.output(), work);
    EXPECT_GE(status, 0);
    EXPECT_LE(status, 10);
    ASSERT_GE(r.output_x.size(), 2u);
    const float last_pair_start = r.output_x[r.output_x.size() - 2];
    EXPECT_LT(5497.80322f - last_pair_start, 0.002f);  // the short last pair was taken
}

TEST(RkGill, OutputCallbackStopsTheRun) {
    const RkGillDerivative minus_y = [](float, std::span<const float> y, std::span<float> d) { d[0] = -y[0]; };
    for (int stop_call : {1, 2}) {
        Recorder r;
        r.stop_at_call = static_cast<float>(stop_call);
        RkGillParameters p{0, 1, 1, 0.001f, 0};
        float y[1] = {1};
        float d[1] = {1};
        RkGillWork work(1);
        const int status = integrate_rk_gill(p, y, d, minus_y, r.output(), work);
        EXPECT_EQ(r.output_x.size(), static_cast<std::size_t>(stop_call));
        EXPECT_EQ(status, stop_call == 1 ? -1 : 0);
        if (stop_call == 2) {
            EXPECT_NEAR(y[0], 0.607f, 5e-4);  // as passed to the stopping call
        }
    }
}

TEST(RkGill, RefusesAWorkAreaOrDerivativesOfAnotherSize) {
    struct Case {
        int work_n;
        std::size_t y_size, d_size;
        const char* message;
    };
    const Case cases[] = {
        {1, 2, 2, "the work area has size 1, y has size 2"},
        {3, 2, 2, "the work area has size 3, y has size 2"},
        {0, 1, 1, "the work area has size 0, y has size 1"},
        {2, 2, 1, "d has size 1, y has size 2"},
    };
    for (const Case& c : cases) {
        Recorder r;
        const RkGillDerivative f = [&r](float, std::span<const float>, std::span<float>) { ++r.derivative_calls; };
        RkGillParameters p{0, 1, 1, 0.001f, 7};
        std::vector<float> y(c.y_size, 1.0f), d(c.d_size, 1.0f);
        RkGillWork work(c.work_n);
        try {
            (void)integrate_rk_gill(p, y, d, f, r.output(), work);
            ADD_FAILURE() << "no error for a work area of " << c.work_n << " and " << c.y_size << " values";
        } catch (const std::logic_error& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
        }
        // Refused before it starts: nothing evaluated, nothing reported, the stop flag as given.
        EXPECT_EQ(r.derivative_calls, 0);
        EXPECT_TRUE(r.output_x.empty());
        EXPECT_EQ(p.stop, 7);
    }
}

TEST(HydrostaticLayer, Branches) {
    const double k = 1 / 29.2712496112332;
    // h = 0 gives P0 in every branch.
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 288, 0, 0, 0, 0), 1000);
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 288, 0, 0, -0.0065, 0), 1000);
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 288, 0.01, 0, -0.0065, -4e-6), 1000);
    // Isothermal dry layer.
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 250, 0, 500, 0, 0), 1000 * std::exp(-k * 500 / 250));
    // Relative gradient just below 1e-9 takes the exponential form; from 1e-9 on the power form.
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 250, 0, 500, 1e-7, 0), 1000 * std::exp(-k * 500 / 250));
    const double gt = 250 * 1e-9;
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 250, 0, 500, gt, 0), 1000 * std::pow((250 + gt * 500) / 250, -k / gt));
    // A tiny humidity takes the moist case.
    const double v0 = 1 + 0.60875 * 1e-300;
    EXPECT_EQ(hydrostatic_layer_pressure(1000, 250, 1e-300, 500, 0, 0), 1000 * std::exp(-k * 500 / (250 * v0)));
    // The standard-atmosphere layer, dry and moist.
    const double dry = hydrostatic_layer_pressure(1013.25, 288.15, 0, 1000, -0.0065, 0);
    EXPECT_NEAR(dry, 898.8, 0.5);
    const double moist = hydrostatic_layer_pressure(1013.25, 288.15, 0.01, 1000, -0.0065, -0.000004);
    EXPECT_NEAR(moist - dry, 0.5, 0.2);
    // q0 != 0, gq = 0: the dry formula with the temperature scaled by V0.
    const double v = 1 + 0.60875 * 0.01;
    const double d = -0.0065 + 0.60875 * (-0.0065 * 0.01 - 0 * 288.15);
    EXPECT_EQ(hydrostatic_layer_pressure(1013.25, 288.15, 0.01, 1000, -0.0065, 0),
              1013.25 * std::pow(((288.15 + -0.0065 * 1000) / 288.15) * v / (v + 0.60875 * 0 * 1000), -k / d));
    EXPECT_NEAR(-k / d, -k / (-0.0065 * v), 1e-12);
}

TEST(HydrostaticLayer, ZeroDenominatorUsesTheExactIntegral) {
    // Find a temperature gradient for which D = gT + fv (gT q0 - gq T0) is exactly 0: the
    // humidity term hardly changes with gT, so gT = -(that term) converges in a few rounds.
    const double t0 = 280, q0 = 0.008, gq = -2.2e-5, fv = 0.60875;
    const auto d_of = [&](double g) { return g + fv * (g * q0 - gq * t0); };
    double gt = -0.004;
    for (int i = 0; i < 50 && d_of(gt) != 0; ++i) gt = -(fv * (gt * q0 - gq * t0));
    const bool found = d_of(gt) == 0;
    ASSERT_TRUE(found);
    const double k = 1 / 29.2712496112332, h = 800;
    const double p = hydrostatic_layer_pressure(950, t0, q0, h, gt, gq);
    EXPECT_EQ(p, 950 * std::exp(-k * h / ((1 + fv * q0) * (t0 + gt * h))));
    // It agrees with the general form at a nearby gradient.
    EXPECT_NEAR(p, hydrostatic_layer_pressure(950, t0, q0, h, gt, gq * 1.0001), 1e-3);
}

}  // namespace
}  // namespace convcast

// The cold branch, path by path. Each case is a level built to take one path;
// its expected rates are worked out along that path from the formulas, and
// every test that decides the path is checked on the way, so a case that
// drifts onto another path fails instead of passing by accident.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "microphysics/process_rates.h"
#include "rates_test_support.h"
#include "tolerance.h"

namespace convcast::microphysics::testing {
namespace {

using namespace ref;
using PR = ProcessRates;

enum class Rain { part, all };                         // some rain evaporates, or all of it
enum class Sub { ice_saturated, uncapped, capped };    // outcome of step S
enum class Ice { above, below };                       // case B1 or B2

// E_r against water saturation qs at t, and the rain evaporation it leads to.
double rain_rate(const LevelState& s, double t, double qs, Rain rain) {
    const double e_r = s.qr - 1e-10 >= 0 ? -grow_rain(s, t, s.qv, qs, lv2) : 0;
    if (rain == Rain::all) {
        EXPECT_LT(s.qr / s.dt - e_r, 0) << "rain should evaporate completely";
        return s.qr / s.dt;
    }
    EXPECT_GE(s.qr / s.dt - e_r, 0) << "rain should evaporate only in part";
    return e_r;
}

// Step S from t_start, once all rain has evaporated at rain_evaporation.
double sublimation(const LevelState& s, double t_start, double rain_evaporation, Sub sub) {
    const double t5 = t_start - (s.qr / s.dt) * lv_cp * s.dt;
    const double qv5 = s.dt * rain_evaporation + s.qv;
    const double qsi5 = qsi(s, t5);
    if (sub == Sub::ice_saturated) {
        EXPECT_GE(qv5, qsi5);
        return 0;
    }
    EXPECT_LT(qv5, qsi5);
    const double e_s = s.qh - 1e-10 >= 0 ? -grow_hail(s, t5, qv5, qsi5, ls2) : 0;
    if (sub == Sub::uncapped) {
        EXPECT_LE(e_s, s.qh / s.dt);
        return e_s;
    }
    EXPECT_GT(e_s, s.qh / s.dt);
    return s.qh / s.dt;
}

// Freezing and T2, common to every path.
double freeze(const LevelState& s, PR& e) {
    e.rain_freezing = freezing(s);
    return e.rain_freezing * lf_cp * s.dt + s.t;
}

// Case A, steps 1 to 3: accretion and riming, and T3 after the riming heat.
struct CaseA {
    double t3, qs3;
};
CaseA case_a(const LevelState& s, PR& e) {
    const double t2 = freeze(s, e);
    EXPECT_GT(s.qv - qsw_cold(s, t2), 0) << "case A";
    e.accretion = accretion(s);
    e.riming = riming(s);
    const double t3 = e.riming * lf_cp * s.dt + t2;
    return {t3, qsw_cold(s, t3)};
}

PR a_deposition(const LevelState& s) {
    PR e;
    const auto [t3, qs3] = case_a(s, e);
    EXPECT_GT(s.qv - qs3, 0) << "still supersaturated after riming";
    e.autoconversion = autoconversion(s);
    const double qsi3 = qsi(s, t3);
    e.hail_deposition = s.qh - 1e-10 >= 0 ? grow_hail(s, t3, s.qv, qsi3, ls2) : 0;
    const double t4 = e.hail_deposition * ls_cp * s.dt + t3;
    const double qs4 = qsw_cold(s, t4);
    e.condensation = s.qv - qs4 > 0 ? adj(s, t4, qs4, g_cold) : 0;
    return e;
}

PR a_subsaturated_uncapped(const LevelState& s) {
    PR e;
    const auto [t3, qs3] = case_a(s, e);
    EXPECT_LE(s.qv - qs3, 0) << "subsaturated by the riming heat";
    const double e_c = -adj(s, t3, qs3, g_cold);
    EXPECT_LT(e_c - s.qc / s.dt, 0);
    e.cloud_evaporation = e_c;
    e.autoconversion = autoconversion(s);
    return e;
}

PR a_subsaturated_capped(const LevelState& s, Rain rain, Sub sub) {
    PR e;
    const auto [t3, qs3] = case_a(s, e);
    EXPECT_LE(s.qv - qs3, 0) << "subsaturated by the riming heat";
    EXPECT_GE(-adj(s, t3, qs3, g_cold) - s.qc / s.dt, 0);
    e.cloud_evaporation = s.qc / s.dt;
    e.rain_evaporation = rain_rate(s, t3, qs3, rain);
    if (rain == Rain::all) e.hail_sublimation = sublimation(s, t3, e.rain_evaporation, sub);
    return e;
}

// Case B, step 1: T2, qs2 and E_c, with the side of ice saturation checked.
struct CaseB {
    double t2, qs2, e_c;
};
CaseB case_b(const LevelState& s, PR& e, Ice ice) {
    const double t2 = freeze(s, e);
    const double qs2 = qsw_cold(s, t2);
    EXPECT_LE(s.qv - qs2, 0) << "case B";
    const double qsi2 = qsi(s, t2);
    if (ice == Ice::above) {
        EXPECT_GT(s.qv - qsi2, 0) << "case B1";
    } else {
        EXPECT_LE(s.qv - qsi2, 0) << "case B2";
    }
    return {t2, qs2, -adj(s, t2, qs2, g_cold)};
}

PR b_capped(const LevelState& s, Ice ice, Rain rain, Sub sub) {
    PR e;
    const auto [t2, qs2, e_c] = case_b(s, e, ice);
    EXPECT_GT(e_c - s.qc / s.dt, 0) << "cloud evaporation capped";
    e.cloud_evaporation = s.qc / s.dt;
    e.rain_evaporation = rain_rate(s, t2, qs2, rain);
    if (ice == Ice::below && rain == Rain::all) e.hail_sublimation = sublimation(s, t2, e.rain_evaporation, sub);
    return e;
}

// Step M with E_c2 below qc/dt, or without hail (E_c2 = 0, no riming).
PR b_riming_uncapped(const LevelState& s, Ice ice) {
    PR e;
    const auto [t2, qs2, e_c] = case_b(s, e, ice);
    EXPECT_LE(e_c - s.qc / s.dt, 0) << "cloud evaporation not capped";
    e.accretion = accretion(s);
    double e_c2 = 0;
    if (s.qh - 1e-10 >= 0) {
        e.riming = riming(s);
        const double t3 = e.riming * lf_cp * s.dt + t2;
        e_c2 = -adj(s, t3, qsw_cold(s, t3), g_cold);
        EXPECT_LT(e_c2 - s.qc / s.dt, 0) << "E_c2 not capped";
    }
    e.cloud_evaporation = e_c + e_c2;
    e.autoconversion = autoconversion(s);
    return e;
}

// Step M with E_c2 capped at qc/dt.
PR b_riming_capped(const LevelState& s, Ice ice, Rain rain, Sub sub) {
    PR e;
    const auto [t2, qs2, e_c] = case_b(s, e, ice);
    EXPECT_LE(e_c - s.qc / s.dt, 0) << "cloud evaporation not capped";
    e.accretion = accretion(s);
    EXPECT_GE(s.qh - 1e-10, 0) << "hail present";
    e.riming = riming(s);
    const double t3 = e.riming * lf_cp * s.dt + t2;
    const double qs3 = qsw_cold(s, t3);
    EXPECT_GE(-adj(s, t3, qs3, g_cold) - s.qc / s.dt, 0) << "E_c2 capped";
    e.cloud_evaporation = e_c + s.qc / s.dt;
    e.rain_evaporation = rain_rate(s, t3, qs3, rain);
    if (ice == Ice::below && rain == Rain::all) e.hail_sublimation = sublimation(s, t3, e.rain_evaporation, sub);
    return e;
}

struct ColdCase {
    std::string name;
    Level level;
    PR (*expected)(const LevelState&);
    std::vector<Rate> nonzero;
};

constexpr Rate cond = &PR::condensation, cev = &PR::cloud_evaporation, rev = &PR::rain_evaporation,
               sub = &PR::hail_sublimation, dep = &PR::hail_deposition, frz = &PR::rain_freezing,
               rim = &PR::riming, aut = &PR::autoconversion, acc = &PR::accretion;

// clang-format off
const std::vector<ColdCase> cold_cases = {
    {"A_DepositionAndCondensation",
     {.t = 250, .qv = 0.001199, .qc = 1e-3, .qr = 5e-5, .qh = 2e-6, .nr = 0.005, .rr = 0.03, .rer = 100, .vr = 500,
      .nh = 0.001, .rh = 0.1, .reh = 3000, .vh = 300, .dt = 10},
     a_deposition, {frz, acc, rim, aut, dep, cond}},
    {"A_DepositionWithoutCondensation",
     {.t = 260, .qv = 0.002817, .qc = 2e-9, .qr = 1e-9, .qh = 1e-5, .nr = 0.001, .rr = 0.03, .rer = 100, .vr = 200,
      .nh = 0.003, .rh = 0.2, .reh = 100, .vh = 300, .dt = 60},
     a_deposition, {frz, acc, rim, dep}},
    {"A_SubsaturatedByRiming",
     {.t = 255, .qv = 0.00182, .qc = 0.002, .qr = 5e-6, .qh = 1e-4, .nr = 0.005, .rr = 0.03, .rer = 100, .vr = 500,
      .nh = 1e-4, .rh = 0.2, .reh = 1000, .vh = 1000, .dt = 60},
     a_subsaturated_uncapped, {frz, acc, rim, cev, aut}},
    {"A_SubsaturatedCappedRainInPart",
     {.t = 260, .qv = 0.002767, .qc = 5e-5, .qr = 1e-4, .qh = 5e-7, .nr = 0.005, .rr = 0.03, .rer = 10, .vr = 200,
      .nh = 0.003, .rh = 0.2, .reh = 1000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return a_subsaturated_capped(s, Rain::part, Sub::capped); },
     {frz, acc, rim, cev, rev}},
    {"A_SubsaturatedAllRainIceSaturated",
     {.t = 260, .qv = 0.002767, .qc = 1e-4, .qr = 2e-8, .qh = 1e-7, .nr = 0.001, .rr = 0.005, .rer = 1, .vr = 500,
      .nh = 0.003, .rh = 0.2, .reh = 100, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return a_subsaturated_capped(s, Rain::all, Sub::ice_saturated); },
     {frz, acc, rim, cev, rev}},
    {"A_SubsaturatedAllRainSublimationUncapped",
     {.t = 260, .qv = 0.002767, .qc = 2e-4, .qr = 1e-7, .qh = 1e-3, .nr = 0.005, .rr = 0.005, .rer = 100, .vr = 200,
      .nh = 0.003, .rh = 0.2, .reh = 1000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return a_subsaturated_capped(s, Rain::all, Sub::uncapped); },
     {frz, acc, rim, cev, rev, sub}},
    {"A_SubsaturatedAllRainSublimationCapped",
     {.t = 260, .qv = 0.002767, .qc = 2e-4, .qr = 1e-6, .qh = 1e-5, .nr = 0.005, .rr = 0.005, .rer = 1, .vr = 500,
      .nh = 0.003, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return a_subsaturated_capped(s, Rain::all, Sub::capped); },
     {frz, acc, rim, cev, rev, sub}},
    {"B1_CappedRainInPart",
     {.t = 260, .qv = 0.002706, .qc = 1e-5, .qr = 2e-6, .qh = 0.002, .nr = 0.005, .rr = 0.005, .rer = 100, .vr = 200,
      .nh = 0.001, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return b_capped(s, Ice::above, Rain::part, Sub::capped); },
     {frz, cev, rev}},
    {"B1_CappedAllRain",
     {.t = 255, .qv = 0.001638, .qc = 1e-6, .qr = 2e-8, .qh = 0.005, .nr = 0.005, .rr = 0.03, .rer = 1, .vr = 200,
      .nh = 0.003, .rh = 0.1, .reh = 1000, .vh = 1000, .dt = 20},
     +[](const LevelState& s) { return b_capped(s, Ice::above, Rain::all, Sub::capped); },
     {frz, cev, rev}},
    {"B1_RimingStepWithoutHail",
     {.t = 250, .qv = 0.001152, .qc = 1e-3, .qr = 5e-8, .qh = 0, .nr = 0.005, .rr = 0.03, .rer = 100, .vr = 200,
      .dt = 20},
     +[](const LevelState& s) { return b_riming_uncapped(s, Ice::above); },
     {frz, cev, acc, aut}},
    {"B1_RimingStepUncapped",
     {.t = 260, .qv = 0.002748, .qc = 1e-3, .qr = 5e-4, .qh = 1e-8, .nr = 0.001, .rr = 0.005, .rer = 100, .vr = 200,
      .nh = 0.003, .rh = 0.2, .reh = 100, .vh = 1000, .dt = 60},
     +[](const LevelState& s) { return b_riming_uncapped(s, Ice::above); },
     {frz, cev, acc, rim, aut}},
    {"B1_RimingStepCappedRainInPart",
     {.t = 255, .qv = 0.001783, .qc = 1e-4, .qr = 2e-4, .qh = 2e-7, .nr = 0.001, .rr = 0.03, .rer = 10, .vr = 50,
      .nh = 0.003, .rh = 0.2, .reh = 1000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return b_riming_capped(s, Ice::above, Rain::part, Sub::capped); },
     {frz, cev, acc, rim, rev}},
    {"B1_RimingStepCappedAllRain",
     {.t = 250, .qv = 0.001152, .qc = 2e-5, .qr = 2e-8, .qh = 5e-8, .nr = 0.001, .rr = 0.03, .rer = 100, .vr = 500,
      .nh = 0.003, .rh = 0.1, .reh = 1000, .vh = 1500, .dt = 20},
     +[](const LevelState& s) { return b_riming_capped(s, Ice::above, Rain::all, Sub::capped); },
     {frz, cev, acc, rim, rev}},
    {"B2_CappedRainInPart",
     {.t = 260, .qv = 0.002209, .qc = 5e-8, .qr = 1e-4, .qh = 1e-5, .nr = 0.005, .rr = 0.005, .rer = 10, .vr = 500,
      .nh = 0.001, .rh = 0.1, .reh = 100, .vh = 1000, .dt = 60},
     +[](const LevelState& s) { return b_capped(s, Ice::below, Rain::part, Sub::capped); },
     {frz, cev, rev}},
    {"B2_CappedAllRainIceSaturated",
     {.t = 255, .qv = 0.00152497, .qc = 1e-7, .qr = 5e-8, .qh = 1e-4, .nr = 0.005, .rr = 0.005, .rer = 10, .vr = 200,
      .nh = 0.001, .rh = 0.1, .reh = 1000, .vh = 1000, .dt = 20},
     +[](const LevelState& s) { return b_capped(s, Ice::below, Rain::all, Sub::ice_saturated); },
     {frz, cev, rev}},
    {"B2_CappedAllRainSublimationUncapped",
     {.t = 255, .qv = 0.001456, .qc = 1e-8, .qr = 2e-8, .qh = 0.002, .nr = 0.005, .rr = 0.03, .rer = 1, .vr = 50,
      .nh = 0.001, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 20},
     +[](const LevelState& s) { return b_capped(s, Ice::below, Rain::all, Sub::uncapped); },
     {frz, cev, rev, sub}},
    {"B2_CappedAllRainSublimationCapped",
     {.t = 255, .qv = 0.001456, .qc = 1e-5, .qr = 1e-7, .qh = 2e-6, .nr = 0.005, .rr = 0.03, .rer = 10, .vr = 50,
      .nh = 0.003, .rh = 0.2, .reh = 3000, .vh = 1000, .dt = 20},
     +[](const LevelState& s) { return b_capped(s, Ice::below, Rain::all, Sub::capped); },
     {frz, cev, rev, sub}},
    // No rain: qr/dt - E_r is 0, not negative, so step S is not reached.
    {"B2_HailWithoutRainDoesNotSublimate",
     {.t = 255, .qv = 0.001456, .qc = 1e-8, .qr = 0, .qh = 0.002, .nr = 0, .rr = 0, .rer = 0, .vr = 0,
      .nh = 0.001, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 20},
     +[](const LevelState& s) { return b_capped(s, Ice::below, Rain::part, Sub::capped); },
     {cev}},
    {"B2_RimingStepWithoutHail",
     {.t = 260, .qv = 0.002209, .qc = 1e-3, .qr = 1e-5, .qh = 0, .nr = 0.005, .rr = 0.005, .rer = 1, .vr = 50,
      .dt = 10},
     +[](const LevelState& s) { return b_riming_uncapped(s, Ice::below); },
     {frz, cev, acc, aut}},
    {"B2_RimingStepUncapped",
     {.t = 255, .qv = 0.001456, .qc = 1e-3, .qr = 2e-6, .qh = 2e-7, .nr = 0.001, .rr = 0.03, .rer = 10, .vr = 200,
      .nh = 0.001, .rh = 0.1, .reh = 3000, .vh = 1000, .dt = 60},
     +[](const LevelState& s) { return b_riming_uncapped(s, Ice::below); },
     {frz, cev, acc, rim, aut}},
    {"B2_RimingStepCappedRainInPart",
     {.t = 250, .qv = 0.0009406, .qc = 5e-4, .qr = 5e-4, .qh = 1e-7, .nr = 0.005, .rr = 0.005, .rer = 1, .vr = 50,
      .nh = 0.003, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return b_riming_capped(s, Ice::below, Rain::part, Sub::capped); },
     {frz, cev, acc, rim, rev}},
    {"B2_RimingStepCappedAllRainSublimationUncapped",
     {.t = 265, .qv = 0.003292, .qc = 5e-4, .qr = 1e-8, .qh = 5e-4, .nr = 0.001, .rr = 0.03, .rer = 10, .vr = 50,
      .nh = 0.003, .rh = 0.1, .reh = 1000, .vh = 1500, .dt = 20},
     +[](const LevelState& s) { return b_riming_capped(s, Ice::below, Rain::all, Sub::uncapped); },
     {cev, acc, rim, rev, sub}},
    {"B2_RimingStepCappedAllRainSublimationCapped",
     {.t = 270, .qv = 0.005426, .qc = 5e-4, .qr = 1e-8, .qh = 1e-4, .nr = 0.001, .rr = 0.005, .rer = 100, .vr = 500,
      .nh = 0.003, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 60},
     +[](const LevelState& s) { return b_riming_capped(s, Ice::below, Rain::all, Sub::capped); },
     {cev, acc, rim, rev, sub}},
};
// clang-format on

void PrintTo(const ColdCase& c, std::ostream* os) { *os << c.name; }

class ColdBranchPath : public ::testing::TestWithParam<ColdCase> {};

TEST_P(ColdBranchPath, RatesFollowTheFormulasAlongThePath) {
    const ColdCase& c = GetParam();
    const LevelState s = c.level.state();
    const ProcessRates actual = cold_process_rates(s);
    expect_rates_equal(actual, c.expected(s));
    expect_nonzero_exactly(actual, c.nonzero);
}

INSTANTIATE_TEST_SUITE_P(Paths, ColdBranchPath, ::testing::ValuesIn(cold_cases),
                         [](const auto& info) { return info.param.name; });


// The level of case A that deposits and condenses, its rates against values
// computed with mpmath along the same path (independent_values.py): the rain
// freezes (all of it, the Bigg rate being larger), its heat and then the
// riming heat raise the temperature, the hail grows by deposition against ice
// saturation and the condensation follows at the temperature after all three.
// The condensation is a small difference of two saturations, hence its
// relative allowance.
TEST(ColdBranch, DepositionAndCondensationWorkedOutIndependently) {
    const auto it = std::find_if(cold_cases.begin(), cold_cases.end(),
                                 [](const ColdCase& c) { return c.name == "A_DepositionAndCondensation"; });
    ASSERT_NE(it, cold_cases.end());
    const ProcessRates r = cold_process_rates(it->level.state());
    EXPECT_TRUE(within_ulps(r.rain_freezing, 5e-06, 1));
    EXPECT_TRUE(within_ulps(r.accretion, 7.24511354e-06, 4));
    EXPECT_TRUE(within_ulps(r.riming, 6.9187262400000015e-06, 4));
    EXPECT_TRUE(within_ulps(r.autoconversion, 2.8571428571428575e-07, 4));
    EXPECT_TRUE(within_relative(r.hail_deposition, 1.260827723252137e-06, 1e-13));
    EXPECT_TRUE(within_relative(r.condensation, 1.207306692744524e-06, 1e-12));
}

// The caps at their exact thresholds. A time step of 64 s makes x * dt / dt
// exact, so a content can be set to exactly rate x dt.

TEST(ColdBranchThresholds, CloudEvaporationEqualToTheCloudIsNotCappedInCaseB) {
    // In case B the cap needs E_c above qc/dt; at equality the riming step
    // follows. A hail fall speed of 0 gives no riming, so there E_c2 = E_c,
    // which reaches qc/dt and is capped (that test is not strict).
    Level level{.t = 255, .qv = 0.00175, .qr = 1e-4, .qh = 1e-4, .nr = 0.005, .rr = 0.03, .rer = 10, .vr = 200,
                .vh = 0, .dt = 64};
    LevelState s = level.state();
    const double t2 = freezing(s) * lf_cp * s.dt + s.t;
    s.qc = -adj(s, t2, qsw_cold(s, t2), g_cold) * s.dt;
    const ProcessRates actual = cold_process_rates(s);
    expect_rates_equal(actual, b_riming_capped(s, Ice::above, Rain::part, Sub::capped));
    expect_nonzero_exactly(actual, {frz, cev, acc, rev});
    EXPECT_EQ(actual.cloud_evaporation, s.qc / s.dt + s.qc / s.dt);
}

TEST(ColdBranchThresholds, CloudEvaporationEqualToTheCloudIsCappedInCaseA) {
    // The cloud water for which E_c at T3 (raised by riming, itself growing
    // with the cloud water) is exactly qc/dt, found by bisection.
    const LevelState s = Level{.t = 260, .qv = 0.00276882, .qc = 1.738499064453385e-05, .qr = 1e-4, .qh = 5e-7,
                               .nr = 0.005, .rr = 0.03, .rer = 10, .vr = 200, .nh = 0.003, .rh = 0.2, .reh = 1000,
                               .vh = 1500, .dt = 64}
                             .state();
    const double t3 = riming(s) * lf_cp * s.dt + (freezing(s) * lf_cp * s.dt + s.t);
    ASSERT_EQ(-adj(s, t3, qsw_cold(s, t3), g_cold), s.qc / s.dt);
    const ProcessRates actual = cold_process_rates(s);
    expect_rates_equal(actual, a_subsaturated_capped(s, Rain::part, Sub::capped));
    expect_nonzero_exactly(actual, {frz, acc, rim, cev, rev});
}

TEST(ColdBranchThresholds, RainEvaporationEqualToTheRainDoesNotReachSublimation) {
    // B2 with E_r exactly qr/dt: qr/dt - E_r is 0, not negative. At 265 K
    // no rain freezes, so the rain content does not move T2.
    Level level{.t = 265, .qv = 0.0033, .qc = 1e-8, .qh = 0.002, .nr = 0.005, .rr = 0.03, .rer = 1, .vr = 50,
                .nh = 0.001, .rh = 0.2, .reh = 3000, .vh = 1500, .dt = 64};
    level.qr = 2e-8;  // present, so that E_r is computed
    LevelState s = level.state();
    const double t2 = freezing(s) * lf_cp * s.dt + s.t;
    s.qr = -grow_rain(s, t2, s.qv, qsw_cold(s, t2), lv2) * s.dt;
    ASSERT_EQ(freezing(s) * lf_cp * s.dt + s.t, t2) << "the new rain content must not change T2";
    const ProcessRates actual = cold_process_rates(s);
    expect_rates_equal(actual, b_capped(s, Ice::below, Rain::part, Sub::capped));
    EXPECT_EQ(actual.rain_evaporation, s.qr / s.dt);
    EXPECT_EQ(actual.hail_sublimation, 0.0);
}

TEST(ColdBranchThresholds, ExactlyIceSaturatedAirIsCaseB2) {
    // At 265 K nothing freezes, so T2 = T and qv = qsi(T) is exactly ice
    // saturated; as B2 the hail then sublimates after all rain evaporates.
    Level level{.t = 265, .qc = 2e-4, .qr = 1e-9, .qh = 1e-4, .nr = 0.001, .rr = 0.03, .rer = 10, .vr = 50,
                .nh = 0.003, .rh = 0.1, .reh = 1000, .vh = 1000, .dt = 60};
    level.qv = std::exp(21.87 * (265 - 273.14) / (265 - 8.0)) * 3.8 / level.p;
    const LevelState s = level.state();
    const ProcessRates actual = cold_process_rates(s);
    expect_rates_equal(actual, b_riming_capped(s, Ice::below, Rain::all, Sub::uncapped));
    expect_nonzero_exactly(actual, {cev, acc, rim, rev, sub});
}

// Freezing of rain at the temperature thresholds and at the presence threshold.
struct FreezingCase {
    const char* name;
    double t, qr;
    enum { all_rain, bigg_formula, none } outcome;
};

TEST(ColdBranchFreezing, TemperatureAndPresenceThresholds) {
    const FreezingCase cases[] = {
        {"238.16 K freezes all rain", 238.16, 1e-6, FreezingCase::all_rain},
        {"263.16 K uses the Bigg formula", 263.16, 1e-4, FreezingCase::bigg_formula},
        {"just above 263.16 K no freezing", std::nextafter(263.16, 300.0), 1e-4, FreezingCase::none},
        {"rain of exactly 1e-10 does not freeze", 250, 1e-10, FreezingCase::none},
        {"nor at 238.16 K", 238.16, 1e-10, FreezingCase::none},
    };
    for (const auto& c : cases) {
        const LevelState s = Level{.t = c.t, .qv = 1e-4, .qc = 1e-4, .qr = c.qr, .rho = 1e-4, .vr = 200, .dt = 1}.state();
        const double f = cold_process_rates(s).rain_freezing;
        switch (c.outcome) {
            case FreezingCase::all_rain: EXPECT_EQ(f, s.qr / s.dt) << c.name; break;
            case FreezingCase::bigg_formula:
                EXPECT_EQ(f, bigg(s)) << c.name;
                EXPECT_GT(f, 0.0) << c.name;
                EXPECT_LT(f, s.qr / s.dt) << c.name;
                break;
            case FreezingCase::none: EXPECT_EQ(f, 0.0) << c.name; break;
        }
    }
}

TEST(ColdBranchFreezing, At238KAllRainFreezesEvenWhereBiggWouldGiveLess) {
    const LevelState s = Level{.t = 238.16, .qv = 1e-4, .qr = 1.5e-10, .rho = 1e-4, .dt = 1}.state();
    ASSERT_LT(bigg(s), s.qr / s.dt);
    EXPECT_EQ(cold_process_rates(s).rain_freezing, s.qr / s.dt);
}

TEST(ColdBranchFreezing, BiggRateIsCappedAtTheRainContent) {
    const LevelState s = Level{.t = 240, .qv = 1e-4, .qr = 1e-3, .rho = 0.001, .dt = 60}.state();
    ASSERT_GE(bigg(s), s.qr / s.dt);
    EXPECT_EQ(cold_process_rates(s).rain_freezing, s.qr / s.dt);
}

TEST(ColdBranchFreezing, RainAtThresholdStillCollectsCloudWater) {
    // 1e-10 is present for accretion and evaporation, though it does not freeze.
    const LevelState s = Level{.t = 255, .qv = 0.00182, .qc = 1e-3, .qr = 1e-10, .vr = 200}.state();
    const ProcessRates r = cold_process_rates(s);
    EXPECT_EQ(r.rain_freezing, 0.0);
    EXPECT_GT(r.accretion, 0.0);
    EXPECT_EQ(r.accretion, accretion(s));
}

}  // namespace

std::vector<LevelState> cold_path_levels() {
    std::vector<LevelState> levels;
    for (const auto& c : cold_cases) levels.push_back(c.level.state());
    return levels;
}

}  // namespace convcast::microphysics::testing

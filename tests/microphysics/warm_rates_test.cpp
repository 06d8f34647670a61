// The warm branch, path by path, and its edge cases. As for the cold branch,
// the expected rates are worked out along the path the level was built for,
// with each deciding test checked on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "microphysics/process_rates.h"
#include "rates_test_support.h"
#include "tolerance.h"

namespace convcast::microphysics::testing {
namespace {

using namespace ref;
using PR = ProcessRates;

enum class Part { part, all };  // the reservoir evaporates in part or completely

PR supersaturated(const LevelState& s) {
    PR e;
    e.hail_melting = melting(s);
    const double qs = qsw_warm(s, s.t);
    EXPECT_GT(s.qv - qs, 0) << "supersaturated";
    e.accretion = accretion(s);
    e.autoconversion = autoconversion(s);
    e.condensation = adj(s, s.t, qs, g_warm);
    return e;
}

PR subsaturated_uncapped(const LevelState& s) {
    PR e;
    e.hail_melting = melting(s);
    const double qs = qsw_warm(s, s.t);
    EXPECT_LE(s.qv - qs, 0) << "subsaturated";
    const double e_c = -adj(s, s.t, qs, g_warm);
    EXPECT_LT(e_c - s.qc / s.dt, 0) << "cloud evaporation not capped";
    e.cloud_evaporation = e_c;
    e.accretion = accretion(s);
    e.autoconversion = autoconversion(s);
    return e;
}

// Cloud water capped; then rain, and hail if all the rain goes.
PR subsaturated_capped(const LevelState& s, Part rain, Part hail) {
    PR e;
    e.hail_melting = melting(s);
    const double qs = qsw_warm(s, s.t);
    EXPECT_LE(s.qv - qs, 0) << "subsaturated";
    EXPECT_GE(-adj(s, s.t, qs, g_warm) - s.qc / s.dt, 0) << "cloud evaporation capped";
    e.cloud_evaporation = s.qc / s.dt;
    const double e_r = s.qr - 1e-10 >= 0 ? -grow_rain(s, s.t, s.qv, qs, lv2) : 0;
    if (rain == Part::part) {
        EXPECT_GT(s.qr / s.dt - e_r, 0) << "rain evaporates in part";
        e.rain_evaporation = e_r;
        return e;
    }
    EXPECT_LE(s.qr / s.dt - e_r, 0) << "all rain evaporates";
    e.rain_evaporation = s.qr / s.dt;
    const double e_h = s.qh - 1e-10 >= 0 ? -grow_hail(s, s.t, s.qv, qs, lv2) : 0;
    if (hail == Part::part) {
        EXPECT_GT(s.qh / s.dt - e_h, 0) << "hail evaporates in part";
        e.hail_evaporation = e_h;
    } else {
        EXPECT_LE(s.qh / s.dt - e_h, 0) << "all hail evaporates";
        e.hail_evaporation = s.qh / s.dt;
    }
    return e;
}

struct WarmCase {
    std::string name;
    Level level;
    PR (*expected)(const LevelState&);
    std::vector<Rate> nonzero;
};

constexpr Rate cond = &PR::condensation, cev = &PR::cloud_evaporation, rev = &PR::rain_evaporation,
               hev = &PR::hail_evaporation, melt = &PR::hail_melting, aut = &PR::autoconversion,
               acc = &PR::accretion;

// clang-format off
const std::vector<WarmCase> warm_cases = {
    {"Supersaturated",
     {.t = 275, .p = 700, .qv = 0.006217, .qc = 0.002, .qr = 1e-9, .qh = 2e-6, .rho = 0.001, .nr = 0.001, .rr = 0.005,
      .rer = 1, .vr = 500, .nh = 1e-4, .rh = 0.2, .reh = 100, .vh = 1000, .dt = 20},
     supersaturated, {melt, acc, aut, cond}},
    {"SubsaturatedCloudEvaporatesInPart",
     {.t = 285, .p = 850, .qv = 0.005082, .qc = 0.002, .qr = 2e-9, .qh = 2e-6, .rho = 0.001, .nr = 0.005,
      .rr = 0.005, .rer = 10, .vr = 500, .nh = 0.001, .rh = 0.1, .reh = 100, .vh = 1000, .dt = 60},
     subsaturated_uncapped, {melt, cev, acc, aut}},
    {"CloudCappedRainInPart",
     {.t = 290, .p = 700, .qv = 0.01689, .qc = 5e-8, .qr = 5e-6, .qh = 0.002, .rho = 0.001, .nr = 0.001, .rr = 0.005,
      .rer = 1, .vr = 200, .nh = 0.001, .rh = 0.2, .reh = 1000, .vh = 300, .dt = 60},
     +[](const LevelState& s) { return subsaturated_capped(s, Part::part, Part::part); },
     {melt, cev, rev}},
    {"AllRainThenHailInPart",
     {.t = 275, .p = 850, .qv = 0.005059, .qc = 2e-5, .qr = 2e-7, .qh = 2e-4, .rho = 0.001, .nr = 0.001, .rr = 0.03,
      .rer = 100, .vr = 500, .nh = 0.003, .rh = 0.1, .reh = 100, .vh = 1500, .dt = 20},
     +[](const LevelState& s) { return subsaturated_capped(s, Part::all, Part::part); },
     {melt, cev, rev, hev}},
    {"AllRainThenAllHail",
     {.t = 290, .p = 700, .qv = 0.00853, .qc = 5e-4, .qr = 5e-9, .qh = 5e-5, .rho = 0.001, .nr = 0.001, .rr = 0.005,
      .rer = 100, .vr = 500, .nh = 0.001, .rh = 0.1, .reh = 100, .vh = 1000, .dt = 20},
     +[](const LevelState& s) { return subsaturated_capped(s, Part::all, Part::all); },
     {melt, cev, rev, hev}},
    // No cloud water and no rain: both caps are reached at once (0 - 0 is not
    // positive), so the hail evaporates, with the latent heat of vaporisation.
    {"NoCloudNoRainHailEvaporates",
     {.t = 285, .p = 850, .qv = 0.005, .qc = 0, .qr = 0, .qh = 1e-3, .rho = 0.001, .nr = 0, .rr = 0, .rer = 0,
      .vr = 0, .nh = 0.001, .rh = 0.1, .reh = 100, .vh = 1000, .dt = 60},
     +[](const LevelState& s) { return subsaturated_capped(s, Part::all, Part::part); },
     {melt, hev}},
    // A trace of rain below 1e-10: E_r is 0 but qr/dt - E_r is positive, so
    // the rain rate is 0 and the hail is left alone.
    {"TraceOfRainStopsBeforeHail",
     {.t = 285, .p = 850, .qv = 0.005, .qc = 0, .qr = 5e-11, .qh = 1e-4, .rho = 0.001, .nr = 0.001, .rr = 0.005,
      .rer = 1, .vr = 100, .nh = 0.001, .rh = 0.1, .reh = 100, .vh = 1000, .dt = 60},
     +[](const LevelState& s) { return subsaturated_capped(s, Part::part, Part::part); },
     {melt}},
};
// clang-format on

void PrintTo(const WarmCase& c, std::ostream* os) { *os << c.name; }

class WarmBranchPath : public ::testing::TestWithParam<WarmCase> {};

TEST_P(WarmBranchPath, RatesFollowTheFormulasAlongThePath) {
    const WarmCase& c = GetParam();
    const LevelState s = c.level.state();
    double saturation = -1;
    const ProcessRates actual = warm_process_rates(s, saturation);
    expect_rates_equal(actual, c.expected(s));
    expect_nonzero_exactly(actual, c.nonzero);
    EXPECT_EQ(saturation, qsw_warm(s, s.t)) << "the saturation value of the level";
}

INSTANTIATE_TEST_SUITE_P(Paths, WarmBranchPath, ::testing::ValuesIn(warm_cases),
                         [](const auto& info) { return info.param.name; });

// The supersaturated level again, its rates against values computed with
// mpmath from the formulas (independent_values.py) instead of the retyped
// ones above. The condensation acts on a supersaturation of 0.2 %, so it
// keeps fewer correct digits than the other rates.
TEST(WarmBranch, SupersaturatedRatesWorkedOutIndependently) {
    const auto it = std::find_if(warm_cases.begin(), warm_cases.end(),
                                 [](const WarmCase& c) { return c.name == "Supersaturated"; });
    ASSERT_NE(it, warm_cases.end());
    double saturation = 0;
    const ProcessRates r = warm_process_rates(it->level.state(), saturation);
    EXPECT_TRUE(within_ulps(r.hail_melting, 1.2503132159363358e-08, 4));
    EXPECT_TRUE(within_ulps(r.accretion, 1.0856361600000002e-07, 4));
    EXPECT_TRUE(within_ulps(r.autoconversion, 1.5e-06, 4));
    EXPECT_TRUE(within_relative(r.condensation, 2.9629390421365457e-07, 1e-12));
}

TEST(WarmBranch, SaturatedAirIsTreatedAsSubsaturated) {
    Level level{.t = 285, .p = 850, .qc = 1e-3, .qr = 1e-4, .qh = 1e-4, .rho = 0.001, .vr = 500};
    level.qv = qsw(level.t, level.p, 273.15);
    const LevelState s = level.state();
    double saturation = 0;
    const ProcessRates r = warm_process_rates(s, saturation);
    ASSERT_EQ(s.qv, saturation);
    EXPECT_EQ(r.condensation, 0.0);
    EXPECT_EQ(r.cloud_evaporation, 0.0);
    EXPECT_EQ(r.rain_evaporation, 0.0);
    EXPECT_EQ(r.accretion, accretion(s));
    EXPECT_GT(r.accretion, 0.0);
    EXPECT_EQ(r.autoconversion, autoconversion(s));
    EXPECT_GT(r.autoconversion, 0.0);
}

TEST(WarmBranch, MeltsHailJustBelowTheSaturationMeltingPoint) {
    // Melting is counted from 273.14 K, saturation from 273.15 K.
    const LevelState s = Level{.t = 273.145, .p = 700, .qv = 0.001, .qh = 1e-4, .rho = 0.001}.state();
    double saturation = 0;
    const ProcessRates r = warm_process_rates(s, saturation);
    EXPECT_GT(r.hail_melting, 0.0);
    EXPECT_EQ(r.hail_melting, melting(s));
    EXPECT_LT(saturation, 3.8 / 700) << "below the value at 273.15 K";
}

// The caps at their exact thresholds; with dt = 64 s, (x * dt) / dt is x.
TEST(WarmBranchThresholds, CloudEvaporationEqualToTheCloudIsCapped) {
    Level level{.t = 285, .p = 850, .qv = 0.008, .qr = 1e-3, .qh = 1e-4, .rho = 0.001, .vr = 500, .dt = 64};
    LevelState s = level.state();
    s.qc = -adj(s, s.t, qsw_warm(s, s.t), g_warm) * s.dt;
    ASSERT_GT(s.qc, 5e-07 / s.rho) << "enough cloud water for autoconversion, had it not been capped";
    double saturation = 0;
    const ProcessRates actual = warm_process_rates(s, saturation);
    expect_rates_equal(actual, subsaturated_capped(s, Part::part, Part::part));
    expect_nonzero_exactly(actual, {melt, cev, rev});
}

TEST(WarmBranchThresholds, RainEvaporationEqualToTheRainGoesOnToHail) {
    Level level{.t = 285, .p = 850, .qv = 0.005, .qc = 0, .qh = 1e-3, .rho = 0.001, .vr = 500, .nh = 0.001,
                .rh = 0.1, .reh = 100, .vh = 1000, .dt = 64};
    level.qr = 1e-6;  // present, so that E_r is computed; E_r does not depend on it
    LevelState s = level.state();
    s.qr = -grow_rain(s, s.t, s.qv, qsw_warm(s, s.t), lv2) * s.dt;
    double saturation = 0;
    const ProcessRates actual = warm_process_rates(s, saturation);
    expect_rates_equal(actual, subsaturated_capped(s, Part::all, Part::part));
    expect_nonzero_exactly(actual, {melt, rev, hev});
}

}  // namespace

std::vector<LevelState> warm_path_levels() {
    std::vector<LevelState> levels;
    for (const auto& c : warm_cases) levels.push_back(c.level.state());
    return levels;
}

}  // namespace convcast::microphysics::testing

#pragma once
// Shared by the process-rate tests: the formulas of the scheme typed in again
// from their definitions (kept apart from src/ so that a slip in either copy
// shows), a builder for one level's state, and exact comparison of the rates.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "microphysics/process_rates.h"

namespace convcast::microphysics::testing {

namespace ref {

inline constexpr double lv_cp = 2488.557213930348;
inline constexpr double ls_cp = 2832.8358208955224;
inline constexpr double lf_cp = 333.23383084577114;
inline constexpr double lv2 = 6255001000000.0;
inline constexpr double ls2 = 8105409000000.0;
inline constexpr double g_warm = 237.29;
inline constexpr double g_cold = 237.27999999999997;

inline double qsw(double t, double p, double t0) { return std::exp(17.27 * (t - t0) / (t - 35.86)) * 3.8 / p; }
inline double qsw_warm(const LevelState& s, double t) { return qsw(t, s.p, 273.15); }
inline double qsw_cold(const LevelState& s, double t) { return qsw(t, s.p, 273.14); }
inline double qsi(const LevelState& s, double t) { return std::exp(21.87 * (t - 273.14) / (t - 8.0)) * 3.8 / s.p; }

// ADJ(t, qs) of the level's vapour.
inline double adj(const LevelState& s, double t, double qs, double g) {
    return ((s.qv - qs) / (1 + qs * lv_cp * 17.27 * g / ((t - 35.86) * (t - 35.86)))) / s.dt;
}

// GROW of rain or of hail, without the presence test.
inline double grow_rain(const LevelState& s, double t, double q, double qs, double l2) {
    return (1 + 0.22 * std::sqrt(s.rer)) * (s.nr / s.rho) * 4 * 3.14 * s.rr * (q / qs - 1) /
           (l2 / (s.ka * 10000.0 * 461.5 * (t * t)) + 1 / (s.rho * qs * s.dv));
}
inline double grow_hail(const LevelState& s, double t, double q, double qs, double l2) {
    return (1 + 0.22 * std::sqrt(s.reh)) * (s.nh / s.rho) * 4 * 3.14 * s.rh * (q / qs - 1) /
           (l2 / (s.ka * 10000.0 * 461.5 * (t * t)) + 1 / (s.rho * qs * s.dv));
}

inline double accretion(const LevelState& s) {
    if (!(s.qr - 1e-10 >= 0)) return 0;
    return s.nr * 3.14 * 0.98 * ((s.rr + s.rc) * (s.rr + s.rc)) * std::fabs(s.vc - s.vr) * s.qc * 0.98;
}
inline double autoconversion(const LevelState& s) {
    if (!(s.qc - 5e-07 / s.rho > 0)) return 0;
    return (s.qc - 5e-07 / s.rho) * 0.001;
}
inline double melting(const LevelState& s) {
    if (!(s.qh - 1e-10 >= 0)) return 0;
    return (1 + 0.22 * std::sqrt(s.reh)) * 0.0647 * 7.26e-07 * (s.t - 273.14) * std::sqrt(s.rho * s.qh) / s.rho;
}
inline double riming(const LevelState& s) {
    if (!(s.qh - 1e-10 >= 0)) return 0;
    return (1 - s.fl) * (s.nh * 3.14 * s.efficiency * ((s.rh + s.rc) * (s.rh + s.rc)) * std::fabs(s.vc - s.vh) * s.qc);
}
// The Bigg formula alone, before the cap at qr/dt.
inline double bigg(const LevelState& s) {
    return std::pow(s.qr, 1.75) * ((std::exp(0.66 * (273.16 - s.t)) - 1) * 0.01770182 * std::pow(s.rho, 0.75));
}
// F: all rain at 238.16 K and below, none above 263.16 K, Bigg in between.
inline double freezing(const LevelState& s) {
    if (!(s.qr - 1e-10 > 0)) return 0;
    if (s.t <= 238.16) return s.qr / s.dt;
    if (s.t > 263.16) return 0;
    const double f = bigg(s);
    return f >= s.qr / s.dt ? s.qr / s.dt : f;
}

}  // namespace ref

// One level with named fields in the order of LevelState; the defaults are a
// cold level at 500 hPa, each case sets what it needs.
struct Level {
    double t = 260, p = 500, qv = 0, qc = 0, qr = 0, qh = 0;
    double rho = 0.0007, dv = 0.3, ka = 2150;
    double nr = 0.005, rr = 0.03, rer = 10, vr = 200;
    double nh = 0.001, rh = 0.2, reh = 1000, vh = 1000;
    double rc = 0.001, vc = 0, fl = 0.1, dt = 60, efficiency = 0.8;

    [[nodiscard]] LevelState state() const {
        LevelState s{};
        s.t = t, s.p = p, s.qv = qv, s.qc = qc, s.qr = qr, s.qh = qh;
        s.rho = rho, s.dv = dv, s.ka = ka;
        s.nr = nr, s.rr = rr, s.rer = rer, s.vr = vr;
        s.nh = nh, s.rh = rh, s.reh = reh, s.vh = vh;
        s.rc = rc, s.vc = vc, s.fl = fl, s.dt = dt, s.efficiency = efficiency;
        return s;
    }
};

using Rate = double ProcessRates::*;

struct NamedRate {
    Rate member;
    const char* name;
};
inline constexpr NamedRate all_rates[] = {
    {&ProcessRates::condensation, "condensation"},       {&ProcessRates::cloud_evaporation, "cloud_evaporation"},
    {&ProcessRates::rain_evaporation, "rain_evaporation"}, {&ProcessRates::hail_evaporation, "hail_evaporation"},
    {&ProcessRates::hail_sublimation, "hail_sublimation"}, {&ProcessRates::hail_deposition, "hail_deposition"},
    {&ProcessRates::rain_freezing, "rain_freezing"},     {&ProcessRates::hail_melting, "hail_melting"},
    {&ProcessRates::riming, "riming"},                   {&ProcessRates::autoconversion, "autoconversion"},
    {&ProcessRates::accretion, "accretion"},
};

// All eleven rates equal, bit for bit.
inline void expect_rates_equal(const ProcessRates& actual, const ProcessRates& expected) {
    for (const auto& r : all_rates)
        EXPECT_EQ(actual.*r.member, expected.*r.member) << r.name;
}

// Exactly the listed rates are non-zero (the path the level was built for).
inline void expect_nonzero_exactly(const ProcessRates& rates, const std::vector<Rate>& nonzero) {
    for (const auto& r : all_rates) {
        bool listed = false;
        for (Rate m : nonzero) listed = listed || m == r.member;
        if (listed) {
            EXPECT_NE(rates.*r.member, 0.0) << r.name << " should be non-zero";
        } else {
            EXPECT_EQ(rates.*r.member, 0.0) << r.name << " should be zero";
        }
    }
}

// The levels of the path tables of cold_rates_test.cpp and warm_rates_test.cpp,
// for the tests of whole columns.
std::vector<LevelState> cold_path_levels();
std::vector<LevelState> warm_path_levels();

}  // namespace convcast::microphysics::testing

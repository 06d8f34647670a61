#include <cmath>
#include <limits>

#include "common/level_lanes.h"
// The formulas' templates take and return four levels by value here; they
// are always inlined, so no such vector crosses a call, and GCC's note that
// a build without AVX passes them differently does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "microphysics/process_rates.h"
#include "numerics/batch.h"
#include "numerics/numerics.h"

namespace convcast {

using namespace microphysics;

namespace {

LevelState level_state(const ModelColumn& c, int k, double dt, double efficiency) {
    return LevelState{c.temperature[k],
                      c.env_pressure_hpa[k],
                      c.vapour[k],
                      c.cloud_water[k],
                      c.rain[k],
                      c.hail[k],
                      c.air_density_cgs[k],
                      c.vapour_diffusivity[k],
                      c.thermal_conductivity[k],
                      c.rain_number[k],
                      c.rain_mean_radius[k],
                      c.rain_reynolds_number[k],
                      c.rain_fall_speed[k],
                      c.hail_number[k],
                      c.hail_mean_radius[k],
                      c.hail_reynolds_number[k],
                      c.hail_fall_speed[k],
                      c.cloud_droplet_radius[k],
                      c.cloud_droplet_fall_speed[k],
                      c.riming_loss[k],
                      dt,
                      efficiency,
                      std::numeric_limits<double>::quiet_NaN()};
}

void store_rates(ModelColumn& c, int k, const ProcessRates& r) {
    c.condensation_rate[k] = r.condensation;
    c.cloud_evaporation_rate[k] = r.cloud_evaporation;
    c.rain_evaporation_rate[k] = r.rain_evaporation;
    c.hail_evaporation_rate[k] = r.hail_evaporation;
    c.hail_sublimation_rate[k] = r.hail_sublimation;
    c.hail_deposition_rate[k] = r.hail_deposition;
    c.rain_freezing_rate[k] = r.rain_freezing;
    c.hail_melting_rate[k] = r.hail_melting;
    c.riming_rate[k] = r.riming;
    c.autoconversion_rate[k] = r.autoconversion;
    c.accretion_rate[k] = r.accretion;
}

// The tables of the levels 2..nz from level 2 on: level k at index k - 2.
struct Levels {
    explicit Levels(ModelColumn& c)
        : t(c.temperature.data() + 1), p(c.env_pressure_hpa.data() + 1), qv(c.vapour.data() + 1),
          qc(c.cloud_water.data() + 1), qr(c.rain.data() + 1), qh(c.hail.data() + 1),
          rho(c.air_density_cgs.data() + 1), dv(c.vapour_diffusivity.data() + 1),
          ka(c.thermal_conductivity.data() + 1), nr(c.rain_number.data() + 1), rr(c.rain_mean_radius.data() + 1),
          vr(c.rain_fall_speed.data() + 1), nh(c.hail_number.data() + 1), rh(c.hail_mean_radius.data() + 1),
          reh(c.hail_reynolds_number.data() + 1), vh(c.hail_fall_speed.data() + 1),
          rc(c.cloud_droplet_radius.data() + 1), vc(c.cloud_droplet_fall_speed.data() + 1),
          fl(c.riming_loss.data() + 1), saturation(c.saturation_humidity.data() + 1),
          condensation(c.condensation_rate.data() + 1), cloud_evaporation(c.cloud_evaporation_rate.data() + 1),
          rain_evaporation(c.rain_evaporation_rate.data() + 1), hail_evaporation(c.hail_evaporation_rate.data() + 1),
          hail_sublimation(c.hail_sublimation_rate.data() + 1), hail_deposition(c.hail_deposition_rate.data() + 1),
          rain_freezing(c.rain_freezing_rate.data() + 1), hail_melting(c.hail_melting_rate.data() + 1),
          riming(c.riming_rate.data() + 1), autoconversion(c.autoconversion_rate.data() + 1),
          accretion(c.accretion_rate.data() + 1) {}
    const double *t, *p, *qv, *qc, *qr, *qh, *rho, *dv, *ka, *nr, *rr, *vr, *nh, *rh, *reh, *vh, *rc, *vc, *fl;
    double* saturation;
    double *condensation, *cloud_evaporation, *rain_evaporation, *hail_evaporation, *hail_sublimation,
        *hail_deposition, *rain_freezing, *hail_melting, *riming, *autoconversion, *accretion;
};

// The first multiple of four levels go four at a time, the rest one by one.
int lane_levels(int n) { return n - n % 4; }

// t2 after the freezing heat on the cold levels (t on the warm ones) and the
// exponent of the water saturation there, for all n levels.
CONVCAST_LEVEL_LANES
void saturation_exponents(const Levels& l, RateStages& st, double dt, double* exponent, int n) {
    using namespace lanes;
    const int n4 = lane_levels(n);
    for (int i = 0; i < n4; i += 4) {
        const V4 t = In4(l.t + i).v;
        const M4 cold = InMask4(st.cold.data() + i).v;
        V4 t2;
        const V4 freezing = In4(st.freezing.data() + i).v;
        choose(t2, cold, freezing * lf_over_cp * dt + t, t);
        V4 t0;
        choose(t0, cold, V4{} + cold_branch.t0, V4{} + warm_branch.t0);
        store(st.t2.data() + i, t2);
        store(exponent + i, water_saturation_exponent(t2, t0));
    }
    for (int i = n4; i < n; ++i) {
        const bool cold = st.cold[i] != 0;
        st.t2[i] = cold ? st.freezing[i] * lf_over_cp * dt + l.t[i] : l.t[i];
        exponent[i] = water_saturation_exponent(st.t2[i], cold ? cold_branch.t0 : warm_branch.t0);
    }
}

// The water saturation from its exponential, the riming and t3 after its heat.
CONVCAST_LEVEL_LANES
void saturation_and_riming(const Levels& l, RateStages& st, double dt, double efficiency, const double* exponential,
                           int n) {
    using namespace lanes;
    const int n4 = lane_levels(n);
    const M4 magnitude = M4{} + 0x7fffffffffffffffLL;
    for (int i = 0; i < n4; i += 4) {
        const V4 e = In4(exponential + i).v, p = In4(l.p + i).v;
        const V4 qs = saturation_of_exponential(e, p);
        store(st.qs2.data() + i, qs);
        store(st.qs3.data() + i, qs);
        const V4 sum = In4(l.rh + i).v + In4(l.rc + i).v;
        const V4 speed = (V4)((M4)(In4(l.vc + i).v - In4(l.vh + i).v) & magnitude);
        const V4 rimed = (1 - In4(l.fl + i).v) * (In4(l.nh + i).v * 3.14 * efficiency * (sum * sum) * speed * In4(l.qc + i).v);
        V4 riming;
        choose(riming, In4(l.qh + i).v - q_min >= 0, rimed, V4{});
        store(st.riming.data() + i, riming);
        store(st.t3.data() + i, riming * lf_over_cp * dt + In4(st.t2.data() + i).v);
    }
    for (int i = n4; i < n; ++i) {
        st.qs2[i] = st.qs3[i] = saturation_of_exponential(exponential[i], l.p[i]);
        st.riming[i] = microphysics::riming(l.qh[i], l.fl[i], l.nh[i], efficiency, l.rh[i], l.rc[i], l.vc[i], l.vh[i],
                                            l.qc[i]);
        st.t3[i] = st.riming[i] * lf_over_cp * dt + st.t2[i];
    }
}

// Whether any of the four lanes is set.
inline bool any(const lanes::M4& m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// The rates of the levels whose branch ends in few steps, four at a time:
// every warm level without hail except where its cloud water and then rain
// evaporate entirely, and the cold levels that stay above water saturation
// after the riming heat (case A, deposition and condensation) or that
// evaporate all their cloud water without rain (case B). The other levels'
// `done` stays 0 and their stored rates mean nothing. A branch none of the
// four levels takes is not computed. `Step` divides by the time step: a
// double, or a PowerOfTwoStep.
template <typename Step>
[[gnu::always_inline]] inline void settle_lanes_by(const Levels& l, RateStages& st, Step dt, int n) {
    using namespace lanes;
    const int n4 = lane_levels(n);
    const M4 magnitude = M4{} + 0x7fffffffffffffffLL;
    const V4 zero{};
    for (int i = 0; i < n4; i += 4) {
        const V4 t = In4(l.t + i).v, qv = In4(l.qv + i).v, qc = In4(l.qc + i).v, qr = In4(l.qr + i).v;
        const M4 cold = InMask4(st.cold.data() + i).v;
        const V4 qs2 = In4(st.qs2.data() + i).v;
        const V4 qc_dt = qc / dt, qr_dt = qr / dt;
        const M4 rain = qr - q_min >= 0;
        // accretion and autoconversion (formulas.h)
        const V4 sum = In4(l.rr + i).v + In4(l.rc + i).v;
        const V4 speed = (V4)((M4)(In4(l.vc + i).v - In4(l.vr + i).v) & magnitude);
        V4 accretion;
        const V4 nr = In4(l.nr + i).v;
        choose(accretion, rain, nr * 3.14 * 0.98 * (sum * sum) * speed * qc * 0.98, zero);
        const V4 excess = qc - 5e-07 / In4(l.rho + i).v;
        V4 autoconversion;
        choose(autoconversion, excess > 0, excess * 0.001, zero);

        // Warm branch, qs2 the saturation at t.
        V4 condensation_w = zero, cloud_evaporation_w = zero, accretion_w = zero, autoconversion_w = zero,
           rain_w = zero, hail_w = zero;
        M4 done_w{};
        if (any(~cold)) {
            const V4 qh = In4(l.qh + i).v;
            const V4 qh_dt = qh / dt;
            const V4 adjustment_w = saturation_adjustment(qv, qs2, t, warm_branch.g, dt);
            const M4 super_w = qv - qs2 > 0;
            const V4 e_cw = -adjustment_w;
            const M4 cap_w = e_cw - qc_dt >= 0;
            const M4 all_rain_w = ~super_w & cap_w & ~(qr_dt - 0.0 > 0);  // without rain: E_r = 0
            const M4 collects_w = super_w | ~cap_w;
            done_w = ~(qh - q_min >= 0) & (super_w | ~cap_w | ~rain);
            V4 capped_w, hail_all;
            choose(condensation_w, super_w, adjustment_w, zero);
            choose(capped_w, cap_w, qc_dt, e_cw);
            choose(cloud_evaporation_w, super_w, zero, capped_w);
            choose(accretion_w, collects_w, accretion, zero);
            choose(autoconversion_w, collects_w, autoconversion, zero);
            choose(rain_w, all_rain_w, qr_dt, zero);
            choose(hail_all, qh_dt - 0.0 > 0, zero, qh_dt);
            choose(hail_w, all_rain_w, hail_all, zero);
        }

        // Cold branch.
        V4 condensation_c = zero, cloud_evaporation_c = zero, deposition_c = zero, riming_c = zero,
           autoconversion_c = zero, accretion_c = zero;
        M4 done_c{};
        if (any(cold)) {
            const V4 qs3 = In4(st.qs3.data() + i).v;
            const M4 a1 = (qv - qs2 > 0) & (qv - qs3 > 0);
            if (any(a1 & cold)) {
                const V4 qs4 = In4(st.qs4.data() + i).v;
                const V4 t4 = In4(st.t4.data() + i).v;
                choose(condensation_c, a1 & (qv - qs4 > 0), saturation_adjustment(qv, qs4, t4, cold_branch.g, dt),
                       zero);
            }
            const V4 t2 = In4(st.t2.data() + i).v;
            const V4 e_cc = -saturation_adjustment(qv, qs2, t2, cold_branch.g, dt);
            const M4 evaporates_c = ~(qv - qs2 > 0) & (e_cc - qc_dt > 0) & ~rain & ~(qr_dt - 0.0 < 0);
            done_c = a1 | evaporates_c;
            choose(cloud_evaporation_c, a1, zero, qc_dt);
            const V4 deposition = In4(st.deposition.data() + i).v, riming = In4(st.riming.data() + i).v;
            choose(deposition_c, a1, deposition, zero);
            choose(riming_c, a1, riming, zero);
            choose(autoconversion_c, a1, autoconversion, zero);
            choose(accretion_c, a1, accretion, zero);
        }

        V4 v;
        choose(v, cold, condensation_c, condensation_w);
        store(l.condensation + i, v);
        choose(v, cold, cloud_evaporation_c, cloud_evaporation_w);
        store(l.cloud_evaporation + i, v);
        choose(v, cold, zero, rain_w);
        store(l.rain_evaporation + i, v);
        choose(v, cold, zero, hail_w);
        store(l.hail_evaporation + i, v);
        store(l.hail_sublimation + i, zero);
        choose(v, cold, deposition_c, zero);
        store(l.hail_deposition + i, v);
        const V4 freezing = In4(st.freezing.data() + i).v;
        choose(v, cold, freezing, zero);
        store(l.rain_freezing + i, v);
        store(l.hail_melting + i, zero);
        choose(v, cold, riming_c, zero);
        store(l.riming + i, v);
        choose(v, cold, autoconversion_c, autoconversion_w);
        store(l.autoconversion + i, v);
        choose(v, cold, accretion_c, accretion_w);
        store(l.accretion + i, v);
        const V4 saturation = In4(l.saturation + i).v;
        choose(v, cold, saturation, qs2);
        store(l.saturation + i, v);
        store_mask(st.done.data() + i, (cold & done_c) | (~cold & done_w));
    }
    for (int i = n4; i < n; ++i) st.done[i] = 0;
}

CONVCAST_LEVEL_LANES
void settle_lanes(const Levels& l, RateStages& st, double dt, int n) { settle_lanes_by(l, st, dt, n); }
CONVCAST_LEVEL_LANES
void settle_lanes(const Levels& l, RateStages& st, PowerOfTwoStep dt, int n) { settle_lanes_by(l, st, dt, n); }

}  // namespace

// The rates level by level as warm_process_rates and cold_process_rates give
// them, in stages over all levels, so that the elementary functions go
// through the array functions and the common branches take four levels at
// once: the rain freezing (its exponentials and powers at once), t2 after its
// heat and the exponentials of qsw at t (warm) or t2 (cold), the riming and
// t3 after its heat with the exponentials of qsw at t3 where it differs from
// t2; then, on the cold levels still above water saturation at t3, the
// exponentials of the ice saturation at t3, the deposition on the hail and
// those of qsw at t4 after its heat. Then the rates of the common branches in
// lanes, and those of the other levels one by one from what the stages
// computed.
void compute_process_rates(ModelColumn& c, const Settings& settings) {
    const double dt = settings.dt_s;
    const double efficiency = settings.hail_collection_eff;
    const bool ice_phase = settings.ice_phase_on != 0;
    const int n = c.nz - 1;  // levels 2..nz at i = k - 2
    if (n <= 0) return;
    const Levels l(c);
    RateStages& st = c.rate_stages;
    LevelScratch& w = c.scratch;
    double* exponent = w.a.data();
    double* exponential = w.b.data();
    int* listed = w.level.data();

    // The rain freezing; the Bigg formula's exponentials and powers of the
    // rain at once.
    double* rain_power = w.c.data();
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const bool cold = ice_phase && !(l.t[i] > 273.14);
        st.cold[i] = cold ? -1 : 0;
        st.freezing[i] = 0;
        if (!cold || !(l.qr[i] - q_min > 0)) continue;
        if (l.t[i] <= 238.16) {
            st.freezing[i] = l.qr[i] / dt;
        } else if (!(l.t[i] > 263.16)) {
            listed[m] = i;
            exponent[m] = bigg_freezing_exponent(l.t[i]);
            rain_power[m] = l.qr[i];
            ++m;
        }
    }
    numerics::exp_n(exponent, exponential, m);
    numerics::pow_seven_quarters_n(rain_power, rain_power, m);
    for (int j = 0; j < m; ++j) {
        const int i = listed[j];
        const double rho = l.rho[i];
        // rho^0.75, kept per level: it changes only with the air density.
        const double density_power =
            c.freezing_density_power(i + 2, {rho}, [rho] { return numerics::pow(rho, 0.75); });
        st.freezing[i] = bigg_freezing_of(rain_power[j], exponential[j], density_power, l.qr[i], dt);
    }

    // The water saturation at t or t2, the riming and t3.
    saturation_exponents(l, st, dt, exponent, n);
    numerics::exp_n(exponent, exponential, n);
    saturation_and_riming(l, st, dt, efficiency, exponential, n);

    // qsw at t3 where t3 differs from t2.
    m = 0;
    for (int i = 0; i < n; ++i) {
        if (st.cold[i] == 0 || st.t3[i] == st.t2[i]) continue;
        listed[m] = i;
        exponent[m] = water_saturation_exponent(st.t3[i], cold_branch.t0);
        ++m;
    }
    numerics::exp_n(exponent, exponential, m);
    for (int j = 0; j < m; ++j) st.qs3[listed[j]] = saturation_of_exponential(exponential[j], l.p[listed[j]]);

    // Case A still above water saturation at t3: the ice saturation at t3 of
    // the levels with hail, their deposition, t4 and qsw at t4.
    m = 0;
    int a1 = 0;
    int* a1_levels = listed + n;
    for (int i = 0; i < n; ++i) {
        if (st.cold[i] == 0 || !(l.qv[i] - st.qs2[i] > 0) || !(l.qv[i] - st.qs3[i] > 0)) continue;
        a1_levels[a1++] = i;
        st.deposition[i] = 0;
        if (!(l.qh[i] - q_min >= 0)) continue;
        listed[m] = i;
        exponent[m] = ice_saturation_exponent(st.t3[i]);
        ++m;
    }
    numerics::exp_n(exponent, exponential, m);
    for (int j = 0; j < m; ++j) {
        const int i = listed[j];
        const double qsi3 = saturation_of_exponential(exponential[j], l.p[i]);
        st.deposition[i] = diffusional_growth(l.nh[i], l.rh[i], l.reh[i], st.t3[i], l.qv[i], qsi3, ls_squared, l.rho[i],
                                              l.ka[i], l.dv[i]);
    }
    m = 0;
    for (int j = 0; j < a1; ++j) {
        const int i = a1_levels[j];
        st.t4[i] = st.deposition[i] * ls_over_cp * dt + st.t3[i];
        st.qs4[i] = st.qs3[i];
        if (st.t4[i] == st.t3[i]) continue;
        listed[m] = i;
        exponent[m] = water_saturation_exponent(st.t4[i], cold_branch.t0);
        ++m;
    }
    numerics::exp_n(exponent, exponential, m);
    for (int j = 0; j < m; ++j) st.qs4[listed[j]] = saturation_of_exponential(exponential[j], l.p[listed[j]]);

    // The common branches in lanes, then the other levels one by one.
    if (const auto step = PowerOfTwoStep::of(dt))
        settle_lanes(l, st, *step, n);
    else
        settle_lanes(l, st, dt, n);
    for (int i = 0; i < n; ++i) {
        if (st.done[i] != 0) continue;
        const int k = i + 2;
        const LevelState s = level_state(c, k, dt, efficiency);
        if (st.cold[i] == 0) {
            c.saturation_humidity[k] = st.qs2[i];
            store_rates(c, k, warm_process_rates_at(s, st.qs2[i]));
        } else {
            store_rates(c, k, cold_process_rates(s, ColdStart{st.freezing[i], st.t2[i], st.qs2[i], st.t3[i], st.qs3[i]}));
        }
    }
}

}  // namespace convcast

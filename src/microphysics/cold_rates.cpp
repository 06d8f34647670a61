#include <cmath>

#include "microphysics/formulas.h"
#include "microphysics/process_rates.h"
#include "numerics/numerics.h"

namespace convcast::microphysics {

namespace {

double qsw(const LevelState& s, double t) { return saturation_over_water(t, s.p, cold_branch.t0); }
double qsi(const LevelState& s, double t) { return saturation_over_ice(t, s.p); }
double adjustment(const LevelState& s, double t, double qs) {
    return saturation_adjustment(s.qv, qs, t, cold_branch.g, s.dt);
}
// Evaporation of rain against water saturation qs at t (0 without rain).
double rain_evaporation(const LevelState& s, double t, double qs) {
    return s.qr - q_min >= 0 ? -diffusional_growth(s.nr, s.rr, s.rer, t, s.qv, qs, lv_squared, s.rho, s.ka, s.dv) : 0;
}
double riming_of(const LevelState& s) {
    return riming(s.qh, s.fl, s.nh, s.efficiency, s.rh, s.rc, s.vc, s.vh, s.qc);
}

// Step S: after all rain of the level has evaporated, starting from t_start,
// the hail sublimates against ice saturation in the air cooled and moistened
// by that rain.
void hail_sublimation_after_rain(const LevelState& s, double t_start, ProcessRates& r) {
    const double dt = s.dt;
    const double t5 = t_start - (s.qr / dt) * lv_over_cp * dt;
    const double qv5 = dt * r.rain_evaporation + s.qv;
    const double qsi5 = qsi(s, t5);
    if (qv5 >= qsi5) {
        r.hail_sublimation = 0;
        return;
    }
    const double e_s =
        s.qh - q_min >= 0 ? -diffusional_growth(s.nh, s.rh, s.reh, t5, qv5, qsi5, ls_squared, s.rho, s.ka, s.dv) : 0;
    r.hail_sublimation = e_s <= s.qh / dt ? e_s : s.qh / dt;
}

// The water saturation at t, given its value qs_known at t_known: a latent
// heat of nothing leaves the working temperature as it was, and the
// exponential need not be taken again.
double qsw_after(const LevelState& s, double t, double t_known, double qs_known) {
    return t == t_known ? qs_known : qsw(s, t);
}

// Whether the air at t2 is still above ice saturation (case B1; else B2). It
// matters only where all rain of the level evaporates, so it is tested there.
bool above_ice_saturation(const LevelState& s, double t2) { return s.qv - qsi(s, t2) > 0; }

// Step M: riming in air at or below water saturation, and the further
// evaporation of cloud water that the riming heat calls for.
// The water saturation at t3 from the start where it has that t3.
double qsw_at_t3(const LevelState& s, double t3, const ColdStart& start) {
    return t3 == start.t3 ? start.qs3 : qsw_after(s, t3, start.t2, start.qs2);
}

void riming_step(const LevelState& s, const ColdStart& start, double e_c, ProcessRates& r) {
    const double dt = s.dt;
    const double t2 = start.t2;
    double e_c2 = 0;
    if (s.qh - q_min >= 0) {
        r.riming = riming_of(s);
        const double t3 = r.riming * lf_over_cp * dt + t2;
        const double qs3 = qsw_at_t3(s, t3, start);
        e_c2 = -adjustment(s, t3, qs3);
        if (e_c2 - s.qc / dt >= 0) {
            r.cloud_evaporation = e_c + s.qc / dt;
            const double e_r = rain_evaporation(s, t3, qs3);
            if (s.qr / dt - e_r < 0) {
                r.rain_evaporation = s.qr / dt;
                if (above_ice_saturation(s, t2))
                    r.hail_sublimation = 0;
                else
                    hail_sublimation_after_rain(s, t3, r);
            } else {
                r.rain_evaporation = e_r;
                r.hail_sublimation = 0;
            }
            r.autoconversion = 0;
            return;
        }
    } else {
        r.riming = 0;
        e_c2 = 0;
    }
    r.cloud_evaporation = e_c + e_c2;
    r.autoconversion = autoconversion(s.qc, s.rho);
    r.rain_evaporation = 0;
    r.hail_sublimation = 0;
}

}  // namespace

double rain_freezing_rate(const LevelState& s) {
    return rain_freezing_of(s.qr, s.t, s.dt, [&s] {
        return std::isnan(s.density_power) ? numerics::pow(s.rho, 0.75) : s.density_power;
    });
}

double riming_temperature(const LevelState& s, double t2) { return riming_of(s) * lf_over_cp * s.dt + t2; }

ColdStart cold_start(const LevelState& s) {
    ColdStart start;
    start.rain_freezing = rain_freezing_rate(s);
    start.t2 = start.rain_freezing * lf_over_cp * s.dt + s.t;
    start.qs2 = qsw(s, start.t2);
    start.t3 = riming_temperature(s, start.t2);
    start.qs3 = qsw_after(s, start.t3, start.t2, start.qs2);
    return start;
}

ProcessRates cold_process_rates(const LevelState& s) { return cold_process_rates(s, cold_start(s)); }

ProcessRates cold_process_rates(const LevelState& s, const ColdStart& start) {
    ProcessRates r;
    const double dt = s.dt;
    r.hail_melting = 0;
    r.hail_evaporation = 0;
    r.rain_freezing = start.rain_freezing;
    const double t2 = start.t2;
    const double qs2 = start.qs2;

    if (s.qv - qs2 > 0) {
        // Case A: still above water saturation after the freezing heat.
        r.cloud_evaporation = 0;
        r.rain_evaporation = 0;
        r.hail_sublimation = 0;
        r.accretion = accretion(s.qr, s.nr, s.rr, s.rc, s.vc, s.vr, s.qc);
        r.riming = riming_of(s);
        const double t3 = r.riming * lf_over_cp * dt + t2;
        const double qs3 = qsw_at_t3(s, t3, start);
        if (s.qv - qs3 > 0) {
            r.autoconversion = autoconversion(s.qc, s.rho);
            r.hail_deposition =
                s.qh - q_min >= 0
                    ? diffusional_growth(s.nh, s.rh, s.reh, t3, s.qv, qsi(s, t3), ls_squared, s.rho, s.ka, s.dv)
                    : 0;
            const double t4 = r.hail_deposition * ls_over_cp * dt + t3;
            const double qs4 = qsw_after(s, t4, t3, qs3);
            r.condensation = s.qv - qs4 > 0 ? adjustment(s, t4, qs4) : 0;
            return r;
        }
        // The riming heat has made the air subsaturated.
        r.hail_deposition = 0;
        r.condensation = 0;
        const double e_c = -adjustment(s, t3, qs3);
        if (e_c - s.qc / dt >= 0) {
            r.cloud_evaporation = s.qc / dt;
            const double e_r = rain_evaporation(s, t3, qs3);
            if (s.qr / dt - e_r < 0) {
                r.rain_evaporation = s.qr / dt;
                hail_sublimation_after_rain(s, t3, r);
            } else {
                r.rain_evaporation = e_r;
            }
            r.autoconversion = 0;
            return r;
        }
        r.cloud_evaporation = e_c;
        r.autoconversion = autoconversion(s.qc, s.rho);
        return r;
    }

    // Case B: at or below water saturation.
    r.condensation = 0;
    r.hail_deposition = 0;
    const double e_c = -adjustment(s, t2, qs2);

    if (e_c - s.qc / dt > 0) {
        r.cloud_evaporation = s.qc / dt;
        r.accretion = 0;
        r.autoconversion = 0;
        r.riming = 0;
        const double e_r = rain_evaporation(s, t2, qs2);
        if (s.qr / dt - e_r < 0) {
            r.rain_evaporation = s.qr / dt;
            if (above_ice_saturation(s, t2))
                r.hail_sublimation = 0;
            else
                hail_sublimation_after_rain(s, t2, r);
        } else {
            r.rain_evaporation = e_r;
            r.hail_sublimation = 0;
        }
        return r;
    }

    r.cloud_evaporation = e_c;
    r.accretion = accretion(s.qr, s.nr, s.rr, s.rc, s.vc, s.vr, s.qc);
    riming_step(s, start, e_c, r);
    return r;
}

}  // namespace convcast::microphysics

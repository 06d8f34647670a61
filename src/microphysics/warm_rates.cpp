/*
 * Computes the microphysical rates of one level from its state, with no riming, rain freezing or
 * hail deposition. The first function derives the saturation humidity, hands it back through its
 * reference argument and passes it to the second. That one either condenses vapour or evaporates
 * cloud water, rain and hail in turn, each source drawn on only once the one before is used up.
 */
#include "microphysics/formulas.h"
#include "microphysics/process_rates.h"

namespace convcast::microphysics {

ProcessRates warm_process_rates(const LevelState& s, double& saturation_humidity) {
    saturation_humidity = saturation_over_water(s.t, s.p, warm_branch.t0);
    return warm_process_rates_at(s, saturation_humidity);
}

ProcessRates warm_process_rates_at(const LevelState& s, double qs) {
    ProcessRates r;
    const double dt = s.dt;
    r.rain_freezing = 0;
    r.hail_deposition = 0;
    r.riming = 0;
    // Set before the branches because every return path keeps it.
    r.hail_melting = hail_melting(s.qh, s.reh, s.t, s.rho);

    if (s.qv - qs > 0) {  // supersaturated: condensation
        r.accretion = accretion(s.qr, s.nr, s.rr, s.rc, s.vc, s.vr, s.qc);
        r.autoconversion = autoconversion(s.qc, s.rho);
        r.cloud_evaporation = 0;
        r.rain_evaporation = 0;
        r.hail_sublimation = 0;
        r.hail_evaporation = 0;
        r.condensation = saturation_adjustment(s.qv, qs, s.t, warm_branch.g, dt);
        return r;
    }

    r.condensation = 0;
    // Negated so that evaporation counts as a positive loss, comparable with qc / dt.
    const double e_c = -saturation_adjustment(s.qv, qs, s.t, warm_branch.g, dt);
    r.cloud_evaporation = e_c;
    // With qc = 1e-4 and dt = 10 the limit is 1e-5 per second; a demand of 3e-5 is cut to that.
    if (e_c - s.qc / dt >= 0) {
        // The cloud water cannot supply the evaporation: all of it goes, then rain.
        r.cloud_evaporation = s.qc / dt;
        r.autoconversion = 0;
        r.accretion = 0;
        const double e_r =
            s.qr - q_min >= 0 ? -diffusional_growth(s.nr, s.rr, s.rer, s.t, s.qv, qs, lv_squared, s.rho, s.ka, s.dv) : 0;
        // Without rain this is 0 > 0, so control falls through to hail.
        if (s.qr / dt - e_r > 0) {
            r.rain_evaporation = e_r;
            r.hail_evaporation = 0;
            r.hail_sublimation = 0;
            return r;
        }
        // All rain evaporates; then hail, with the latent heat of vaporisation.
        r.rain_evaporation = s.qr / dt;
        const double e_h =
            s.qh - q_min >= 0 ? -diffusional_growth(s.nh, s.rh, s.reh, s.t, s.qv, qs, lv_squared, s.rho, s.ka, s.dv) : 0;
        r.hail_evaporation = s.qh / dt - e_h > 0 ? e_h : s.qh / dt;
        r.hail_sublimation = 0;
        return r;
    }

    r.accretion = accretion(s.qr, s.nr, s.rr, s.rc, s.vc, s.vr, s.qc);
    r.autoconversion = autoconversion(s.qc, s.rho);
    r.rain_evaporation = 0;
    r.hail_sublimation = 0;
    r.hail_evaporation = 0;
    return r;
}

}  // namespace convcast::microphysics

#pragma once
// The eleven process rates of one level, from the state of that level.

#include <limits>

namespace convcast::microphysics {

// What the rates of one level read (cgs in the microphysics, see formulas.h).
struct LevelState {
    double t;    // temperature, K
    double p;    // pressure, hPa
    double qv, qc, qr, qh;  // mixing ratios
    double rho;  // air density, g/cm³
    double dv;   // vapour diffusivity, cm²/s
    double ka;   // thermal conductivity
    double nr, rr, rer, vr;  // rain number, radius, Reynolds number, fall speed
    double nh, rh, reh, vh;  // hail number, radius, Reynolds number, fall speed
    double rc;   // cloud-droplet radius of the previous step, cm
    double vc;   // cloud-droplet fall speed (0)
    double fl;   // riming loss fraction
    double dt;   // time step, s
    double efficiency;  // collection efficiency of cloud droplets by hail
    // rho^0.75 of the rain freezing where the caller keeps it per level
    // (it changes only with the air density); NaN: computed from rho.
    double density_power = std::numeric_limits<double>::quiet_NaN();
};

// The eleven rates, 1/s.
struct ProcessRates {
    // Every rate 0, set member by member: a branch's rates start from this on
    // every level, and the compiler stores these as single zeros (a default
    // member initializer alone makes it clear the whole struct with a string
    // instruction that costs more than the rest of a cloud-free level).
    ProcessRates()
        : condensation(0), cloud_evaporation(0), rain_evaporation(0), hail_evaporation(0), hail_sublimation(0),
          hail_deposition(0), rain_freezing(0), hail_melting(0), riming(0), autoconversion(0), accretion(0) {}

    double condensation = 0;
    double cloud_evaporation = 0;
    double rain_evaporation = 0;
    double hail_evaporation = 0;
    double hail_sublimation = 0;
    double hail_deposition = 0;
    double rain_freezing = 0;
    double hail_melting = 0;
    double riming = 0;
    double autoconversion = 0;
    double accretion = 0;
};

// Warm branch; also returns the saturation value it used (the level's new
// saturation humidity).
[[nodiscard]] ProcessRates warm_process_rates(const LevelState& s, double& saturation_humidity);
// The same with that saturation value qsw(t) given.
[[nodiscard]] ProcessRates warm_process_rates_at(const LevelState& s, double saturation_humidity);

// What the cold branch computes first from the level alone: the rain
// freezing, the temperature t2 after its heat and the water saturation there,
// the temperature t3 = t2 + the riming heat and the water saturation there
// (qs2 again where t3 = t2). A column computes these for all its levels
// first, their exponentials at once.
struct ColdStart {
    double rain_freezing;
    double t2, qs2;
    double t3, qs3;
};
[[nodiscard]] double rain_freezing_rate(const LevelState& s);
[[nodiscard]] double riming_temperature(const LevelState& s, double t2);  // t3
[[nodiscard]] ColdStart cold_start(const LevelState& s);

// Cold branch: freezing, riming, deposition, sublimation with latent heat
// given to a working temperature before each further saturation test.
[[nodiscard]] ProcessRates cold_process_rates(const LevelState& s);
// The same from its start.
[[nodiscard]] ProcessRates cold_process_rates(const LevelState& s, const ColdStart& start);

}  // namespace convcast::microphysics

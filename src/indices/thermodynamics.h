#pragma once
// The moist thermodynamics of the parcel diagnostics, in double precision.
// Temperatures in K unless the name says _c (°C), pressures and vapour
// pressures in hPa, mixing ratios in kg/kg.
//
// Sources:
//   Bolton, D., 1980: The computation of equivalent potential temperature.
//     Mon. Wea. Rev., 108, 1046-1053. Equations (10), (15) and (43).
//   Normand, C. W. B., 1921: Wet bulb temperatures and the thermodynamics of
//     the air. Mem. Indian Meteor. Dept., 23, 1-22 (Normand's rule).
//   Wallace, J. M., and P. V. Hobbs, 2006: Atmospheric Science, 2nd ed.,
//     Academic Press: mixing ratio (3.59), virtual temperature (3.60),
//     potential temperature (3.54), the hypsometric equation (3.29).
//
// These are not the formulas of the cloud model (common/thermo.h); the
// model's figures do not depend on them.

#include <optional>

namespace convcast::thermo {

inline constexpr double kelvin = 273.15;
inline constexpr double gravity = 9.80665;       // m s-2, standard gravity
inline constexpr double gas_constant_dry = 287.04;  // J kg-1 K-1, as in Bolton (1980)
inline constexpr double epsilon = 0.622;         // Rd / Rv, as in Bolton (1980)
inline constexpr double kappa = 0.2854;          // Rd / cp, as in Bolton (1980)

// Below this temperature the vapour pressure is taken as zero: Bolton's fit
// has a pole at -243.5 °C, and at -150 °C it gives 3e-12 hPa.
inline constexpr double coldest_vapour_c = -150;

// Saturation vapour pressure over water, Bolton (1980) eq. (10):
// es = 6.112 exp(17.67 T / (T + 243.5)), T in °C.
[[nodiscard]] double saturation_vapour_pressure(double t_c);

// Mixing ratio of vapour pressure e at pressure p: w = eps e / (p - e).
// Empty when e is not below p.
[[nodiscard]] std::optional<double> mixing_ratio(double e_hpa, double p_hpa);

// The vapour pressure of mixing ratio w at pressure p: e = w p / (eps + w).
[[nodiscard]] double vapour_pressure_of_mixing_ratio(double w, double p_hpa);

// Virtual temperature, Tv = T (1 + w / eps) / (1 + w).
[[nodiscard]] double virtual_temperature(double t_k, double w);

// Potential temperature, theta = T (1000 / p)^kappa.
[[nodiscard]] double potential_temperature(double t_k, double p_hpa);

// The temperature at p of the dry adiabat of potential temperature theta.
[[nodiscard]] double dry_adiabat_temperature(double theta_k, double p_hpa);

// The Poisson exponent of moist air of mixing ratio w, Bolton (1980):
// 0.2854 (1 - 0.28e-3 r), r in g/kg. An unsaturated parcel keeps
// T p^-exponent, which makes its LCL the point where eq. (43) of the dry and
// of the saturated air agree.
[[nodiscard]] double moist_air_kappa(double w);

// The dew point (°C) of vapour pressure e: eq. (10) solved for T,
// Td = 243.5 x / (17.67 - x) with x = ln(e / 6.112). Empty when e is not positive.
[[nodiscard]] std::optional<double> dew_point_of_vapour_pressure(double e_hpa);

// Temperature at the lifting condensation level of air of temperature T and
// dew point Td (both K), Bolton (1980) eq. (15):
// TL = 1 / (1 / (Td - 56) + ln(T / Td) / 800) + 56. It gives Td itself for
// saturated air. Empty unless 56 K < Td <= T.
[[nodiscard]] std::optional<double> lcl_temperature(double t_k, double dew_point_k);

// Equivalent potential temperature, Bolton (1980) eq. (43):
// thetaE = T (1000/p)^(0.2854 (1 - 0.28e-3 r)) exp[(3.376 / TL - 0.00254) r (1 + 0.81e-3 r)],
// r the mixing ratio in g/kg and TL the temperature at the LCL.
[[nodiscard]] double equivalent_potential_temperature(double t_k, double p_hpa, double w, double t_lcl_k);

// The same of saturated air (TL = T, r the saturation mixing ratio). Empty
// when the saturation vapour pressure is half the pressure or more.
[[nodiscard]] std::optional<double> saturated_equivalent_potential_temperature(double t_k, double p_hpa);

// The temperature at p of the pseudo-adiabat of equivalent potential
// temperature thetaE: Bolton's eq. (43) for saturated air solved for T by
// bisection between 1 K and 400 K (64 halvings). Empty when no temperature
// of that range has this thetaE at p.
[[nodiscard]] std::optional<double> pseudo_adiabat_temperature(double theta_e_k, double p_hpa);

// The (pseudo) wet-bulb temperature by Normand's rule: the air lifted
// dry-adiabatically to its LCL, then brought down the pseudo-adiabat through
// it to its own pressure.
[[nodiscard]] std::optional<double> wet_bulb_temperature(double t_k, double dew_point_k, double p_hpa);

}  // namespace convcast::thermo

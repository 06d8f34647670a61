/*
 * Converts between temperature, humidity and pressure of moist air and finds temperatures along
 * dry and saturated adiabats. The vapour pressure and dew point conversions use Celsius, the other
 * temperatures are in kelvin, and pressures are in hPa. The wet-bulb temperature chains most of
 * the steps: dew point to mixing ratio, condensation temperature, thetaE, then a bisection for the
 * saturated temperature with that thetaE. Functions with an optional result return it empty when a
 * formula's range is left, and no state is kept between calls.
 */
#include "indices/thermodynamics.h"

#include <cmath>

namespace convcast::thermo {

double saturation_vapour_pressure(double t_c) {
    // The negated comparison also catches NaN, which gives zero vapour.
    if (!(t_c >= coldest_vapour_c)) return 0;
    return 6.112 * std::exp(17.67 * t_c / (t_c + 243.5));
}

std::optional<double> mixing_ratio(double e_hpa, double p_hpa) {
    if (!(e_hpa < p_hpa)) return std::nullopt;
    return epsilon * e_hpa / (p_hpa - e_hpa);
}

double vapour_pressure_of_mixing_ratio(double w, double p_hpa) { return w * p_hpa / (epsilon + w); }

double virtual_temperature(double t_k, double w) { return t_k * (1 + w / epsilon) / (1 + w); }

double potential_temperature(double t_k, double p_hpa) { return t_k * std::pow(1000 / p_hpa, kappa); }

double dry_adiabat_temperature(double theta_k, double p_hpa) { return theta_k * std::pow(p_hpa / 1000, kappa); }

double moist_air_kappa(double w) { return kappa * (1 - 0.28e-3 * (1000 * w)); }

std::optional<double> dew_point_of_vapour_pressure(double e_hpa) {
    if (!(e_hpa > 0)) return std::nullopt;
    const double x = std::log(e_hpa / 6.112);
    // The dew point grows without bound as x nears 17.67 and would change sign beyond it. At 6.112
    // hPa x is 0 and the result 0 °C.
    if (!(x < 17.67)) return std::nullopt;
    return 243.5 * x / (17.67 - x);
}

std::optional<double> lcl_temperature(double t_k, double dew_point_k) {
    // The formula breaks down at 56 K. When both temperatures are equal, say 280 K, the logarithm
    // is 0 and the result is 280 K again.
    if (!(dew_point_k > 56) || !(dew_point_k <= t_k)) return std::nullopt;
    return 1 / (1 / (dew_point_k - 56) + std::log(t_k / dew_point_k) / 800) + 56;
}

double equivalent_potential_temperature(double t_k, double p_hpa, double w, double t_lcl_k) {
    const double r = 1000 * w;  // g/kg
    return t_k * std::pow(1000 / p_hpa, 0.2854 * (1 - 0.28e-3 * r)) *
           std::exp((3.376 / t_lcl_k - 0.00254) * r * (1 + 0.81e-3 * r));
}

std::optional<double> saturated_equivalent_potential_temperature(double t_k, double p_hpa) {
    const double es = saturation_vapour_pressure(t_k - kelvin);
    // Below half the pressure the mixing ratio stays under epsilon; nearer the full pressure it
    // would grow without bound.
    if (!(es < 0.5 * p_hpa)) return std::nullopt;
    // Saturated air is already at its condensation temperature, so t_k serves as both.
    return equivalent_potential_temperature(t_k, p_hpa, epsilon * es / (p_hpa - es), t_k);
}

std::optional<double> pseudo_adiabat_temperature(double theta_e_k, double p_hpa) {
    if (!std::isfinite(theta_e_k) || !(p_hpa > 0)) return std::nullopt;
    // thetaE of saturated air rises with its temperature; air too warm to hold
    // its saturation vapour counts as above every target.
    const auto above = [&](double t_k) {
        const std::optional<double> theta_e = saturated_equivalent_potential_temperature(t_k, p_hpa);
        return !theta_e || *theta_e >= theta_e_k;
    };
    double lo = 1;
    double hi = 400;
    // The halving needs a target that lies between the two ends.
    if (above(lo) || !above(hi)) return std::nullopt;
    for (int i = 0; i < 64; ++i) {
        const double mid = 0.5 * (lo + hi);
        // Stops once no double lies between the ends, usually before 64 steps.
        if (mid <= lo || mid >= hi) break;
        (above(mid) ? hi : lo) = mid;
    }
    // Where saturated air cannot reach thetaE, the halving ends at the edge
    // of the range with another thetaE.
    const double t = 0.5 * (lo + hi);
    const std::optional<double> reached = saturated_equivalent_potential_temperature(t, p_hpa);
    // For a thetaE of 330 K the tolerance is 3.3e-7 K.
    if (!reached || std::abs(*reached - theta_e_k) > 1e-9 * theta_e_k) return std::nullopt;
    return t;
}

std::optional<double> wet_bulb_temperature(double t_k, double dew_point_k, double p_hpa) {
    const std::optional<double> w = mixing_ratio(saturation_vapour_pressure(dew_point_k - kelvin), p_hpa);
    if (!w) return std::nullopt;
    const std::optional<double> t_lcl = lcl_temperature(t_k, dew_point_k);
    if (!t_lcl) return std::nullopt;
    return pseudo_adiabat_temperature(equivalent_potential_temperature(t_k, p_hpa, *w, *t_lcl), p_hpa);
}

}  // namespace convcast::thermo

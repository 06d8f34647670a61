// The formulas of the parcel diagnostics against published values and
// against independent routes to the same quantity.

#include <gtest/gtest.h>

#include <cmath>

#include "indices/thermodynamics.h"

namespace convcast::thermo {
namespace {

// Vapour pressure of pure water over a flat surface, CRC Handbook of
// Chemistry and Physics ("Vapor pressure of water from 0 to 370 C"), kPa
// converted to hPa. Bolton gives his eq. (10) as within 0.1 % from -30 to
// 35 C; 0.2 % covers 40 C as well.
TEST(Thermodynamics, SaturationVapourPressureMatchesTheHandbook) {
    const struct {
        double t_c, es_hpa;
    } table[] = {{0, 6.1129}, {5, 8.7260}, {10, 12.282}, {15, 17.058}, {20, 23.393},
                 {25, 31.699}, {30, 42.470}, {35, 56.290}, {40, 73.849}};
    for (const auto& row : table)
        EXPECT_NEAR(saturation_vapour_pressure(row.t_c) / row.es_hpa, 1, 0.002) << row.t_c << " C";
    EXPECT_EQ(saturation_vapour_pressure(-151), 0);  // below the range of the fit
    EXPECT_EQ(saturation_vapour_pressure(-250), 0);  // beyond its pole at -243.5 C
}

TEST(Thermodynamics, DewPointInvertsTheVapourPressure) {
    for (double td : {-80.0, -40.0, -5.0, 0.0, 12.5, 30.0})
        EXPECT_NEAR(*dew_point_of_vapour_pressure(saturation_vapour_pressure(td)), td, 1e-9) << td;
    EXPECT_FALSE(dew_point_of_vapour_pressure(0));
    EXPECT_FALSE(dew_point_of_vapour_pressure(-1));
}

// The LCL found without Bolton's fit: raise the air along T p^-kappa(w)
// until its temperature meets the dew point of its (kept) mixing ratio,
// halving the pressure interval. Bolton's eq. (15) and Poisson's equation
// must land on the same point.
TEST(Thermodynamics, LclTemperatureAgreesWithTheLiftedSaturationPoint) {
    const struct {
        double t_c, td_c, p_hpa;
    } cases[] = {{30, 20, 1000}, {20, 0, 1000}, {10, 9, 900}, {35, -5, 850},
                 {0, -20, 700},  {25, 24.9, 1013}, {40, 10, 1000}, {-20, -30, 500}};
    for (const auto& c : cases) {
        const double t = c.t_c + kelvin;
        const double w = *mixing_ratio(saturation_vapour_pressure(c.td_c), c.p_hpa);
        const double k = moist_air_kappa(w);
        double lo = 1, hi = c.p_hpa;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            const double dew = *dew_point_of_vapour_pressure(vapour_pressure_of_mixing_ratio(w, mid)) + kelvin;
            (t * std::pow(mid / c.p_hpa, k) > dew ? hi : lo) = mid;
        }
        const double exact_p = 0.5 * (lo + hi);
        const double exact_t = t * std::pow(exact_p / c.p_hpa, k);
        const double bolton_t = *lcl_temperature(t, c.td_c + kelvin);
        EXPECT_NEAR(bolton_t, exact_t, 0.05) << c.t_c << " " << c.td_c << " " << c.p_hpa;
        EXPECT_NEAR(c.p_hpa * std::pow(bolton_t / t, 1 / k), exact_p, 0.25) << c.t_c << " " << c.td_c;
    }
    // Saturated air is at its LCL; a dew point above the temperature has none.
    EXPECT_NEAR(*lcl_temperature(290, 290), 290, 1e-9);
    EXPECT_FALSE(lcl_temperature(290, 291));
}

// The pseudo-adiabat by Bolton's eq. (43) held constant against a
// fourth-order Runge-Kutta integration (0.5 hPa steps) of the AMS Glossary's
// pseudoadiabatic lapse rate
//   dT/dp = (1/p) (Rd T + Lv rs) / (cp + Lv^2 rs eps / (Rd T^2)),
// with Lv = 2.501e6 - 2370 (T - 273.15) J/kg (Bolton's eq. 2) and
// cp = 1005.7 J/(kg K): within 0.25 K from 1000 down to 100 hPa.
TEST(Thermodynamics, PseudoAdiabatAgreesWithTheIntegratedLapseRate) {
    const auto lapse = [](double t, double p) {
        const double lv = 2.501e6 - 2370 * (t - kelvin);
        const double es = saturation_vapour_pressure(t - kelvin);
        const double rs = epsilon * es / (p - es);
        return (gas_constant_dry * t + lv * rs) / (1005.7 + lv * lv * rs * epsilon / (gas_constant_dry * t * t)) / p;
    };
    for (double start_c : {-10.0, 0.0, 10.0, 20.0, 30.0}) {
        const double theta_e = *saturated_equivalent_potential_temperature(start_c + kelvin, 1000);
        double t = start_c + kelvin;
        double p = 1000;
        const double h = -0.5;
        for (double target : {850.0, 700.0, 500.0, 300.0, 200.0, 100.0}) {
            while (p > target + 1e-9) {
                const double k1 = lapse(t, p);
                const double k2 = lapse(t + 0.5 * h * k1, p + 0.5 * h);
                const double k3 = lapse(t + 0.5 * h * k2, p + 0.5 * h);
                const double k4 = lapse(t + h * k3, p + h);
                t += h * (k1 + 2 * k2 + 2 * k3 + k4) / 6;
                p += h;
            }
            EXPECT_NEAR(*pseudo_adiabat_temperature(theta_e, target), t, 0.25) << start_c << " C to " << target;
        }
    }
}

TEST(Thermodynamics, PseudoAdiabatOutsideItsRangeIsEmpty) {
    EXPECT_FALSE(pseudo_adiabat_temperature(std::nan(""), 500));
    EXPECT_FALSE(pseudo_adiabat_temperature(300, 0));
    EXPECT_FALSE(pseudo_adiabat_temperature(1e6, 500));    // warmer than 400 K
    EXPECT_FALSE(pseudo_adiabat_temperature(300, 1e-12));  // colder than 1 K
    // Equivalent potential temperature of dry air is its potential temperature.
    EXPECT_NEAR(equivalent_potential_temperature(280, 700, 0, 250), potential_temperature(280, 700), 1e-9);
}

// Normand's rule gives the isobaric wet-bulb temperature closely: for air of
// 20 C and 50 % relative humidity at sea-level pressure the wet-bulb
// temperature is 13.7 C (Stull, R., 2011: Wet-bulb temperature from relative
// humidity and air temperature. J. Appl. Meteor. Climatol., 50, 2267-2269,
// its worked example); saturated air is its own wet-bulb temperature.
TEST(Thermodynamics, WetBulbTemperature) {
    const double td = *dew_point_of_vapour_pressure(0.5 * saturation_vapour_pressure(20));
    EXPECT_NEAR(*wet_bulb_temperature(20 + kelvin, td + kelvin, 1013.25) - kelvin, 13.7, 0.3);
    EXPECT_NEAR(*wet_bulb_temperature(285, 285, 900), 285, 0.01);
}

}  // namespace
}  // namespace convcast::thermo

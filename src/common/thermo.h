#pragma once
// The two thermodynamic formulas that several subsystems share.

#include <cmath>

#include "numerics/numerics.h"

namespace convcast {

// Saturation vapour pressure over water (Magnus form), hPa, for t in °C.
// Given the dew point it is the vapour pressure of the air. The constant
// 241.9 is the single-precision value 241.899993896484375, the constant of
// the single-precision form below, so that the sounding's conditioning and
// the environment profile divide by the same number; the arithmetic is
// double, and the report's humidities depend on these bits.
// Not to be merged with the relative humidity of the model's initial state
// (model/initial_state.cpp), which has the same form with 241.9 as a double
// and gives other bits: each is a bit-exact part of the output.
[[nodiscard]] inline double vapour_pressure(double t_c) {
    return 6.108 * numerics::exp(17.5687 * t_c / (t_c + static_cast<double>(241.9f)));
}

// The same formula in single precision, for the environment-profile builder.
[[nodiscard]] inline float vapour_pressure(float t_c) {
    return 6.108f * numerics::exp(17.5687f * t_c / (t_c + 241.9f));
}

// The model's saturation specific humidity over water ("formula S"), kg/kg,
// for the temperature in K and the pressure in hPa.
// The microphysics has the same formula as saturation_over_water() (in
// microphysics/formulas.h; its warm branch subtracts the same 273.15) in
// the other order, exp(...) * 3.8 / p: (3.8 / p) * exp(...) and
// (exp(...) * 3.8) / p round differently. Each order is a bit-exact part of
// the output (this one of the initial state, that one of every step), so
// the two stay apart.
[[nodiscard]] inline double saturation_humidity_of(double t_k, double p_hpa) {
    return 3.8 / p_hpa * numerics::exp(17.27 * (t_k - 273.15) / (t_k - 35.86));
}

}  // namespace convcast

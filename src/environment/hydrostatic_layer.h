#pragma once
// Pressure at height h above the bottom of a layer in which temperature and
// specific humidity are linear in height: the closed-form integral of
// dP/P = -(g/R) dz / Tv with Tv = T (1 + 0.60875 q). Double precision.

namespace convcast {

// p0_hpa: pressure at the bottom; t0_k: temperature there (K, positive);
// q0: specific humidity there (kg/kg); h_m: height above the bottom;
// gt_k_per_m, gq_per_m: gradients of temperature and specific humidity.
[[nodiscard]] double hydrostatic_layer_pressure(double p0_hpa, double t0_k, double q0, double h_m, double gt_k_per_m,
                                                double gq_per_m);

}  // namespace convcast

#include "environment/hydrostatic_layer.h"
#include "numerics/numerics.h"

#include <cmath>

namespace convcast {

namespace {
constexpr double g_over_r = 1 / 29.2712496112332;  // K/m; 29.27... = 287.0529 / 9.80665
constexpr double fv = 0.60875;                     // virtual-temperature factor
constexpr double flat = 1e-9;                      // relative gradient below which a layer counts as uniform
}  // namespace

double hydrostatic_layer_pressure(double p0, double t0, double q0, double h, double gt, double gq) {
    const double k = g_over_r;
    const double v0 = 1 + fv * q0;
    if (q0 == 0) {
        if (std::fabs(gt / t0) < flat) return p0 * numerics::exp(-k * h / t0);
        return p0 * numerics::pow((t0 + gt * h) / t0, -k / gt);
    }
    if (std::fabs(gt / t0) < flat && std::fabs(gq / q0) < flat) return p0 * numerics::exp(-k * h / (t0 * v0));
    const double d = gt + fv * (gt * q0 - gq * t0);
    // With D = 0 the virtual temperature is V0 T^2 / T0 and the integral is exact in closed form.
    if (d == 0) return p0 * numerics::exp(-k * h / (v0 * (t0 + gt * h)));
    const double vh = v0 + fv * gq * h;
    const double x = ((t0 + gt * h) / t0) * v0 / vh;
    return p0 * numerics::pow(x, -k / d);
}

}  // namespace convcast

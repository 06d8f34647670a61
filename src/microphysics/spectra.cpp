#include <cmath>

#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "numerics/numerics.h"

namespace convcast {

using namespace microphysics;

namespace {

// The mean radius of the particles at the levels where they are present, from
// the slope of their spectrum, and with it their Best number.
template <typename Present>
void set_mean_radii(const ModelColumn& c, Present present, const LevelTable<double>& slope,
                    const LevelTable<double>& density, bool with_best_numbers, LevelTable<double>& radius,
                    LevelTable<double>& best_number) {
    for (int k = 1; k <= c.nz - 1; ++k) {
        if (!present(k)) continue;
        const double s = slope[k];
        const double r = numerics::pow(0.75 / (s * s * s), one_third);
        radius[k] = r;
        if (with_best_numbers)
            best_number[k] = std::fabs((r * r * r) * 4105.014 * c.best_number_factor[k] * density[k] * 1.0);
    }
}

}  // namespace

// Each pass below is a loop of independent levels, the slopes first and the
// radii from them after, so that the levels' long chains of operations can
// overlap; every level computes the same operations in the same order.
void update_spectra(ModelColumn& c, bool with_best_numbers, const Settings& settings) {
    const int nz = c.nz;
    const auto rain_present = [&](int k) { return c.rain[k] - q_min >= 0; };
    for (int k = 1; k <= nz - 1; ++k) {
        if (with_best_numbers && c.rain[k] < q_min) c.rain[k] = 0;
        if (rain_present(k)) {
            const double slope = numerics::pow(c.rain_intercept * 3.14 / (c.air_density_cgs[k] * c.rain[k]), 0.25);
            c.rain_slope[k] = slope;
            c.rain_number[k] = c.rain_intercept / slope;
        } else {
            c.rain_slope[k] = 0;
            c.rain_number[k] = 0;
            c.rain_mean_radius[k] = 0;
            if (with_best_numbers) c.rain_best_number[k] = 0;
        }
    }
    set_mean_radii(c, rain_present, c.rain_slope, c.rain_density, with_best_numbers, c.rain_mean_radius,
                   c.rain_best_number);
    // The end-of-step pass needs hail strictly above the threshold.
    const auto hail_present = [&](int k) {
        return with_best_numbers ? c.hail[k] - q_min > 0 : c.hail[k] - q_min >= 0;
    };
    for (int k = 1; k <= nz - 1; ++k) {
        if (hail_present(k)) {
            c.hail_density[k] = settings.hail_density_gcm3;
            const double slope =
                numerics::pow(c.hail_density[k] * 3.14 * c.hail_intercept / (c.air_density_cgs[k] * c.hail[k]), 0.25);
            c.hail_slope[k] = slope;
            c.hail_number[k] = c.hail_intercept / slope;
        } else {
            c.hail_slope[k] = 0;
            c.hail_mean_radius[k] = 0;
            c.hail_number[k] = 0;
            c.hail_density[k] = 0;
            if (with_best_numbers) c.hail_best_number[k] = 0;
        }
    }
    set_mean_radii(c, hail_present, c.hail_slope, c.hail_density, with_best_numbers, c.hail_mean_radius,
                   c.hail_best_number);
}

void update_fall_speeds(ModelColumn& c) {
    for (int k = 1; k <= c.nz - 1; ++k) {
        const FallSpeed rain = fall_speed(c.rain_best_number[k], c.rain_mean_radius[k], c.kinematic_viscosity[k]);
        c.rain_reynolds_number[k] = rain.reynolds_number;
        c.rain_fall_speed[k] = rain.fall_speed;
        const FallSpeed hail = fall_speed(c.hail_best_number[k], c.hail_mean_radius[k], c.kinematic_viscosity[k]);
        c.hail_reynolds_number[k] = hail.reynolds_number;
        c.hail_fall_speed[k] = hail.fall_speed;
    }
}

}  // namespace convcast

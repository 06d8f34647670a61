#include <cmath>

#include "microphysics/formulas.h"
#include "microphysics/microphysics.h"
#include "numerics/batch.h"
#include "numerics/numerics.h"

namespace convcast {

using namespace microphysics;

namespace {

// The slopes of the spectrum at the levels `level[0..m)` from the arguments of
// their fourth roots in `w.a`, the numbers and mean radii from them, and
// with them the Best numbers. Each array call computes the values of the
// scalar functions, level by level the same bits.
void set_slopes_and_radii(const ModelColumn& c, int m, double intercept, const LevelTable<double>& density,
                          bool with_best_numbers, LevelScratch& w, LevelTable<double>& slope,
                          LevelTable<double>& number, LevelTable<double>& radius, LevelTable<double>& best_number) {
    double* arg = w.a.data();
    double* res = w.b.data();
    const int* level = w.level.data();
    numerics::pow_quarter_n(arg, res, m);
    for (int i = 0; i < m; ++i) {
        const int k = level[i];
        const double s = res[i];
        slope[k] = s;
        number[k] = intercept / s;
        arg[i] = 0.75 / (s * s * s);
    }
    numerics::pow_third_n(arg, res, m);
    for (int i = 0; i < m; ++i) {
        const int k = level[i];
        const double r = res[i];
        radius[k] = r;
        if (with_best_numbers)
            best_number[k] = std::fabs((r * r * r) * 4105.014 * c.best_number_factor[k] * density[k] * 1.0);
    }
}

}  // namespace

// Each kind of particle in three passes: the levels where it is present with
// the arguments of their slopes, the slopes as fourth roots over all those
// levels at once, the mean radii as cube roots likewise; every level computes
// the same operations in the same order.
void update_spectra(ModelColumn& c, bool with_best_numbers, const Settings& settings) {
    const int nz = c.nz;
    LevelScratch& w = c.scratch;
    int m = 0;
    for (int k = 1; k <= nz - 1; ++k) {
        if (with_best_numbers && c.rain[k] < q_min) c.rain[k] = 0;
        if (c.rain[k] - q_min >= 0) {
            w.level[m] = k;
            w.a[m] = c.rain_intercept * 3.14 / (c.air_density_cgs[k] * c.rain[k]);
            ++m;
        } else {
            c.rain_slope[k] = 0;
            c.rain_number[k] = 0;
            c.rain_mean_radius[k] = 0;
            if (with_best_numbers) c.rain_best_number[k] = 0;
        }
    }
    set_slopes_and_radii(c, m, c.rain_intercept, c.rain_density, with_best_numbers, w, c.rain_slope, c.rain_number,
                         c.rain_mean_radius, c.rain_best_number);
    m = 0;
    for (int k = 1; k <= nz - 1; ++k) {
        // The end-of-step pass needs hail strictly above the threshold.
        const bool present = with_best_numbers ? c.hail[k] - q_min > 0 : c.hail[k] - q_min >= 0;
        if (present) {
            c.hail_density[k] = settings.hail_density_gcm3;
            w.level[m] = k;
            w.a[m] = c.hail_density[k] * 3.14 * c.hail_intercept / (c.air_density_cgs[k] * c.hail[k]);
            ++m;
        } else {
            c.hail_slope[k] = 0;
            c.hail_mean_radius[k] = 0;
            c.hail_number[k] = 0;
            c.hail_density[k] = 0;
            if (with_best_numbers) c.hail_best_number[k] = 0;
        }
    }
    set_slopes_and_radii(c, m, c.hail_intercept, c.hail_density, with_best_numbers, w, c.hail_slope, c.hail_number,
                         c.hail_mean_radius, c.hail_best_number);
}

// As fall_speed() level by level: the levels whose Best number is above the
// polynomial's range first listed (rain as k, hail as -k), their logarithms
// and powers of ten then taken over the list at once.
void update_fall_speeds(ModelColumn& c) {
    LevelScratch& w = c.scratch;
    int m = 0;
    const auto small_or_listed = [&](int k, int tag, double x, double r, LevelTable<double>& reynolds,
                                     LevelTable<double>& speed) {
        if (!(r > 0 && x > 0)) {
            reynolds[k] = 0;
            speed[k] = 0;
        } else if (x <= small_best_number_limit) {
            const double re = reynolds_of_small_best_number(x);
            reynolds[k] = re;
            speed[k] = fall_speed_of_reynolds(re, r, c.kinematic_viscosity[k]);
        } else {
            w.level[m] = tag;
            w.a[m] = x;
            ++m;
        }
    };
    for (int k = 1; k <= c.nz - 1; ++k) {
        small_or_listed(k, k, c.rain_best_number[k], c.rain_mean_radius[k], c.rain_reynolds_number, c.rain_fall_speed);
        small_or_listed(k, -k, c.hail_best_number[k], c.hail_mean_radius[k], c.hail_reynolds_number, c.hail_fall_speed);
    }
    double* arg = w.a.data();
    double* res = w.b.data();
    numerics::log10_n(arg, res, m);
    for (int i = 0; i < m; ++i) res[i] = log_reynolds_of_log_best_number(res[i]);
    numerics::pow_ten_n(res, res, m);
    for (int i = 0; i < m; ++i) {
        const double re = res[i];
        if (w.level[i] > 0) {
            const int k = w.level[i];
            c.rain_reynolds_number[k] = re;
            c.rain_fall_speed[k] = fall_speed_of_reynolds(re, c.rain_mean_radius[k], c.kinematic_viscosity[k]);
        } else {
            const int k = -w.level[i];
            c.hail_reynolds_number[k] = re;
            c.hail_fall_speed[k] = fall_speed_of_reynolds(re, c.hail_mean_radius[k], c.kinematic_viscosity[k]);
        }
    }
}

}  // namespace convcast

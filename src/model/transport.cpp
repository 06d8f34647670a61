#include "model/cloud_model.h"

namespace convcast {

namespace {

// First-order upwind step of one field at level k from its previous-step copy.
inline double upwind_step(const LevelTable<double>& xp, int k, double a, double dt, double dz) {
    if (a >= 0) return xp[k] - dt * a * ((xp[k] - xp[k - 1]) / dz);
    return xp[k] - dt * a * ((xp[k + 1] - xp[k]) / dz);
}

}  // namespace

// Every field from its own previous-step copy, so the levels and the fields
// are independent of each other: one sweep does all six.
void advect_fields(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    const double dt = s.dt_s;
    const double dz = s.dz_m;
    for (int k = 2; k <= nz - 1; ++k) {
        const double a = c.advecting_velocity[k];
        c.temperature[k] = upwind_step(c.temperature_prev, k, a, dt, dz);
        c.vapour[k] = upwind_step(c.vapour_prev, k, a, dt, dz);
        c.updraft[k] = upwind_step(c.updraft_prev, k, a, dt, dz);
        c.cloud_water[k] = upwind_step(c.cloud_water_prev, k, a, dt, dz);
        c.rain[k] = upwind_step(c.rain_prev, k, a, dt, dz);
        c.hail[k] = upwind_step(c.hail_prev, k, a, dt, dz);
    }
}

// Divergence of the downward flux rho X V between level k and k + 1, written
// with the product rule; /100 turns cm/s into m/s.
void fall_out_level(double dz, double dt, double& x_k, double x_k1, double v_k, double v_k1, double rho_k,
                    double rho_k1) {
    if (v_k == 0 && v_k1 == 0) return;
    const double x_mean = (x_k + x_k1) * 0.5;
    const double v_mean = (v_k + v_k1) * 0.5;
    const double t1 = (v_k1 - v_k) * x_mean / dz / 100;
    const double t2 = v_mean * (x_k1 - x_k) / dz / 100;
    const double t3 = (rho_k1 - rho_k) * (x_mean * v_mean / 100) / dz / rho_k;
    x_k = x_k + dt * (t3 + t1 + t2);
}

void fall_out(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    const double dz = s.dz_m;
    const double dt = s.dt_s;
    for (int k = 2; k <= nz - 1; ++k) {
        fall_out_level(dz, dt, c.rain[k], c.rain[k + 1], c.rain_fall_speed[k], c.rain_fall_speed[k + 1],
                       c.air_density_cgs[k], c.air_density_cgs[k + 1]);
        fall_out_level(dz, dt, c.hail[k], c.hail[k + 1], c.hail_fall_speed[k], c.hail_fall_speed[k + 1],
                       c.air_density_cgs[k], c.air_density_cgs[k + 1]);
    }
}

void smooth_advecting_velocity(ModelColumn& c) {
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= c.nz - 1; ++k)
        c.advecting_velocity[k] = 0.25 * c.updraft[k - 1] + 0.5 * c.updraft[k] + 0.25 * c.updraft[k + 1];
}

}  // namespace convcast

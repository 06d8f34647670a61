#include "model/cloud_model.h"

namespace convcast {

namespace {

// First-order upwind step of one field from its previous-step copy.
void advect(LevelTable<double>& x, const LevelTable<double>& xp, const LevelTable<double>& a, int nz, double dt,
            double dz) {
    for (int k = 2; k <= nz - 1; ++k) {
        if (a[k] >= 0)
            x[k] = xp[k] - dt * a[k] * ((xp[k] - xp[k - 1]) / dz);
        else
            x[k] = xp[k] - dt * a[k] * ((xp[k + 1] - xp[k]) / dz);
    }
}

}  // namespace

void advect_fields(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    advect(c.temperature, c.temperature_prev, c.advecting_velocity, nz, s.dt_s, s.dz_m);
    advect(c.vapour, c.vapour_prev, c.advecting_velocity, nz, s.dt_s, s.dz_m);
    advect(c.updraft, c.updraft_prev, c.advecting_velocity, nz, s.dt_s, s.dz_m);
    advect(c.cloud_water, c.cloud_water_prev, c.advecting_velocity, nz, s.dt_s, s.dz_m);
    advect(c.rain, c.rain_prev, c.advecting_velocity, nz, s.dt_s, s.dz_m);
    advect(c.hail, c.hail_prev, c.advecting_velocity, nz, s.dt_s, s.dz_m);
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
    for (int k = 2; k <= c.nz - 1; ++k) {
        fall_out_level(s.dz_m, s.dt_s, c.rain[k], c.rain[k + 1], c.rain_fall_speed[k], c.rain_fall_speed[k + 1],
                       c.air_density_cgs[k], c.air_density_cgs[k + 1]);
        fall_out_level(s.dz_m, s.dt_s, c.hail[k], c.hail[k + 1], c.hail_fall_speed[k], c.hail_fall_speed[k + 1],
                       c.air_density_cgs[k], c.air_density_cgs[k + 1]);
    }
}

void smooth_advecting_velocity(ModelColumn& c) {
    for (int k = 2; k <= c.nz - 1; ++k)
        c.advecting_velocity[k] = 0.25 * c.updraft[k - 1] + 0.5 * c.updraft[k] + 0.25 * c.updraft[k + 1];
}

}  // namespace convcast

#include <utility>

#include "common/level_lanes.h"
#include "model/cloud_model.h"

namespace convcast {

namespace {

// First-order upwind step of one field at level k from its previous-step copy
// xp (at level k, a pointer into the table): the difference on the upwind side.
// Both sides are read and one chosen, so that a loop of levels has no branch.
inline double upwind_step(const double* xp, double a, double dt, double dz) {
    const double below = xp[0] - xp[-1];
    const double above = xp[1] - xp[0];
    return xp[0] - dt * a * ((a >= 0 ? below : above) / dz);
}

}  // namespace

// Every field from its own previous-step copy, so the levels and the fields
// are independent of each other: one sweep does all six.
CONVCAST_LEVEL_LANES
void advect_fields(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    const double dt = s.dt_s;
    const double dz = s.dz_m;
    // Level k at index k - 1 of each table.
    const double* a = c.advecting_velocity.data();
    double* const current[6] = {c.temperature.data(), c.vapour.data(), c.updraft.data(),
                                c.cloud_water.data(), c.rain.data(), c.hail.data()};
    const double* const previous[6] = {c.temperature_prev.data(), c.vapour_prev.data(), c.updraft_prev.data(),
                                       c.cloud_water_prev.data(), c.rain_prev.data(), c.hail_prev.data()};
    for (int f = 0; f < 6; ++f) {
        double* x = current[f];
        const double* xp = previous[f];
        int i = 1;
        for (; i + 3 <= nz - 2; i += 4) {
            using namespace lanes;
            const V4 xv = In4(xp + i).v;
            const V4 below = xv - In4(xp + i - 1).v;
            const V4 above = In4(xp + i + 1).v - xv;
            const V4 av = In4(a + i).v;
            V4 upwind;
            choose(upwind, av >= 0, below, above);
            store(x + i, xv - dt * av * (upwind / dz));
        }
        for (; i <= nz - 2; ++i) x[i] = upwind_step(xp + i, a[i], dt, dz);
    }
}

// Divergence of the downward flux rho X V between level k and k + 1, written
// with the product rule; /100 turns cm/s into m/s.
inline double fall_out_value(double dz, double dt, double x_k, double x_k1, double v_k, double v_k1, double rho_k,
                             double rho_k1) {
    const double x_mean = (x_k + x_k1) * 0.5;
    const double v_mean = (v_k + v_k1) * 0.5;
    const double t1 = (v_k1 - v_k) * x_mean / dz / 100;
    const double t2 = v_mean * (x_k1 - x_k) / dz / 100;
    const double t3 = (rho_k1 - rho_k) * (x_mean * v_mean / 100) / dz / rho_k;
    const double moved = x_k + dt * (t3 + t1 + t2);
    return v_k == 0 && v_k1 == 0 ? x_k : moved;
}

void fall_out_level(double dz, double dt, double& x_k, double x_k1, double v_k, double v_k1, double rho_k,
                    double rho_k1) {
    x_k = fall_out_value(dz, dt, x_k, x_k1, v_k, v_k1, rho_k, rho_k1);
}

// Level k reads level k + 1 before that level's own step: the levels are
// independent, each computed with no branch (four levels where nothing
// falls left as they are).
CONVCAST_LEVEL_LANES
void fall_out(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    const double dz = s.dz_m;
    const double dt = s.dt_s;
    const double* rho = c.air_density_cgs.data();
    const std::pair<double*, const double*> fields[2] = {{c.rain.data(), c.rain_fall_speed.data()},
                                                         {c.hail.data(), c.hail_fall_speed.data()}};
    for (const auto& [x, v] : fields) {
        int i = 1;
        for (; i + 3 <= nz - 2; i += 4) {
            using namespace lanes;
            const V4 x_k = In4(x + i).v;
            const V4 x_k1 = In4(x + i + 1).v;
            const V4 v_k = In4(v + i).v;
            const V4 v_k1 = In4(v + i + 1).v;
            const M4 still = (v_k == 0) & (v_k1 == 0);
            // Four levels of which none falls keep their values.
            if ((still[0] & still[1] & still[2] & still[3]) != 0) continue;
            const V4 rho_k = In4(rho + i).v;
            const V4 rho_k1 = In4(rho + i + 1).v;
            const V4 x_mean = (x_k + x_k1) * 0.5;
            const V4 v_mean = (v_k + v_k1) * 0.5;
            const V4 t1 = (v_k1 - v_k) * x_mean / dz / 100;
            const V4 t2 = v_mean * (x_k1 - x_k) / dz / 100;
            const V4 t3 = (rho_k1 - rho_k) * (x_mean * v_mean / 100) / dz / rho_k;
            const V4 moved = x_k + dt * (t3 + t1 + t2);
            V4 result;
            choose(result, still, x_k, moved);
            store(x + i, result);
        }
        for (; i <= nz - 2; ++i) x[i] = fall_out_value(dz, dt, x[i], x[i + 1], v[i], v[i + 1], rho[i], rho[i + 1]);
    }
}

CONVCAST_LEVEL_LANES
void smooth_advecting_velocity(ModelColumn& c) {
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= c.nz - 1; ++k)
        c.advecting_velocity[k] = 0.25 * c.updraft[k - 1] + 0.5 * c.updraft[k] + 0.25 * c.updraft[k + 1];
}

}  // namespace convcast

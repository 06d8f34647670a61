#include "common/level_lanes.h"
#include "model/cloud_model.h"

namespace convcast {

namespace {
constexpr double gravity = 9.81;             // m/s²
constexpr double dry_adiabatic_lapse = 0.0098;  // K/m, cooling of rising air
constexpr double clip_threshold = 1e-10;     // kg/kg of rain and hail
}  // namespace

void update_mixing_coefficient(ModelColumn& c, const Settings& s) {
    // Mixing weakens once the cloud is thicker than the set thickness: the
    // coefficient scales with the diameter in km over the thickness.
    if (c.cloud_thickness_km > s.mixing_thickness_km)
        c.lateral_mixing = s.mixing_coefficient * 2.0 * s.cloud_radius_m / 1000.0 / c.cloud_thickness_km;
    else
        c.lateral_mixing = s.mixing_coefficient;
}

CONVCAST_LEVEL_LANES
void compute_virtual_temperature(ModelColumn& c) {
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 1; k <= c.nz; ++k) c.virtual_temperature[k] = (c.vapour[k] * 0.608 + 1.0) * c.temperature[k];
}

// Continuity in a cylinder: u = -(R/2) (1/rho) d(rho w)/dz, centred differences.
CONVCAST_LEVEL_LANES
void compute_edge_inflow(ModelColumn& c, const Settings& s) {
    const auto& w = c.updraft;
    const auto& rho = c.air_density;
    const double two_dz = s.dz_m * 2;
    const double half_radius = s.cloud_radius_m * 0.5;
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= c.nz - 1; ++k)
        c.edge_inflow[k] =
            -((w[k + 1] - w[k - 1]) / two_dz + (rho[k + 1] - rho[k - 1]) * (w[k] / rho[k]) / two_dz) * half_radius;
}

// Four levels at a time, each value chosen without a branch; the levels
// left over one by one.
CONVCAST_LEVEL_LANES
void select_edge_values(ModelColumn& c) {
    const int nz = c.nz;
    const double* w = c.updraft.data();
    const double* u = c.edge_inflow.data();
    double* abs_w = c.abs_updraft.data();
    // The edge tables, the environment's and the cloud's own, level k at k - 1.
    double* const edge[6] = {c.edge_updraft.data(), c.edge_temperature.data(), c.edge_vapour.data(),
                             c.edge_cloud_water.data(), c.edge_rain.data(), c.edge_hail.data()};
    const double* const environment[6] = {c.env_updraft.data(), c.env_temperature_k.data(), c.env_humidity.data(),
                                          c.env_cloud_water.data(), c.env_rain.data(), c.env_hail.data()};
    const double* const own[6] = {c.updraft.data(), c.temperature.data(), c.vapour.data(),
                                  c.cloud_water.data(), c.rain.data(), c.hail.data()};
    int i = 0;
    for (; i + 4 <= nz; i += 4) {
        using namespace lanes;
        const V4 wv = In4(w + i).v;
        V4 v;
        choose(v, wv >= 0, wv, -wv);
        store(abs_w + i, v);
        // Inflow: the side carries environmental air; outflow or none: the cloud's own values.
        const M4 inflow = In4(u + i).v < 0;
        for (int f = 0; f < 6; ++f) {
            const V4 outside = In4(environment[f] + i).v, inside = In4(own[f] + i).v;
            choose(v, inflow, outside, inside);
            store(edge[f] + i, v);
        }
    }
    for (; i < nz; ++i) {
        abs_w[i] = w[i] >= 0 ? w[i] : -w[i];
        const bool inflow = u[i] < 0;
        for (int f = 0; f < 6; ++f) edge[f][i] = inflow ? environment[f][i] : own[f][i];
    }
}

namespace {

// The factors of the exchange that are the same at every level: 2/R of the
// inflow and 2 alpha/R of the mixing, in the order of the formula.
struct ExchangeFactors {
    double inflow;
    double mixing;
};

ExchangeFactors exchange_factors(double alpha, double radius) { return {2.0 / radius, alpha / radius * 2.0}; }

inline void exchange_step(double dt, double& x, double abs_w, double u, ExchangeFactors f, double x_env,
                          double x_edge, double s1, double s2) {
    const double c_in = f.inflow * u;
    const double a = (x - x_edge) * c_in;
    const double c_mix = f.mixing * abs_w;
    x = ((x_env - x) * c_mix + a + s1 + s2) * dt + x;
}

}  // namespace

void exchange_update(double dt, double& x, double abs_w, double u, double alpha, double radius, double x_env,
                     double x_edge, double s1, double s2) {
    exchange_step(dt, x, abs_w, u, exchange_factors(alpha, radius), x_env, x_edge, s1, s2);
}

// The five scalars level by level, each from its own value at the level: the
// temperature with the adiabatic cooling of the previous updraft as its
// source, the others without one. The source tables are left as the last
// scalar (hail) leaves them: 0.
CONVCAST_LEVEL_LANES
void exchange_scalars(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    const double dt = s.dt_s;
    const ExchangeFactors f = exchange_factors(c.lateral_mixing, s.cloud_radius_m);
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= nz - 1; ++k) {
        const double abs_w = c.abs_updraft[k];
        const double u = c.edge_inflow[k];
        const double cooling = -(c.updraft_prev[k] * dry_adiabatic_lapse);
        exchange_step(dt, c.temperature[k], abs_w, u, f, c.env_temperature_k[k], c.edge_temperature[k], cooling, 0);
        exchange_step(dt, c.vapour[k], abs_w, u, f, c.env_humidity[k], c.edge_vapour[k], 0, 0);
        exchange_step(dt, c.cloud_water[k], abs_w, u, f, c.env_cloud_water[k], c.edge_cloud_water[k], 0, 0);
        exchange_step(dt, c.rain[k], abs_w, u, f, c.env_rain[k], c.edge_rain[k], 0, 0);
        exchange_step(dt, c.hail[k], abs_w, u, f, c.env_hail[k], c.edge_hail[k], 0, 0);
        c.extra_tendency_1[k] = 0;
        c.extra_tendency_2[k] = 0;
    }
}

CONVCAST_LEVEL_LANES
void update_updraft(ModelColumn& c, const Settings& s) {
    const int nz = c.nz;
    // Buoyancy from the virtual temperature before this step's exchange, and
    // the weight of the previous step's condensate.
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= nz - 1; ++k) {
        c.extra_tendency_1[k] =
            (c.virtual_temperature[k] - c.env_virtual_temperature[k]) * gravity / c.env_virtual_temperature[k];
        c.extra_tendency_2[k] = -((c.cloud_water_prev[k] + c.rain_prev[k] + c.hail_prev[k]) * gravity);
    }
    if (c.time_min <= s.band_end_min && c.time_min >= s.band_start_min) {
        for (int k = 2; k <= nz - 1; ++k)
            if (c.level_height_m[k] >= s.band_bottom_m && c.level_height_m[k] <= s.band_top_m)
                c.extra_tendency_2[k] = s.band_accel + c.extra_tendency_2[k];
    }
    if (c.time_min <= s.forcing_end_min)
        c.extra_tendency_2[s.forcing_level] = s.forcing_accel + c.extra_tendency_2[s.forcing_level];
    const double dt = s.dt_s;
    const ExchangeFactors f = exchange_factors(c.lateral_mixing, s.cloud_radius_m);
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 2; k <= nz - 1; ++k)
        exchange_step(dt, c.updraft[k], c.abs_updraft[k], c.edge_inflow[k], f, c.env_updraft[k], c.edge_updraft[k],
                      c.extra_tendency_1[k], c.extra_tendency_2[k]);
}

CONVCAST_LEVEL_LANES
void clip_hydrometeors(ModelColumn& c) {
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 1; k <= c.nz; ++k) {
        const double rain = c.rain[k], hail = c.hail[k], cloud_water = c.cloud_water[k];
        c.rain[k] = rain < clip_threshold ? 0 : rain;
        c.hail[k] = hail < clip_threshold ? 0 : hail;
        c.cloud_water[k] = cloud_water < 0 ? 0 : cloud_water;
    }
}

void rain_hail_lower_boundary(ModelColumn& c) {
    c.rain[1] = c.rain[2] * 2.0 - c.rain[3];
    if (!(c.rain[1] > 0)) c.rain[1] = 0;
    c.hail[1] = c.hail[2] * 2.0 - c.hail[3];
    if (!(c.hail[1] > 0)) c.hail[1] = 0;
}

}  // namespace convcast

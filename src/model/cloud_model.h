#pragma once
// The one-column cloud model: initial state, the time loop with its scheduled
// events, vertical transport, lateral exchange and vertical momentum.

#include <functional>
#include <optional>

#include "common/model_column.h"
#include "common/records.h"
#include "common/settings.h"
#include "environment/environment_profile.h"

namespace convcast {

// --- initial state ---
// Fills the column from the environment at the model heights, with the
// updraft and temperature excess of level 1, cloud water where the
// environment is supersaturated, the properties of air and the freezing
// level; gives the summary its starting values.
void initialize_model_column(ModelColumn& column, ForecastSummary& summary, const EnvironmentLookup& environment,
                             double surface_pressure_hpa, const Settings& settings);

// --- scheduled events ---
void apply_updraft_impulse(ModelColumn& column, const Settings& settings);
void apply_moisture_impulse(ModelColumn& column, const Settings& settings);
void remove_initial_excess(ModelColumn& column, const Settings& settings);
void apply_surface_cooling(ModelColumn& column, const Settings& settings);
void save_previous_state(ModelColumn& column);

// --- vertical transport ---
void advect_fields(ModelColumn& column, const Settings& settings);
// The fall-out of one level: changes only `field_k`.
void fall_out_level(double dz_m, double dt_s, double& field_k, double field_k1, double speed_k, double speed_k1,
                    double density_k, double density_k1);
void fall_out(ModelColumn& column, const Settings& settings);  // rain, then hail, level by level
void smooth_advecting_velocity(ModelColumn& column);

// --- lateral exchange and vertical momentum ---
void update_mixing_coefficient(ModelColumn& column, const Settings& settings);
void compute_virtual_temperature(ModelColumn& column);
void compute_edge_inflow(ModelColumn& column, const Settings& settings);
void select_edge_values(ModelColumn& column);
// dX/dt = (2 alpha |w| / R)(X_env - X) + (2 u / R)(X - X_edge) + s1 + s2, one forward step.
void exchange_update(double dt_s, double& x, double abs_w, double u, double alpha, double radius_m, double x_env,
                     double x_edge, double s1, double s2);
void exchange_scalars(ModelColumn& column, const Settings& settings);
void update_updraft(ModelColumn& column, const Settings& settings);
void clip_hydrometeors(ModelColumn& column);
void rain_hail_lower_boundary(ModelColumn& column);

// Where the state first turned non-finite.
struct NonFiniteState {
    int step;
    int level;
};

// Called after every step, with the column as the step left it.
using StepObserver = std::function<void(const ModelColumn&, const ForecastSummary&)>;

// Step n of the model, after step_number: the scheduled events, the
// transport, the exchange, the microphysics and the diagnostics, in order.
void step_cloud_model(ModelColumn& column, ForecastSummary& summary, const Settings& settings, int n);

// Initializes the column, runs `step_count` steps and evaluates the
// thunderstorm criterion. Returns the first step and level where the state
// became non-finite, if it did.
std::optional<NonFiniteState> run_cloud_model(ModelColumn& column, ForecastSummary& summary,
                                              const EnvironmentLookup& environment, double surface_pressure_hpa,
                                              const Settings& settings, const StepObserver& observer = {});

}  // namespace convcast

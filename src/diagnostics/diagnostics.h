#pragma once
// Per-step cloud diagnostics and the thunderstorm criterion.

#include "common/model_column.h"
#include "common/records.h"

namespace convcast {

inline constexpr double cloud_edge_threshold = 1e-05;    // kg/kg of cloud water or hail
inline constexpr double dangerous_hail_radius_cm = 0.05;  // "опасного размера"
inline constexpr double severe_hail_radius_cm = 0.1;      // "особо опасного размера"

// Cloud-water top, hail top, cloud top and cloud base of the column as it is.
void find_cloud_edges(ModelColumn& column);

// Water and hail contents, the cloud thickness for the next step's mixing,
// the running maxima and the hail layers.
void update_forecast_diagnostics(ModelColumn& column, ForecastSummary& summary);

// After the last step: the thunderstorm forecast from the running values.
void evaluate_thunderstorm_criterion(const ModelColumn& column, ForecastSummary& summary);

}  // namespace convcast

#include <cmath>

#include "common/level_lanes.h"
#include "diagnostics/diagnostics.h"
#include "microphysics/microphysics.h"
#include "model/cloud_model.h"

namespace convcast {

namespace {

// The lowest level of the first prognostic field that is not finite.
std::optional<int> first_non_finite_level(const ModelColumn& c) {
    for (int k = 1; k <= c.nz; ++k) {
        if (!std::isfinite(c.updraft[k]) || !std::isfinite(c.temperature[k]) || !std::isfinite(c.vapour[k]) ||
            !std::isfinite(c.cloud_water[k]) || !std::isfinite(c.rain[k]) || !std::isfinite(c.hail[k]))
            return k;
    }
    return std::nullopt;
}

// Whether every prognostic value is finite, the test of every step: x - x is
// 0 for a finite x and NaN for an infinite or NaN one, and NaN stays NaN
// through the sums. Four levels at once, the levels left over one by one.
CONVCAST_LEVEL_LANES
bool prognostic_state_is_finite(const ModelColumn& c) {
    const int nz = c.nz;
    const double *w = c.updraft.data(), *t = c.temperature.data(), *qv = c.vapour.data(),
                 *qc = c.cloud_water.data(), *qr = c.rain.data(), *qh = c.hail.data();
    lanes::M4 not_finite{};
    int i = 0;
    for (; i + 4 <= nz; i += 4) {
        using namespace lanes;
        const V4 a = In4(w + i).v, b = In4(t + i).v, d = In4(qv + i).v, e = In4(qc + i).v, f = In4(qr + i).v, g = In4(qh + i).v;
        const V4 zero = (a - a) + (b - b) + (d - d) + (e - e) + (f - f) + (g - g);
        not_finite |= ~(zero == 0);
    }
    int non_finite_levels = (not_finite[0] | not_finite[1] | not_finite[2] | not_finite[3]) != 0;
    for (; i < nz; ++i) {
        const double zero =
            (w[i] - w[i]) + (t[i] - t[i]) + (qv[i] - qv[i]) + (qc[i] - qc[i]) + (qr[i] - qr[i]) + (qh[i] - qh[i]);
        non_finite_levels += !(zero == 0);
    }
    return non_finite_levels == 0;
}

}  // namespace

void step_cloud_model(ModelColumn& c, ForecastSummary& summary, const Settings& s, int n) {
    c.time_min = c.step_number * s.dt_s / 60;  // time at the start of the step
    c.step_number = n;

    apply_updraft_impulse(c, s);
    apply_moisture_impulse(c, s);
    update_mixing_coefficient(c, s);
    advect_fields(c, s);
    fall_out(c, s);
    compute_virtual_temperature(c);
    compute_edge_inflow(c, s);
    smooth_advecting_velocity(c);
    select_edge_values(c);
    exchange_scalars(c, s);
    update_updraft(c, s);
    clip_hydrometeors(c);
    update_spectra(c, /*with_best_numbers=*/false, s);
    compute_process_rates(c, s);
    apply_process_rates(c, s);
    rain_hail_lower_boundary(c);
    clip_hydrometeors(c);
    remove_initial_excess(c, s);
    apply_surface_cooling(c, s);
    update_spectra(c, /*with_best_numbers=*/true, s);
    update_fall_speeds(c);
    find_cloud_edges(c);
    save_previous_state(c);
    update_forecast_diagnostics(c, summary);
}

std::optional<NonFiniteState> run_cloud_model(ModelColumn& c, ForecastSummary& summary,
                                              const EnvironmentLookup& environment, double surface_pressure_hpa,
                                              const Settings& s, const StepObserver& observer) {
    initialize_model_column(c, summary, environment, surface_pressure_hpa, s);
    std::optional<NonFiniteState> non_finite;

    for (int n = 1; n <= s.step_count; ++n) {
        step_cloud_model(c, summary, s, n);
        if (!non_finite) {
            if (!prognostic_state_is_finite(c)) non_finite = NonFiniteState{n, *first_non_finite_level(c)};
        }
        if (observer) observer(c, summary);
    }

    evaluate_thunderstorm_criterion(c, summary);
    return non_finite;
}

}  // namespace convcast

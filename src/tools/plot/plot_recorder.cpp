/*
 * Gathers from a running forecast what its page will show, writing into a PlotInput owned by the
 * caller, which must outlive the recorder. `prepared` has to come first and once: it appends the
 * sounding and sets the stride, time step and step count that `observe` relies on. `observe` then
 * refreshes the summary, keeps the profile of the highest top and samples columns.
 */
#include "tools/plot/plot_input.h"

#include <algorithm>
#include <utility>

namespace convcast {

void PlotRecorder::prepared(const Settings& settings, const ConditionedSounding& sounding) {
    input_.dz_m = settings.dz_m;
    input_.nz = settings.nz;
    input_.dt_s = settings.dt_s;
    input_.step_count = settings.step_count;
    const int columns = std::max(1, max_columns_);
    // Rounds up to stay within the limit: 1000 steps in 300 columns give a stride of 4 and 250
    // samples, where 3 would give 333.
    stride_ = std::max(1, (settings.step_count + columns - 1) / columns);
    // The sounding counts levels from 1, so level 1 lands at index 0 of the vectors.
    for (int k = 1; k <= sounding.level_count; ++k) {
        input_.sounding_pressure_hpa.push_back(sounding.pressure_hpa[k]);
        input_.sounding_temperature_c.push_back(sounding.temperature_c[k]);
        input_.sounding_dew_point_c.push_back(sounding.dew_point_c[k]);
    }
}

void PlotRecorder::observe(const ModelColumn& c, const ForecastSummary& summary) {
    // Levels are copied on the first call alone; later calls would append them again.
    if (input_.level_height_km.empty()) {
        for (int k = 1; k <= c.nz; ++k) {
            input_.level_height_km.push_back(c.level_height_km[k]);
            input_.level_pressure_hpa.push_back(c.env_pressure_hpa[k]);
        }
    }
    input_.freezing_level_km = c.freezing_level_km;
    input_.summary = summary;
    const double time_min = c.step_number * input_.dt_s / 60;

    // The strict comparison keeps the first step that reached a top, and a run without cloud
    // leaves no profile.
    if (c.cloud_top_km > highest_top_km_) {
        highest_top_km_ = c.cloud_top_km;
        CloudProfile profile;
        profile.step = c.step_number;
        profile.time_min = time_min;
        profile.top_km = c.cloud_top_km;
        // The levels below the top: the top itself is the first level above the cloud.
        for (int k = 1; k <= c.nz && c.level_height_km[k] < c.cloud_top_km - 1e-9; ++k) {
            profile.pressure_hpa.push_back(c.env_pressure_hpa[k]);
            profile.temperature_c.push_back(c.temperature[k] - 273.15);
        }
        input_.cloud_profile = std::move(profile);
    }

    if (c.step_number % stride_ != 0 && c.step_number != input_.step_count) return;
    SectionSample sample;
    sample.step = c.step_number;
    sample.time_min = time_min;
    sample.cloud_top_km = c.cloud_top_km;
    sample.cloud_base_km = c.cloud_base_km;
    for (int k = 1; k <= c.nz; ++k) {
        sample.liquid_g_m3.push_back(c.liquid_water_content_g[k]);
        sample.hail_g_m3.push_back(c.hail_content_g[k]);
        sample.updraft_ms.push_back(c.updraft[k]);
    }
    input_.section.push_back(std::move(sample));
}

}  // namespace convcast

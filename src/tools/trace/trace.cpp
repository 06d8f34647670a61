#include "tools/trace/trace.h"

#include "common/decimal.h"


namespace convcast {

namespace {

// Six significant digits: the contents and radii span many decades, and six
// digits show every model height (multiples of dz) and the report's one decimal exactly.
void append_number(std::string& out, double value) {
    out += format_general(value, 6);
}

void append_field(std::string& out, double value) {
    out += ',';
    append_number(out, value);
}

// A hail layer that has not occurred (top 0 or below) is written as two empty fields.
void append_layer(std::string& out, double bottom_km, double top_km) {
    if (top_km > 0) {
        append_field(out, bottom_km);
        append_field(out, top_km);
    } else {
        out += ",,";
    }
}

// Mixing ratio (kg/kg) as a content in g/m³, as the diagnostics compute the contents.
double content_g_m3(double mixing_ratio, double air_density_cgs) {
    return mixing_ratio * air_density_cgs * 1000.0 * 1000.0;
}

}  // namespace

bool trace_keeps(int step, int every, int step_count) { return step % every == 0 || step == step_count; }

double trace_minutes(int step, double dt_s) { return step * dt_s / 60; }

TraceLevel trace_level(const ModelColumn& c, int k) {
    return {c.level_height_km[k],
            c.updraft[k],
            c.temperature[k] - c.env_temperature_k[k],
            content_g_m3(c.cloud_water[k], c.air_density_cgs[k]),
            content_g_m3(c.rain[k], c.air_density_cgs[k]),
            content_g_m3(c.hail[k], c.air_density_cgs[k]),
            c.hail_mean_radius[k] * 10.0};
}

const char* trace_header() {
    return "step,level,time_min,height_km,updraft_m_s,temperature_excess_k,cloud_water_g_m3,rain_g_m3,hail_g_m3,"
           "hail_mean_radius_mm,cloud_top_km,cloud_base_km,max_top_km,max_thickness_km,max_updraft_m_s,"
           "dangerous_hail_bottom_km,dangerous_hail_top_km,especially_dangerous_hail_bottom_km,especially_dangerous_hail_top_km";
}

void TimeHeightTrace::start(const Settings& settings) {
    dt_s_ = settings.dt_s;
    step_count_ = settings.step_count;
    csv_ = trace_header();
    csv_ += '\n';
    // About 150 bytes a row.
    const std::size_t kept_steps = step_count_ > 0 ? static_cast<std::size_t>(step_count_ / every_ + 1) : 0;
    const std::size_t levels = settings.nz > 0 ? static_cast<std::size_t>(settings.nz) : 0;
    csv_.reserve(csv_.size() + kept_steps * levels * 150);
}

void TimeHeightTrace::record(const ModelColumn& c, const ForecastSummary& s) {
    const int step = c.step_number;
    if (!trace_keeps(step, every_, step_count_)) return;
    ++steps_recorded_;

    const double time_min = trace_minutes(step, dt_s_);

    // The step's part of every row, after the level's own fields.
    std::string step_part;
    append_field(step_part, c.cloud_top_km);
    append_field(step_part, c.cloud_base_km);
    append_field(step_part, s.max_top_height_km);
    append_field(step_part, s.max_thickness_km);
    append_field(step_part, s.max_updraft_ms);
    append_layer(step_part, s.dangerous_hail_bottom_km, s.dangerous_hail_top_km);
    append_layer(step_part, s.severe_hail_bottom_km, s.severe_hail_top_km);
    step_part += '\n';

    std::string step_prefix = std::to_string(step);
    for (int k = 1; k <= c.nz; ++k) {
        csv_ += step_prefix;
        csv_ += ',';
        csv_ += std::to_string(k);
        const TraceLevel level = trace_level(c, k);
        append_field(csv_, time_min);
        append_field(csv_, level.height_km);
        append_field(csv_, level.updraft_ms);
        append_field(csv_, level.temperature_excess_k);
        append_field(csv_, level.cloud_water_g_m3);
        append_field(csv_, level.rain_g_m3);
        append_field(csv_, level.hail_g_m3);
        append_field(csv_, level.hail_mean_radius_mm);
        csv_ += step_part;
    }
}

}  // namespace convcast

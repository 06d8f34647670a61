/*
 * Feeds the state of a model run, word by word, into one running 64-bit hash and prints it. Each
 * overload of add ends in the one taking a 64-bit word, so reals enter as bit patterns and
 * integers as 64-bit values. A run calls record after each step, then finish once, all on the same
 * hash. The hash depends on word order, so reordering a list here changes the digest of an
 * unchanged model.
 */
#include "tools/digest/state_digest.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace convcast {

// Copying the bytes keeps what a numeric conversion would lose: 0.0 and -0.0 compare equal but
// give different words, and 0.25 is not cut to 0.
void StateDigest::add(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    add(bits);
}

// The length goes in first, so the same values split differently between neighbouring tables, {1}
// {2, 3} against {1, 2} {3}, give different words.
void StateDigest::add(const LevelTable<double>& table) {
    add(static_cast<std::int64_t>(table.size()));
    for (const double v : table.values()) add(v);
}

void add_column(StateDigest& d, const ModelColumn& c) {
    for (const LevelTable<double>* table : {
             &c.level_height_m, &c.level_height_km, &c.env_temperature_k, &c.env_temperature_c,
             &c.env_pressure_hpa, &c.env_humidity, &c.env_saturation_humidity, &c.env_virtual_temperature,
             &c.air_density, &c.air_density_cgs, &c.env_updraft, &c.env_cloud_water, &c.env_rain, &c.env_hail,
             &c.updraft, &c.updraft_prev, &c.temperature, &c.temperature_prev, &c.vapour, &c.vapour_prev,
             &c.cloud_water, &c.cloud_water_prev, &c.rain, &c.rain_prev, &c.hail, &c.hail_prev,
             &c.saturation_humidity, &c.virtual_temperature, &c.initial_temperature_excess, &c.advecting_velocity,
             &c.edge_inflow, &c.abs_updraft, &c.edge_updraft, &c.edge_temperature, &c.edge_vapour,
             &c.edge_cloud_water, &c.edge_rain, &c.edge_hail, &c.extra_tendency_1, &c.extra_tendency_2,
             &c.vapour_diffusivity, &c.thermal_conductivity, &c.dynamic_viscosity, &c.kinematic_viscosity,
             &c.best_number_factor, &c.rain_density, &c.rain_slope, &c.hail_slope, &c.rain_number, &c.hail_number,
             &c.rain_mean_radius, &c.hail_mean_radius, &c.hail_density, &c.rain_best_number, &c.hail_best_number,
             &c.rain_reynolds_number, &c.hail_reynolds_number, &c.rain_fall_speed, &c.hail_fall_speed,
             &c.cloud_droplet_radius, &c.cloud_droplet_fall_speed, &c.riming_loss, &c.condensation_rate,
             &c.cloud_evaporation_rate, &c.rain_evaporation_rate, &c.hail_evaporation_rate,
             &c.hail_sublimation_rate, &c.hail_deposition_rate, &c.rain_freezing_rate, &c.hail_melting_rate,
             &c.riming_rate, &c.autoconversion_rate, &c.accretion_rate, &c.liquid_water_content,
             &c.liquid_water_content_g, &c.hail_content, &c.hail_content_g})
        d.add(*table);
    d.add(static_cast<std::int64_t>(c.nz));
    for (const double v : {c.rain_intercept, c.hail_intercept, c.freezing_level_km, c.lateral_mixing, c.time_min,
                           c.surface_cooling_total, c.surface_cooling, c.cloud_water_top_km, c.hail_top_km,
                           c.cloud_top_km, c.cloud_base_km, c.cloud_thickness_km, c.liquid_content_max_gm3,
                           c.hail_content_max_gm3})
        d.add(v);
    // The cast picks the signed 64-bit overload; a plain int converts equally well to several
    // overloads, so the call would be ambiguous.
    for (const int v : {c.step_number, c.updraft_impulse_count, c.moisture_impulse_count, c.excess_removal_count})
        d.add(static_cast<std::int64_t>(v));
}

void add_summary(StateDigest& d, const ForecastSummary& s) {
    for (const double v : {s.max_top_height_km, s.max_thickness_km, s.max_updraft_ms, s.dangerous_hail_bottom_km,
                           s.dangerous_hail_top_km, s.severe_hail_bottom_km, s.severe_hail_top_km})
        d.add(v);
    d.add(static_cast<std::int64_t>(s.thunderstorm_forecast));
}

// With the model's own elementary functions: the same on every platform.
void RunDigest::record(const ModelColumn& column, const ForecastSummary& summary) {
    add_column(digest_, column);
    add_summary(digest_, summary);
    ++steps_;
}

// The summary goes in again even when the last record already held it, so only digests taken after
// this call compare with each other.
void RunDigest::finish(const ForecastSummary& summary, double freezing_level_km) {
    add_summary(digest_, summary);
    digest_.add(freezing_level_km);
}

std::string digest_text(std::uint64_t digest) {
    char text[32];
    // Leading zeros keep the width fixed. Sixteen digits, the line end and the closing null take
    // 18 of the 32 bytes.
    std::snprintf(text, sizeof text, "%016" PRIx64 "\n", digest);
    return text;
}

}  // namespace convcast

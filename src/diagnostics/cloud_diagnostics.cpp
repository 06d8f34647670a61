/*
 * Finds the cloud's edges in a model column and folds its water, hail and updraft into running
 * maxima that decide the storm forecast. find_cloud_edges has to run first for a given state of
 * the column, because update_forecast_diagnostics takes the thickness from the top and base it
 * leaves. The maxima are kept partly in the column and partly in the summary, and
 * evaluate_thunderstorm_criterion reads nothing else.
 */
#include "diagnostics/diagnostics.h"

namespace convcast {

namespace {

// Top of the lowest layer of a field: one level above its highest level.
double layer_top_km(const ModelColumn& c, const LevelTable<double>& field) {
    for (int k = 1; k <= c.nz - 1; ++k)
        if (field[k] >= cloud_edge_threshold && field[k + 1] < cloud_edge_threshold)
            return c.level_height_m[k + 1] / 1000.0;
    // No fall through the threshold: the field is below it throughout, or still at or above it at
    // level nz.
    return 0;
}

// Hail of one size class: the top one level above the highest level of the
// class, the bottom at its lowest level, once the class has occurred.
void track_hail_layer(const ModelColumn& c, double radius_cm, double& bottom_km, double& top_km) {
    for (int k = 1; k <= c.nz - 1; ++k)
        if (c.hail_mean_radius[k] >= radius_cm && c.level_height_km[k + 1] > top_km) top_km = c.level_height_km[k + 1];
    if (top_km > 0) {
        for (int k = 1; k <= c.nz; ++k) {
            if (c.hail_mean_radius[k] >= radius_cm) {
                // The bottom can only move down from call to call, so it has to start above the
                // hail for the first find to register.
                if (c.level_height_km[k] < bottom_km) bottom_km = c.level_height_km[k];
                break;
            }
        }
    }
}

}  // namespace

void find_cloud_edges(ModelColumn& c) {
    c.cloud_water_top_km = layer_top_km(c, c.cloud_water);
    c.hail_top_km = layer_top_km(c, c.hail);
    if (c.cloud_water_top_km > 0)
        c.cloud_top_km = c.cloud_water_top_km > c.hail_top_km ? c.cloud_water_top_km : c.hail_top_km;
    else
        c.cloud_top_km = 0;
    c.cloud_base_km = 0;
    // Scanning downwards lets the last match win: with lower edges at levels 30 and 12, the base
    // is the height of level 12.
    for (int k = c.nz; k >= 2; --k)
        if (c.cloud_water[k] >= cloud_edge_threshold && c.cloud_water[k - 1] < cloud_edge_threshold)
            c.cloud_base_km = c.level_height_m[k] / 1000.0;
    // Cloud water that already fills level 1 has no lower edge to find, so the base is put 0.2 km
    // under the top: a top of 1.0 gives 0.8.
    if (c.cloud_top_km > 0 && c.cloud_base_km <= 0) c.cloud_base_km = c.cloud_top_km - 0.2;
}

void update_forecast_diagnostics(ModelColumn& c, ForecastSummary& summary) {
    CONVCAST_INDEPENDENT_LEVELS
    for (int k = 1; k <= c.nz; ++k) {
        c.liquid_water_content[k] = ((c.cloud_water[k] + c.rain[k]) * c.air_density_cgs[k]) * 1000.0;
        c.liquid_water_content_g[k] = c.liquid_water_content[k] * 1000.0;
        c.hail_content[k] = (c.hail[k] * c.air_density_cgs[k]) * 1000.0;
        c.hail_content_g[k] = c.hail_content[k] * 1000.0;
    }
    // The largest of 0 and each of the updraft and the two contents over the column.
    double updraft = 0, liquid = 0, hail = 0;
    for (int k = 1; k <= c.nz; ++k) {
        if (c.updraft[k] > updraft) updraft = c.updraft[k];
        if (c.liquid_water_content_g[k] > liquid) liquid = c.liquid_water_content_g[k];
        if (c.hail_content_g[k] > hail) hail = c.hail_content_g[k];
    }
    const double thickness = c.cloud_top_km - c.cloud_base_km;
    // Cloud water that reaches level nz leaves the top at 0 but can still have a base, say 3 km;
    // the difference of -3 is cut to 0.
    c.cloud_thickness_km = thickness < 0 ? 0 : thickness;
    if (c.cloud_thickness_km > summary.max_thickness_km) summary.max_thickness_km = c.cloud_thickness_km;
    if (c.cloud_top_km > summary.max_top_height_km) summary.max_top_height_km = c.cloud_top_km;

    track_hail_layer(c, dangerous_hail_radius_cm, summary.dangerous_hail_bottom_km, summary.dangerous_hail_top_km);
    track_hail_layer(c, severe_hail_radius_cm, summary.severe_hail_bottom_km, summary.severe_hail_top_km);

    if (updraft > summary.max_updraft_ms) summary.max_updraft_ms = updraft;
    if (liquid > c.liquid_content_max_gm3) c.liquid_content_max_gm3 = liquid;
    if (hail > c.hail_content_max_gm3) c.hail_content_max_gm3 = hail;
}

void evaluate_thunderstorm_criterion(const ModelColumn& c, ForecastSummary& summary) {
    // The maxima may come from different steps and heights. With all three conditions met, a
    // highest top of 5.3 km still gives 0, and 5.4 gives 1.
    if (c.hail_content_max_gm3 > 0.1 && c.liquid_content_max_gm3 > 1.0 && summary.max_updraft_ms >= 5.0)
        summary.thunderstorm_forecast = summary.max_top_height_km >= 5.4 ? 1 : 0;
    else
        summary.thunderstorm_forecast = 0;
}

}  // namespace convcast

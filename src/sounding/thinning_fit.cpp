#include "sounding/thinning_fit.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sounding/conditioning.h"

namespace convcast {

namespace {

int kept_levels(const Sounding& sounding, const Settings& settings) {
    Sounding copy = sounding;
    return thin_sounding(copy, settings).level_count;
}

int kept_levels(const Sounding& sounding, Settings settings, double step_hpa) {
    settings.thinning_on = 1;
    settings.thinning_min_dp_hpa = step_hpa;
    return kept_levels(sounding, settings);
}

// The first step of the grid above the sounding's pressure range. Beyond
// the range every pair of levels is closer than the step: the first pass
// drops every level it may and the second recovers none, so the count no
// longer changes.
double last_step(const Sounding& sounding) {
    double lowest = 0, highest = 0;
    for (int i = 1; i <= sounding.level_count; ++i) {
        const double p = sounding.pressure_hpa[i];
        if (i == 1 || p < lowest) lowest = p;
        if (i == 1 || p > highest) highest = p;
    }
    return (std::floor((highest - lowest) / thinning_step_grid_hpa) + 1) * thinning_step_grid_hpa;
}

}  // namespace

int levels_kept_at_any_step(const Sounding& sounding) {
    return kept_levels(sounding, Settings{}, last_step(sounding));
}

ThinningFit fit_thinning_step(const Sounding& sounding, const Settings& settings, int max_levels) {
    ThinningFit fit;
    fit.kept = kept_levels(sounding, settings);
    const double last = last_step(sounding);
    fit.kept_at_any_step = kept_levels(sounding, settings, last);
    if (fit.kept <= max_levels || fit.kept_at_any_step > max_levels) return fit;

    const double grid = thinning_step_grid_hpa;
    const double from = std::max(settings.thinning_min_dp_hpa, 0.0);
    if (settings.thinning_on == 0 && from > 0) {  // thinning on with its own step first
        const int kept = kept_levels(sounding, settings, from);
        if (kept <= max_levels) {
            fit.step_hpa = from;
            fit.kept_with_step = kept;
            return fit;
        }
    }
    for (double k = std::floor(from / grid) + 1;; ++k) {
        const double step = k * grid;
        const int kept = step < last ? kept_levels(sounding, settings, step) : fit.kept_at_any_step;
        if (kept <= max_levels) {
            fit.step_hpa = step;
            fit.kept_with_step = kept;
            return fit;
        }
    }
}

std::vector<int> levels_beside_standard_levels(const Sounding& sounding) {
    const int n = sounding.level_count;
    // Within 0.5 hPa of a standard level, that level is the nearest whole hPa.
    std::map<double, int> nearest;  // standard pressure -> its nearest level
    for (int i = 1; i <= n; ++i) {
        const double p = sounding.pressure_hpa[i];
        if (!is_standard_level(p)) continue;
        const double standard = std::round(p);
        const auto [it, first] = nearest.emplace(standard, i);
        if (!first && std::fabs(p - standard) < std::fabs(sounding.pressure_hpa[it->second] - standard)) it->second = i;
    }
    std::vector<int> beside;
    for (int i = 2; i < n; ++i) {
        const double p = sounding.pressure_hpa[i];
        if (is_standard_level(p) && nearest.at(std::round(p)) != i) beside.push_back(i);
    }
    return beside;
}

}  // namespace convcast

#pragma once
// Fitting a dense sounding to the profile, which takes a limited number of
// levels: the thinning step that makes the model's own thinning keep few
// enough, and the levels beside the standard levels that no step thins.

#include <optional>
#include <vector>

#include "common/records.h"
#include "common/settings.h"

namespace convcast {

// The steps tried, in hPa: the multiples of this.
inline constexpr double thinning_step_grid_hpa = 0.5;

struct ThinningFit {
    int kept = 0;  // levels the thinning of the settings as they are keeps
    // Levels the thinning keeps at any step at least the sounding's pressure
    // range: the first, the last and every one within 0.5 hPa of a standard
    // level. When this is above the limit, no step fits.
    int kept_at_any_step = 0;
    // The step that keeps at most the limit with thinning on: with thinning
    // off, the settings' own step when it does, else the smallest multiple of
    // thinning_step_grid_hpa above the settings' step that does. Empty when
    // the settings fit as they are (kept <= limit) or when no step fits.
    std::optional<double> step_hpa;
    int kept_with_step = 0;  // levels kept with step_hpa
};

// Runs thin_sounding on `sounding` with the settings and, when they keep
// more than `max_levels`, with thinning on and the steps of the grid in
// turn, to find the smallest that keeps at most `max_levels`.
[[nodiscard]] ThinningFit fit_thinning_step(const Sounding& sounding, const Settings& settings, int max_levels);

// The levels thin_sounding keeps with thinning on and a step at least the
// sounding's pressure range (ThinningFit::kept_at_any_step).
[[nodiscard]] int levels_kept_at_any_step(const Sounding& sounding);

// The levels (1-based) that lie within 0.5 hPa of a standard level, where
// thin_sounding keeps every level whatever its step, and are neither the
// level nearest that standard level's pressure (the first of equals) nor the
// first or last level of the sounding; lowest first.
[[nodiscard]] std::vector<int> levels_beside_standard_levels(const Sounding& sounding);

}  // namespace convcast

#pragma once
// What the page of `convcast plot` shows of the sounding beside the run: the
// parcels, the main indices, the wind barbs and the hodograph.

#include <vector>

#include "common/records.h"
#include "common/settings.h"
#include "indices/wind_record.h"
#include "tools/plot/plot_input.h"

namespace convcast {

// The parcels and the main indices of the sounding the model ran on (the
// adjusted one when the settings adjust the lowest levels), as the run read
// and validated it, with the winds' barbs, hodograph and indices when
// `winds` has any. A sounding whose indices cannot be had adds nothing.
void add_sounding_indices(PlotInput& input, const Sounding& sounding, const Settings& settings,
                          const std::vector<WindLevel>& winds);

}  // namespace convcast

#pragma once
// The bulk microphysics of the model column: spectra and fall speeds of rain
// and hail, the eleven process rates in a warm and a cold branch, and their
// application to the state.

#include "common/model_column.h"
#include "common/settings.h"

namespace convcast {

// Exponential spectra of rain and hail at levels 1..nz-1. The end-of-step pass
// (`with_best_numbers`) also clips tiny rain to 0 and computes the Best numbers.
void update_spectra(ModelColumn& column, bool with_best_numbers, const Settings& settings);

// Reynolds numbers and fall speeds of rain and hail at levels 1..nz-1.
void update_fall_speeds(ModelColumn& column);

// The eleven process rates at levels 2..nz (warm branch: also the saturation humidity).
void compute_process_rates(ModelColumn& column, const Settings& settings);

// Tuning factors, droplet radius for the next step, update of temperature,
// vapour and hydrometeors, refresh of the saturation humidity, and the
// one-time cloud-to-rain transfer.
void apply_process_rates(ModelColumn& column, const Settings& settings);

}  // namespace convcast

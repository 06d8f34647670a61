#pragma once
// Conditioning of the validated sounding: thinning, low-level adjustment,
// humidity and heights.

#include "common/records.h"
#include "common/settings.h"

namespace convcast {

// True when p lies strictly within 0.5 hPa of one of the eleven standard levels.
[[nodiscard]] bool is_standard_level(double p_hpa);

// Drops levels that lie closer than `thinning_min_dp_hpa` to a neighbour,
// keeping the first, the last and every standard level; sets `keep` in the
// sounding. With thinning off the sounding is copied whole.
[[nodiscard]] SoundingTables thin_sounding(Sounding& sounding, const Settings& settings);

// Imposes the surface temperature and dew point at level 1 with a correction
// that tapers linearly in pressure to zero at the adjustment top.
[[nodiscard]] SoundingTables adjust_low_levels(const SoundingTables& thinned, const Settings& settings);

// The lowest level (from 1) whose dew point is above its temperature, as an
// adjustment to a warm and dry ground or to a cool and moist one may leave
// it; 0 when there is none.
[[nodiscard]] int first_dew_point_above_temperature(const SoundingTables& adjusted);

// Vapour pressure, specific humidity, gas constant and height of every level;
// the surface pressure. An isothermal layer gets its top warmed by 0.0001 °C.
[[nodiscard]] ConditionedSounding derive_humidity_and_heights(const SoundingTables& adjusted);

}  // namespace convcast

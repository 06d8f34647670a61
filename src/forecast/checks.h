#pragma once
// The checks that protect the model from its inputs: settings that would make
// it address a level outside 1..nz, divide by zero or ask for more storage and
// time than any sensible run needs, and a conditioned sounding whose heights
// do not rise. Each throws RunStop(input_error) with a message that names the
// entry or level, what was found and what was expected.

#include <string>

#include "common/records.h"
#include "common/settings.h"

namespace convcast {

// Far beyond any sensible run (a 1 m grid 100 km deep; a 1 s step for 115
// days), and small enough that the model's tables always fit in memory.
inline constexpr int max_model_levels = 100000;
inline constexpr int max_model_steps = 10000000;

// No air at the ground has more pressure, and no air is hotter: values
// beyond them are in other units (Pa, kelvin).
inline constexpr double max_surface_pressure_hpa = 1100;
inline constexpr double max_air_temperature_c = 60;

void check_model_settings(const Settings& settings, const std::string& file_name = "in_settings.dat");

// The profile builder needs heights that rise strictly from level to level.
// When temperatures of the sounding are above max_air_temperature_c, the
// message adds that they look like kelvin.
void check_heights_rise(const ConditionedSounding& sounding, const std::string& file_name = "input.dat");

}  // namespace convcast

#pragma once
// What the commands that import a sounding (import, init --from) say of it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "formats/import.h"
#include "sounding/thinning_fit.h"

namespace convcast {

// Reports the left-out levels on stderr. A run of consecutive source levels
// left out for the same cause (the wind-only levels at the end of an IGRA2
// sounding, the levels above the top) makes one line naming its first and
// last level.
// The winds left out (a direction outside 0-360, a speed above 150 m/s, a
// value that is not a number) are reported the same way, as "wind left out".
void report_left_out(const std::string& file, const ImportedSounding& sounding, double top_hpa);

// The name of the winds' file in a case folder.
inline constexpr const char* wind_file_name = "wind.dat";

// Writes the sounding's winds (format_wind_dat) as wind.dat in the folder of
// `input_dat`, or, when it has none, removes a wind.dat there, which would
// be another sounding's. Returns what was done, for a message of its own
// ("43 winds written to case/wind.dat"), empty when nothing was. Throws
// std::runtime_error when the file cannot be written or removed.
std::string write_wind_file(const std::filesystem::path& input_dat, const ImportedSounding& sounding);

// A dense ascent and the profile, which takes at most 40 levels of it.
//
// Leaves out the levels beside the standard levels (levels_beside_standard_levels
// of the levels as input.dat holds them) when, with them, the model's
// thinning would keep more than the profile takes whatever its step; in a
// high-resolution ascent every sample within 0.5 hPa of a standard level is
// such a level. Reports them on stderr, a run of them a line, after a note
// saying why. Returns how many were left out (none for every other sounding).
std::size_t leave_out_beside_standard_levels(const std::string& file, ImportedSounding& sounding);

// What `settings` make of the sounding as input.dat holds it: the levels
// their thinning keeps and, when that is more than the profile takes, the
// smallest step (fit_thinning_step) that keeps few enough.
[[nodiscard]] ThinningFit fit_thinning(const ImportedSounding& sounding, const Settings& settings);

// The settings that take the fit's step: thinning on (when it is off) and
// the step. Empty when the fit has no step.
[[nodiscard]] std::vector<SettingAssignment> thinning_assignments(const ThinningFit& fit, const Settings& settings);

// "with a thinning step of 25 hPa (setting 4, thinning_min_dp_hpa) the
// model's thinning keeps 62 of the 2958 levels, and the profile takes at most
// 40", for the notes of the commands.
[[nodiscard]] std::string thinning_fit_text(const ThinningFit& fit, const Settings& settings, std::size_t levels);

// "--set thinning_min_dp_hpa=31.5" (thinning_on=1 first when it is off).
[[nodiscard]] std::string thinning_set_options(const ThinningFit& fit, const Settings& settings);

}  // namespace convcast

#pragma once
// What the commands that import a sounding (import, init --from) say of it.

#include <filesystem>
#include <string>

#include "formats/import.h"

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

}  // namespace convcast

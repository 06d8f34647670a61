#pragma once
// What the commands that import a sounding (import, init --from) share: the
// choice of sounding on their command line, what they say of the sounding,
// and the case.json they make of it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "common/settings.h"
#include "formats/import.h"
#include "io/case_info.h"
#include "sounding/thinning_fit.h"

namespace convcast {

// Adds --index N and --date YYYYMMDDHH, the choice of one sounding of a file
// holding several, filling `options`.
void add_sounding_choice_options(cli::ArgumentParser& parser, ImportOptions& options);

// The usage error of a choice that cannot be made (--index with --date), or
// empty.
[[nodiscard]] std::string sounding_choice_fault(const ImportOptions& options);

// "2010-06-01 12Z", "day 05 00Z", or empty: the sounding's time for people.
[[nodiscard]] std::string time_text(const ImportedSounding& sounding);

// "2010-06-01T12:00Z" for case.json; empty when the year and month are unknown.
[[nodiscard]] std::string iso_time(const ImportedSounding& sounding);

// case.json of the case folder made from `sounding`: its station, time,
// elevation and position where the source gives them, `source` (the file's
// name) and the source's description.
[[nodiscard]] CaseInfo imported_case_info(const ImportedSounding& sounding, const std::string& source);

// The keys a model's forecast sounding adds to case.json, after the others:
//   "model": "GFS", "run_time": "2021-03-11T00:00Z", "forecast_hour": 6,
//   "station_number": "725460",
//   "station_parameters": {"SHOW": 8, ..., "CAPE": 0, ...}   (null: -9999 in the file)
// `text` is a case.json object as case_info_json writes it; returned as it
// is for a sounding that is no forecast.
[[nodiscard]] std::string with_forecast_keys(std::string text, const ImportedSounding& sounding);

// The keys with_forecast_keys writes, which a later import replaces.
inline constexpr std::string_view forecast_case_keys[] = {"model", "run_time", "forecast_hour", "station_number",
                                                          "station_parameters"};

// A forecast sounding's model named by its file name when the file does not
// name it (bufkit_model_from_file_name).
void name_model_from_file(ImportedSounding& sounding, const std::string& file_name);

// A model's forecast sounding carries its own surface values, from the
// model's surface: the settings written for it leave the low-level
// adjustments (settings 5 and 8) off. The assignments that turn off those of
// `settings` that are on; none for a sounding that is no forecast.
[[nodiscard]] std::vector<SettingAssignment> forecast_adjustments_off(const ImportedSounding& sounding,
                                                                      const Settings& settings);

// "Wyoming TEXT:LIST, sounding 3 of 59, 94610 YPPH Perth Airport ...": the
// format, which sounding of how many, and the source's description.
[[nodiscard]] std::string source_summary(const ImportedSounding& sounding);

// For a file holding several soundings of which `options` chose none (the
// first was taken): that the first was taken and how to take another. Empty
// otherwise. `file` is the file as the command line gave it.
[[nodiscard]] std::string sounding_choice_hint(const std::string& file, const ImportedSounding& sounding,
                                               const ImportOptions& options);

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

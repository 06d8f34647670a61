#pragma once
// The folders of a batch beside the plain run: the subfolder of one run of a
// sweep, whether a folder's report is newer than its inputs, and what an
// earlier run left in a folder, read back from its files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/records.h"
#include "io/case_run.h"

namespace convcast {

// The values of output.dat read back: the report's own 1-decimal values (a
// field of asterisks or "NaN" reads as NaN). Nothing when `bytes` is no report.
[[nodiscard]] std::optional<ForecastSummary> read_report(std::string_view bytes);

// Writes `run_folder` (made when missing) for one run of a sweep:
// input.dat and case.json copied from `case_folder`, and in_settings.dat the
// case's own file (or the choice's file) with the choice's values (with its
// varied ones, SettingsChoice::values_for) written in, so that the plain run
// in `run_folder` makes the same run. A file that already holds those bytes
// is left untouched. Throws RunStop naming the file as the plain run does
// when an input is missing or unreadable, RunStop(input_error) without
// writing anything when the low-level adjustment of those settings leaves a
// dew point above the temperature, and RunStop(file_error) when a file
// cannot be written.
void prepare_run_folder(const std::filesystem::path& case_folder, const std::filesystem::path& run_folder,
                        const SettingsChoice& choice);

// True when `report_folder`/output.dat exists and is newer than both inputs.
[[nodiscard]] bool report_is_newer(const std::filesystem::path& report_folder, const RunInputs& inputs);

// What the last run of `folder` gave, read back from its files without a run:
// the report's values from output.dat, the settings (the folder's file with
// the choice applied) and case.json. Outcome completed, or input_error with
// a message when output.dat is no report.
[[nodiscard]] RunResult recall_run(const std::filesystem::path& folder, const SettingsChoice& choice);

}  // namespace convcast

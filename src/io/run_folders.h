#pragma once
// The folders of a batch beside the plain run: the subfolder of one run of a
// sweep, whether a folder's run is already done (output.digest, run_record.h),
// and what an earlier run left in a folder, read back from its files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "io/case_run.h"
#include "io/run_record.h"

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

// What a run of `folder` with `choice` would read: its settings with the
// choice's values applied (--surface's for the sounding's lowest level) and
// input.dat. Throws RunStop as the run does when an input is missing or unreadable.
struct PlannedInputs {
    Settings settings;
    std::string sounding_text;
    Sounding sounding;
};
[[nodiscard]] PlannedInputs read_planned_inputs(const std::filesystem::path& folder, const SettingsChoice& choice);

// The digest of the wind file read for the indices: no_file_digest when
// `wind_file` is empty or names no file; nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> winds_digest(const std::optional<std::filesystem::path>& wind_file);

// What differs between the run recorded in `folder`/output.digest and the run
// that `choice`, `version` and `wind_file` would make there now, output.dat
// included; empty when the run is done.
[[nodiscard]] std::vector<RecordDifference> changes_since_recorded_run(
    const std::filesystem::path& folder, const SettingsChoice& choice, const std::string& version,
    const std::optional<std::filesystem::path>& wind_file);

// Writes `folder`/output.digest; throws RunStop(file_error) when it cannot.
void write_run_record(const std::filesystem::path& folder, const RunRecord& record);

// What the last run of `folder` gave, read back from its files without a run:
// the report's values from output.dat, the settings (the folder's file with
// the choice applied) and case.json. Outcome completed, or input_error with
// a message when output.dat is no report.
[[nodiscard]] RunResult recall_run(const std::filesystem::path& folder, const SettingsChoice& choice);

}  // namespace convcast

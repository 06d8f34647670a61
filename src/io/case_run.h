#pragma once
// The plain run of a case folder: reads in_settings.dat and input.dat there,
// makes the forecast in memory and writes error.log, fort.99 and output.dat
// there. No state is shared with any other run, and the working directory of
// the process is never changed, so that many folders can run at once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "forecast/forecast.h"
#include "io/case_info.h"
#include "io/settings_files.h"

namespace convcast {

struct RunOptions : ForecastOptions {
    // The settings file to read instead of the folder's in_settings.dat, and
    // the values that replace the file's in memory. The file is never rewritten.
    SettingsChoice settings;
};

// What a run of a folder gave, without the bytes it wrote.
struct RunResult {
    RunOutcome outcome = RunOutcome::completed;
    std::string message;             // why the run did not complete cleanly (console text)
    std::vector<std::string> notes;  // remarks on the input that did not stop the run
    std::vector<LogWarning> warnings;  // the warning entries of error.log
    ForecastSummary summary;
    double freezing_level_km = 0;
    // The settings the run used, the choice's values applied; empty when the
    // run ended before they were read.
    std::optional<Settings> settings;
    // The values the choice gave (--surface's top pressure is the case's own).
    std::vector<SettingAssignment> changed_settings;
    // case.json of the folder, when it has one that reads.
    std::optional<CaseInfo> case_info;
    // The sounding as read from input.dat; empty when the run ended before it was read.
    std::optional<Sounding> sounding;
    // content_digest of input.dat as read, and of output.dat as written; empty
    // when the run did not read or write the file.
    std::string sounding_digest;
    std::string report_digest;
};

// Runs the case in `folder`, writing its files exactly as the plain run. With
// a settings choice the run reads its settings file (the folder's, or the
// choice's file) and applies the choice's values in memory before the checks.
// A run that writes no report renames the outputs of an earlier run
// (earlier_output_names of run_record.h) to NAME.old and says so in a note.
[[nodiscard]] RunResult run_case(const std::filesystem::path& folder, const RunOptions& options = {});

// The files the plain run writes, as bytes: error.log always (emptied at the
// start of the run), fort.99 and output.dat when the run made them.
struct CaseRunFiles {
    std::string error_log;
    std::string log_entries;  // error.log without its completion line
    std::optional<std::string> profile;  // fort.99
    std::optional<std::string> report;   // output.dat
};

// What run_case does between reading its inputs and writing its files, in
// memory: `settings_content` is the settings file (named as
// settings_file_name(options.settings) in messages), `sounding_content`
// gives input.dat when the run comes to it (a fault of the settings is told
// first). `result` gets what the run gave, and `files` the bytes to write;
// an input that ends the run throws RunStop, `result` holding what was
// found before (the notes, the settings).
void run_case_contents(std::string_view settings_content, const std::function<std::string()>& sounding_content,
                       const RunOptions& options, RunResult& result, CaseRunFiles& files);

// Reads an input file of a run. Throws RunStop(input_error) naming the file
// (and its folder when it is missing) and `expected`, what it should hold.
[[nodiscard]] std::string read_run_input(const std::filesystem::path& path, const char* expected);

// What the settings file and input.dat hold, as read_run_input names it.
inline constexpr const char* settings_expected = "the 53 run settings";
inline constexpr const char* sounding_expected = "the sounding: pressure, temperature, dew point per level";

// The files a run of `folder` reads: the settings file (the choice's, or the
// folder's in_settings.dat) and input.dat.
struct RunInputs {
    std::filesystem::path settings;
    std::filesystem::path sounding;
};
[[nodiscard]] RunInputs run_inputs(const std::filesystem::path& folder, const SettingsChoice& choice);

// The settings file's name in messages: the choice's file as given, or in_settings.dat.
[[nodiscard]] std::string settings_file_name(const SettingsChoice& choice);

// The pressure of the sounding's lowest level, where --surface's adjustments
// start; 0 for a sounding without levels (refused by the validation, so that
// its value is of no use).
[[nodiscard]] double lowest_level_pressure(const Sounding& sounding);

// Writes a file of a run whole; throws RunStop(file_error) when it cannot.
void write_run_file(const std::filesystem::path& path, const std::string& bytes);

// case.json of `folder`: nothing when there is none; a note in `notes` when it
// cannot be read.
[[nodiscard]] std::optional<CaseInfo> load_case_info(const std::filesystem::path& folder,
                                                     std::vector<std::string>& notes);

}  // namespace convcast

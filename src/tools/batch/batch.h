#pragma once
// Many cases at once: the case list, its shards, sweeps of one setting over
// values, a pool of threads running `run_case` on each folder, and the
// summary of the results as a readable table, CSV and JSON.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indices/indices.h"
#include "io/case_run.h"
#include "io/run_record.h"

namespace convcast::batch {

// Shard `index` of `count`, `index` counted from 1: the shard takes the cases
// at positions index-1, index-1+count, index-1+2*count, ... of the case list.
struct Shard {
    int index = 1;
    int count = 1;
};

// Reads "I/N" with 1 <= I <= N. Returns nothing and sets `error` (an English
// sentence) for anything else.
[[nodiscard]] std::optional<Shard> parse_shard(std::string_view text, std::string& error);

// The positions (0-based) of the cases of `shard` in a list of `case_count` cases.
[[nodiscard]] std::vector<std::size_t> shard_positions(std::size_t case_count, Shard shard);

// Reads a file of case folders: one folder a line; blanks around a name are
// dropped, and so are empty lines and lines whose first non-blank character
// is '#'. CRLF line ends are accepted.
[[nodiscard]] std::vector<std::string> parse_case_list(std::string_view text);

// A folder given more than once: it runs once, under its first spelling.
struct Duplicate {
    std::string folder;      // the spelling that is dropped
    std::string first_given; // the spelling that runs
};

struct UniqueCases {
    std::vector<std::string> folders;  // in the order given, each folder once
    std::vector<Duplicate> duplicates;
};

// Drops folders that name a folder already in the list ("a", "./a/", or a
// link to it), comparing the paths with links and "." and ".." resolved.
[[nodiscard]] UniqueCases drop_duplicates(const std::vector<std::string>& folders);

// A sweep: one setting over several values, one run per value and case.
// Several sweeps make a grid: one run per combination of their values.
struct Sweep {
    const SettingField* field = nullptr;
    std::vector<double> values;  // in the order given, each once
};

// Most runs per case a sweep (or a grid of sweeps) may ask for.
inline constexpr std::size_t max_sweep_values = 10000;

// Reads NAME=A:B:STEP (A, A+STEP, ... up to and with B, STEP of the sign of
// B-A) or NAME=a,b,c, the values of the setting's type. Throws
// std::invalid_argument with an English sentence.
[[nodiscard]] Sweep parse_sweep(std::string_view text);

// A value of a sweep as its folder and columns name it: an integer's digits,
// a real's shortest text ("2500", "0.15").
[[nodiscard]] std::string sweep_value_text(double value);

// The subfolder of one run of a sweep: "cloud_radius_m=2500"; of a grid,
// its values joined by commas in the order of the sweeps:
// "t_surface_c=30,td_surface_c=18".
[[nodiscard]] std::string sweep_folder_name(const std::vector<SettingAssignment>& varied);

// The runs per case of a grid of sweeps: the product of their value counts.
[[nodiscard]] double grid_size(const std::vector<Sweep>& sweeps);

// One run of a batch: the case folder as given, the folder the run reads and
// writes (the case folder, or its subfolder for one combination of a sweep's
// values) and the sweeps' values of this run, one per sweep.
struct PlannedRun {
    std::string folder;
    std::string run_folder;
    std::vector<SettingAssignment> varied;  // empty: no sweep
};

// One run per folder, or with sweeps one per folder and combination of their
// values (a folder's runs together; the last sweep's value changes fastest).
[[nodiscard]] std::vector<PlannedRun> plan_runs(const std::vector<std::string>& folders,
                                                const std::vector<Sweep>& sweeps = {});

// The settings of one planned run: the batch's choice, with the sweep's
// values of the run as its varied ones (SettingsChoice::values_for makes the
// run's final values of it).
[[nodiscard]] SettingsChoice run_settings_choice(const SettingsChoice& batch, const PlannedRun& run);

// What became of a planned run.
enum class RunState {
    ran,          // run; `result` is what it gave
    skipped,      // not run (BatchOptions::skip_done): `result` is read back from its files
    abandoned,    // stopped in the middle (BatchOptions::stop reached 2); its files are not to be read
    not_started,  // the batch was stopped before its turn
};

// One case: the folder as given and what its run gave.
struct CaseResult {
    std::string folder;
    RunResult result;
    std::string run_folder;                   // where the run was made; empty: `folder`
    std::vector<SettingAssignment> varied;  // the sweeps' values of this run
    RunState state = RunState::ran;
    // The parcels and indices of the sounding the model ran on (adjusted
    // when the settings adjust it), for a case with a report.
    std::optional<Indices> indices;
    // With BatchOptions::skip_done, why the run was made again (empty when
    // skipped); also the first of the notes.
    std::vector<RecordDifference> changes;
};

struct BatchOptions {
    unsigned workers = 1;  // threads: at least 1, at most one per run
    // The settings of every run: a file in place of each case's own, values by
    // name, --surface (applied in memory; a sweep's folder gets them written in).
    SettingsChoice settings;
    // Runs that are done are not run again: their folder's output.digest
    // records the same version, settings (as the run would read them now),
    // input.dat and wind.dat, and output.dat is the one recorded. Their row is
    // read back from their files. Every run that completes writes output.digest.
    bool skip_done = false;
    // The program's version, recorded in output.digest and compared by skip_done.
    std::string version;
    // Raised from outside (a signal handler): 1 starts no further run, 2 also
    // abandons the running ones at their next model step.
    const std::atomic<int>* stop = nullptr;
};

// Runs every planned run with `options.workers` threads. A case folder that
// does not exist gives an input error without a run. `on_done` is called once
// per run that ran, was skipped or was abandoned, as it ends, with its position
// in `runs`, from the worker threads but never from two at once. The results
// are in the order of `runs`.
[[nodiscard]] std::vector<CaseResult> run_batch(
    const std::vector<PlannedRun>& runs, const BatchOptions& options,
    const std::function<void(std::size_t position, const CaseResult&)>& on_done = {});

// Runs `run_case` in every folder with `workers` threads (at least 1, at most
// one per folder): run_batch without settings, sweep or skipping.
[[nodiscard]] std::vector<CaseResult> run_cases(
    const std::vector<std::string>& folders, unsigned workers,
    const std::function<void(std::size_t position, const CaseResult&)>& on_done = {});

// The exit status of a batch: 0 when every case completed, else the largest
// exit status among the cases.
[[nodiscard]] int batch_exit_status(const std::vector<CaseResult>& results);

// With BatchOptions::skip_done, how many runs were skipped and how many made
// again, by what changed: "1 case skipped, 2 run again (2 settings changed,
// 1 input.dat changed)". `noun` is "case" or "run".
[[nodiscard]] std::string skip_done_counts(const std::vector<CaseResult>& results, const std::string& noun);

// The results of the runs that ran or were skipped, in order: the rows of a
// summary written when a batch is stopped.
[[nodiscard]] std::vector<CaseResult> finished_results(const std::vector<CaseResult>& results);

// Whether the case produced a report (completed, or unstable with a report
// that is not to be trusted); only then are the forecast values shown.
[[nodiscard]] bool has_report(const RunResult& result);

// A value as the report prints it: rounded to 1 decimal ("12.3"), "NaN" or
// "Inf"/"-Inf" when it is not finite.
[[nodiscard]] std::string value_text(double value);

// The columns of a summary beside the fixed ones.
struct SummaryLayout {
    bool case_info = false;                     // station and time, from case.json
    bool indices = false;                       // the sounding's parcels and indices
    std::vector<const SettingField*> settings;  // the value used, one column per setting
};

// True when a folder of `runs` holds a case.json: the summary then has the
// station and time columns.
[[nodiscard]] bool any_case_info(const std::vector<PlannedRun>& runs);

// The readable table, one row per case in the order of `results`, columns
// aligned; two header lines (name, then unit); the message is the last column.
[[nodiscard]] std::string summary_table(const std::vector<CaseResult>& results, const SummaryLayout& layout = {});

// Comma-separated values with a header line, fields quoted where needed
// (RFC 4180, LF line ends). See batch.cpp for the columns.
[[nodiscard]] std::string summary_csv(const std::vector<CaseResult>& results, const SummaryLayout& layout = {});

// {"cases": [ {...}, ... ]} with the same fields as the CSV.
[[nodiscard]] std::string summary_json(const std::vector<CaseResult>& results, const SummaryLayout& layout = {});

// Field quoting (exposed for the tests); strings in JSON are common/json.h's.
[[nodiscard]] std::string csv_field(std::string_view text);

}  // namespace convcast::batch

#include "tools/batch/batch.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <mutex>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "common/decimal.h"
#include "common/json.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/text.h"
#include "common/text_output.h"
#include "files/files.h"
#include "indices/kinematics.h"
#include "io/run_folders.h"
#include "io/run_record.h"

namespace convcast::batch {

namespace {



// A whole string of decimal digits (no sign, no blanks) as a number.
bool whole_number(std::string_view text, long long& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

// The path used to recognize one folder under several spellings.
std::filesystem::path identity_of(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        path = std::filesystem::absolute(folder, error);
        path = error ? std::filesystem::path(folder).lexically_normal() : path.lexically_normal();
    }
    // "x/" and "x" are one folder, also where x does not exist and so is not resolved.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// Thrown from the step observer to end a run at once when the batch is
// stopped; no std::exception, so that no layer takes it for a fault of its own.
struct Abandoned {};

RunResult not_a_folder(const std::string& folder, const std::filesystem::file_status& status) {
    RunResult result;
    result.outcome = RunOutcome::input_error;
    result.message = folder + (std::filesystem::exists(status) ? ": is not a folder, expected a case folder"
                                                               : ": no such folder, expected a case folder");
    return result;
}

// The wind file that the indices of a run read: the run folder's wind.dat,
// or the case folder's when a sweep's folder has none; nothing without one.
std::optional<std::filesystem::path> wind_file_of(const std::string& run_folder, const std::string& case_folder) {
    for (const std::filesystem::path& folder : {std::filesystem::path(run_folder), std::filesystem::path(case_folder)}) {
        std::error_code error;
        if (std::filesystem::exists(folder / "wind.dat", error)) return folder / "wind.dat";
    }
    return std::nullopt;
}

// The indices of the sounding of a run that made its report, as the run read it.
std::optional<Indices> indices_of_run(const CaseResult& c) {
    if (!has_report(c.result) || !c.result.settings || !c.result.sounding) return std::nullopt;
    try {
        const Sounding& sounding = *c.result.sounding;
        std::vector<WindLevel> winds;
        if (const auto wind_file = wind_file_of(c.run_folder, c.folder))
            winds = read_wind_file(read_file(*wind_file)).levels;
        IndicesReport report = indices_report(sounding, &*c.result.settings, winds);
        if (report.adjusted) return std::move(*report.adjusted);
        return static_cast<Indices>(std::move(report));
    } catch (const std::exception&) {
        return std::nullopt;  // the indices are a context: the row keeps the forecast
    }
}

// output.digest beside the report of a run that completed, so that
// --skip-done knows later what made it; a note when it cannot be written.
void record_run(CaseResult& c, const BatchOptions& options) {
    if (c.state != RunState::ran || c.result.outcome != RunOutcome::completed || !c.result.settings ||
        c.result.report_digest.empty() || c.result.sounding_digest.empty())
        return;
    const std::optional<std::string> winds = winds_digest(wind_file_of(c.run_folder, c.folder));
    try {
        if (!winds) throw std::runtime_error("wind.dat cannot be read");
        RunRecord record;
        record.version = options.version;
        record.settings = *c.result.settings;
        record.report_digest = c.result.report_digest;
        record.sounding_digest = c.result.sounding_digest;
        record.winds_digest = *winds;
        write_run_record(c.run_folder, record);
    } catch (const std::exception& e) {
        c.result.notes.push_back(std::string(run_record_file_name) + " is not written (" + e.what() +
                                 "); --skip-done will run this case again");
    }
}

CaseResult run_one_case(const PlannedRun& run, const BatchOptions& options);

CaseResult run_one(const PlannedRun& run, const BatchOptions& options) {
    CaseResult out = run_one_case(run, options);
    out.indices = indices_of_run(out);
    record_run(out, options);
    return out;
}

// A run that stopped before its report was written: the outputs of an
// earlier run in its folder are renamed (as run_case does).
void retire_outputs(CaseResult& out) {
    const std::vector<std::string> names(std::begin(earlier_output_names), std::end(earlier_output_names));
    if (const auto note = retired_outputs_note(retire_earlier_outputs(out.run_folder, names)))
        out.result.notes.push_back(*note);
}

CaseResult run_one_case(const PlannedRun& run, const BatchOptions& options) {
    CaseResult out;
    out.folder = run.folder;
    out.run_folder = run.run_folder.empty() ? run.folder : run.run_folder;
    out.varied = run.varied;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(run.folder, error);
    if (!std::filesystem::is_directory(status)) {
        out.result = not_a_folder(run.folder, status);
        return out;
    }
    const bool sweep = !run.varied.empty();
    // The choice the run reads its settings with: a sweep's values, those of
    // --set and --surface with the varied one, are written into its folder's
    // settings file first, so that what is compared, recalled and run is
    // what that file holds.
    const SettingsChoice choice = sweep ? SettingsChoice{} : options.settings;
    try {
        if (sweep) {
            try {
                prepare_run_folder(run.folder, out.run_folder, run_settings_choice(options.settings, run));
            } catch (const RunStop& stop) {
                out.result.outcome =
                    stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
                out.result.message = stop.what();
                retire_outputs(out);
                return out;
            }
        }
        if (options.skip_done) {
            out.changes = changes_since_recorded_run(out.run_folder, choice, options.version,
                                                     wind_file_of(out.run_folder, run.folder));
            if (out.changes.empty()) {
                out.state = RunState::skipped;
                out.result = recall_run(out.run_folder, choice);
                return out;
            }
        }
        RunOptions run_options;
        run_options.settings = choice;
        if (options.stop != nullptr) {
            const std::atomic<int>* stop = options.stop;
            run_options.observer = [stop](const ModelColumn&, const ForecastSummary&) {
                if (stop->load() >= 2) throw Abandoned{};
            };
        }
        out.result = run_case(out.run_folder, run_options);
    } catch (const Abandoned&) {
        out.result = RunResult{};
        out.state = RunState::abandoned;
        retire_outputs(out);
    } catch (const std::exception& e) {  // run_case reports its own failures; this is a last guard
        out.result = RunResult{};
        out.result.outcome = RunOutcome::internal_error;
        out.result.message = std::string("internal error: ") + e.what();
        retire_outputs(out);
    }
    if (!out.changes.empty()) {
        std::string text;
        for (const RecordDifference& d : out.changes) text += (text.empty() ? "" : "; ") + d.text;
        out.result.notes.insert(out.result.notes.begin(), "run again (--skip-done): " + text);
    }
    return out;
}

// A layer is reported when its top is above 0, as in output.dat.
bool layer_present(double top_km) { return top_km > 0; }

// The values of one row as text; empty where the case has no report.
struct RowValues {
    bool report = false;
    std::string top, thickness, updraft;
    bool dangerous = false, severe = false;
    std::string dangerous_bottom, dangerous_top, severe_bottom, severe_top;
    bool thunderstorm = false;
};

RowValues row_values(const RunResult& result) {
    RowValues row;
    row.report = has_report(result);
    if (!row.report) return row;
    const ForecastSummary& s = result.summary;
    row.top = value_text(s.max_top_height_km);
    row.thickness = value_text(s.max_thickness_km);
    row.updraft = value_text(s.max_updraft_ms);
    row.dangerous = layer_present(s.dangerous_hail_top_km);
    if (row.dangerous) {
        row.dangerous_bottom = value_text(s.dangerous_hail_bottom_km);
        row.dangerous_top = value_text(s.dangerous_hail_top_km);
    }
    row.severe = layer_present(s.severe_hail_top_km);
    if (row.severe) {
        row.severe_bottom = value_text(s.severe_hail_bottom_km);
        row.severe_top = value_text(s.severe_hail_top_km);
    }
    row.thunderstorm = s.thunderstorm_forecast == 1;
    return row;
}

std::string joined_notes(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& note : notes) {
        if (!text.empty()) text += "; ";
        text += note;
    }
    return text;
}

// Text for one cell of the table: line ends and tabs become blanks.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

}  // namespace

std::optional<Shard> parse_shard(std::string_view text, std::string& error) {
    const std::string quoted = "--shard '" + std::string(text) + "': ";
    const std::size_t slash = text.find('/');
    long long index = 0;
    long long count = 0;
    if (slash == std::string_view::npos || !whole_number(text.substr(0, slash), index) ||
        !whole_number(text.substr(slash + 1), count)) {
        error = quoted + "expected I/N, two whole numbers with 1 <= I <= N (e.g. 1/4)";
        return std::nullopt;
    }
    if (count < 1 || count > std::numeric_limits<int>::max()) {
        error = quoted + "the number of shards N must be from 1 to " +
                std::to_string(std::numeric_limits<int>::max());
        return std::nullopt;
    }
    if (index < 1 || index > count) {
        const std::string n = std::to_string(count);
        error = quoted + "the shard number I must be from 1 to " + n + " (shards are counted from 1: 1/" + n +
                " to " + n + "/" + n + ")";
        return std::nullopt;
    }
    return Shard{static_cast<int>(index), static_cast<int>(count)};
}

std::vector<std::size_t> shard_positions(std::size_t case_count, Shard shard) {
    std::vector<std::size_t> positions;
    for (std::size_t p = static_cast<std::size_t>(shard.index - 1); p < case_count;
         p += static_cast<std::size_t>(shard.count))
        positions.push_back(p);
    return positions;
}

std::vector<std::string> parse_case_list(std::string_view text) {
    std::vector<std::string> folders;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        folders.emplace_back(line);
    }
    return folders;
}

UniqueCases drop_duplicates(const std::vector<std::string>& folders) {
    UniqueCases unique;
    std::map<std::filesystem::path, std::size_t> seen;  // identity -> position in unique.folders
    for (const std::string& folder : folders) {
        const auto [it, inserted] = seen.try_emplace(identity_of(folder), unique.folders.size());
        if (!inserted) {
            unique.duplicates.push_back({folder, unique.folders[it->second]});
            continue;
        }
        unique.folders.push_back(folder);
    }
    return unique;
}

Sweep parse_sweep(std::string_view text) {
    const std::size_t equals = text.find('=');
    const std::string given = "'" + std::string(text) + "'";
    if (equals == std::string_view::npos || equals == 0)
        throw std::invalid_argument(given + ": expected NAME=A:B:STEP or NAME=a,b,c, e.g. cloud_radius_m=2000:4000:500");
    // The name as --set checks it, with a value that is surely of its type.
    const SettingField* field = parse_setting_assignment(std::string(text.substr(0, equals)) + "=0").field;
    const std::string_view values = text.substr(equals + 1);
    const auto value_of = [&](std::string_view item) {
        const std::optional<double> value = parse_setting_value(*field, item);
        if (!value)
            throw std::invalid_argument(given + ": '" + std::string(item) + "' is no value of " +
                                        std::string(field->name) + ", expected " +
                                        std::string(setting_type_text(*field)));
        return *value;
    };
    Sweep sweep;
    sweep.field = field;
    if (values.find(':') != std::string_view::npos) {
        const std::size_t first = values.find(':');
        const std::size_t second = values.find(':', first + 1);
        if (second == std::string_view::npos || values.find(':', second + 1) != std::string_view::npos)
            throw std::invalid_argument(given + ": expected A:B:STEP, three values (e.g. 2000:4000:500)");
        const double a = value_of(values.substr(0, first));
        const double b = value_of(values.substr(first + 1, second - first - 1));
        const double step = value_of(values.substr(second + 1));
        if (step == 0 || (b - a) * step < 0)
            throw std::invalid_argument(given + ": the STEP must lead from A to B (" +
                                        std::string(step == 0 ? "it is 0" : "its sign is the other way") + ")");
        const double count = std::floor((b - a) / step + 1e-9) + 1;
        if (count > static_cast<double>(max_sweep_values))
            throw std::invalid_argument(given + ": " + number_text(count, 12) + " values; at most " +
                                        std::to_string(max_sweep_values) + " are run");
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            double value = a + static_cast<double>(i) * step;
            // 0.1 + 2 x 0.05 is 0.2 and not 0.20000000000000001: twelve digits are kept.
            (void)parse_real(number_text(value, 12), value);
            sweep.values.push_back(value);
        }
    } else {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = values.find(',', start);
            const double value = value_of(values.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (std::find(sweep.values.begin(), sweep.values.end(), value) != sweep.values.end())
                throw std::invalid_argument(given + ": the value " + sweep_value_text(value) + " is given twice");
            sweep.values.push_back(value);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (sweep.values.size() > max_sweep_values)
            throw std::invalid_argument(given + ": at most " + std::to_string(max_sweep_values) + " values are run");
    }
    return sweep;
}

std::string sweep_value_text(double value) {
    return format_shortest(value);
}

std::string sweep_folder_name(const std::vector<SettingAssignment>& varied) {
    std::string name;
    for (const SettingAssignment& v : varied) {
        if (!name.empty()) name += ',';
        name += v.field->name;
        name += '=';
        name += sweep_value_text(v.value);
    }
    return name;
}

double grid_size(const std::vector<Sweep>& sweeps) {
    double size = 1;
    for (const Sweep& sweep : sweeps) size *= static_cast<double>(sweep.values.size());
    return size;
}

std::vector<PlannedRun> plan_runs(const std::vector<std::string>& folders, const std::vector<Sweep>& sweeps) {
    std::vector<PlannedRun> runs;
    for (const std::string& folder : folders) {
        if (sweeps.empty()) {
            runs.push_back({folder, folder, {}});
            continue;
        }
        // Counts through the combinations, the last sweep fastest.
        std::vector<std::size_t> at(sweeps.size(), 0);
        const auto size = static_cast<std::size_t>(grid_size(sweeps));
        for (std::size_t n = 0; n < size; ++n) {
            std::vector<SettingAssignment> varied;
            for (std::size_t k = 0; k < sweeps.size(); ++k) {
                const double value = sweeps[k].values[at[k]];
                varied.push_back({sweeps[k].field, value, sweep_value_text(value)});
            }
            runs.push_back({folder, (std::filesystem::path(folder) / sweep_folder_name(varied)).string(), varied});
            for (std::size_t k = sweeps.size(); k-- > 0;) {
                if (++at[k] < sweeps[k].values.size()) break;
                at[k] = 0;
            }
        }
    }
    return runs;
}

SettingsChoice run_settings_choice(const SettingsChoice& batch, const PlannedRun& run) {
    SettingsChoice choice = batch;
    choice.varied = run.varied;
    return choice;
}

std::vector<CaseResult> run_batch(const std::vector<PlannedRun>& runs, const BatchOptions& options,
                                  const std::function<void(std::size_t, const CaseResult&)>& on_done) {
    std::vector<CaseResult> results(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        results[i].folder = runs[i].folder;
        results[i].run_folder = runs[i].run_folder;
        results[i].varied = runs[i].varied;
        results[i].state = RunState::not_started;
    }
    std::atomic<std::size_t> next{0};
    std::mutex done_mutex;
    const auto stopped = [&] { return options.stop != nullptr && options.stop->load() >= 1; };
    const auto work = [&] {
        for (std::size_t i = next++; i < runs.size() && !stopped(); i = next++) {
            results[i] = run_one(runs[i], options);
            if (on_done) {
                const std::lock_guard<std::mutex> lock(done_mutex);
                on_done(i, results[i]);
            }
        }
    };
    const std::size_t thread_count =
        std::min<std::size_t>(std::max(options.workers, 1u), std::max<std::size_t>(runs.size(), 1));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < thread_count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the ones running take the rest
        }
    }
    work();  // this thread is a worker too
    for (std::thread& thread : threads) thread.join();
    return results;
}

std::vector<CaseResult> run_cases(const std::vector<std::string>& folders, unsigned workers,
                                  const std::function<void(std::size_t, const CaseResult&)>& on_done) {
    BatchOptions options;
    options.workers = workers;
    return run_batch(plan_runs(folders), options, on_done);
}

std::vector<CaseResult> finished_results(const std::vector<CaseResult>& results) {
    std::vector<CaseResult> finished;
    for (const CaseResult& c : results)
        if (c.state == RunState::ran || c.state == RunState::skipped) finished.push_back(c);
    return finished;
}

std::string skip_done_counts(const std::vector<CaseResult>& results, const std::string& noun) {
    std::size_t skipped = 0, again = 0;
    std::map<RecordChange, std::size_t> by_change;
    for (const CaseResult& c : results) {
        if (c.state == RunState::skipped) ++skipped;
        if (c.changes.empty()) continue;
        ++again;
        std::vector<RecordChange> kinds;
        for (const RecordDifference& d : c.changes)
            if (std::find(kinds.begin(), kinds.end(), d.change) == kinds.end()) kinds.push_back(d.change);
        for (const RecordChange kind : kinds) ++by_change[kind];
    }
    std::string text = std::to_string(skipped) + " " + noun + (skipped == 1 ? "" : "s") +
                       " skipped (done with the same inputs), " + std::to_string(again) + " run again";
    if (!by_change.empty()) {
        text += " (";
        bool first = true;
        for (const auto& [change, count] : by_change) {
            text += (first ? "" : ", ") + std::to_string(count) + " " + record_change_name(change);
            first = false;
        }
        text += ")";
    }
    return text;
}

bool any_case_info(const std::vector<PlannedRun>& runs) {
    std::error_code error;
    for (const PlannedRun& run : runs)
        if (std::filesystem::is_regular_file(std::filesystem::path(run.folder) / case_info_file_name, error))
            return true;
    return false;
}

int batch_exit_status(const std::vector<CaseResult>& results) {
    int status = 0;
    for (const CaseResult& c : results) status = std::max(status, exit_status(c.result.outcome));
    return status;
}

bool has_report(const RunResult& result) {
    return result.outcome == RunOutcome::completed || result.outcome == RunOutcome::unstable;
}

std::string value_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    return fixed_text(value, 1);
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos && trim(text) == text) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

namespace {

// How a column's text is written in JSON.
enum class ColumnKind {
    text,     // a string
    optional_text,  // a string; null when empty
    number,   // a number; null when empty or not finite
    yes_no,   // "yes"/"no" as true/false; null when empty
    integer,  // a whole number, always present
    notes,    // the notes: an array of strings (joined by "; " in CSV)
};

// One column of the summary. A column with no key is shown in the table
// only, one with no heading in CSV and JSON only.
struct Column {
    std::string key;         // CSV header and JSON key
    std::string heading;     // the table's first header line
    std::string subheading;  // the table's second header line: the unit
    ColumnKind kind = ColumnKind::text;
    bool right_aligned = false;
    std::function<std::string(const CaseResult&, const RowValues&)> value;
};

// Heights are above the lowest level of the sounding, not above sea level.
constexpr const char* height_unit = "km above lowest level";

std::string outcome_text(const CaseResult& c) {
    return c.state == RunState::skipped ? std::string("skipped") : std::string(outcome_name(c.result.outcome));
}

std::string message_text(const CaseResult& c) {
    if (c.state == RunState::skipped && c.result.message.empty())
        return std::string("done with the same settings, sounding and program version (") + run_record_file_name +
               "): not run again (--skip-done)";
    return c.result.message;
}

// The value a run used for `field`: from its settings, else the sweep's value.
std::string setting_text(const CaseResult& c, const SettingField& field) {
    if (c.result.settings) return setting_value_text(field, setting_value(*c.result.settings, field));
    for (const SettingAssignment& v : c.varied)
        if (v.field == &field) return setting_value_text(field, v.value);
    return {};
}

// Every column in order: the case, what was run (station and time, the
// settings that the batch changes), the report's values, and how the run
// ended. More columns (indices of the sounding, say) go where they belong in
// this list; the three formats follow it.
// True when a case of the results has winds: the summary then has the wind columns.
bool any_winds(const std::vector<CaseResult>& results) {
    return std::any_of(results.begin(), results.end(),
                       [](const CaseResult& c) { return c.indices && c.indices->winds; });
}

std::vector<Column> summary_columns(const SummaryLayout& layout, bool winds) {
    using K = ColumnKind;
    std::vector<Column> columns;
    columns.push_back({"case", "case", "", K::text, false,
                       [](const CaseResult& c, const RowValues&) { return c.folder; }});
    if (layout.case_info) {
        columns.push_back({"station", "station", "", K::optional_text, false, [](const CaseResult& c, const RowValues&) {
                               return c.result.case_info ? c.result.case_info->station : std::string();
                           }});
        columns.push_back({"time", "time", "", K::optional_text, false, [](const CaseResult& c, const RowValues&) {
                               return c.result.case_info ? c.result.case_info->time : std::string();
                           }});
    }
    for (const SettingField* field : layout.settings)
        columns.push_back({std::string(field->name), std::string(field->name), std::string(field->unit), K::number,
                           true, [field](const CaseResult& c, const RowValues&) { return setting_text(c, *field); }});

    const auto value_column = [&](std::string key, std::string heading, std::string unit,
                                  std::string RowValues::*member) {
        columns.push_back({std::move(key), std::move(heading), std::move(unit), K::number, true,
                           [member](const CaseResult&, const RowValues& v) { return v.*member; }});
    };
    value_column("cloud_top_km", "cloud top", height_unit, &RowValues::top);
    value_column("thickness_km", "thickness", "km", &RowValues::thickness);
    value_column("updraft_ms", "updraft", "m/s", &RowValues::updraft);
    value_column("dangerous_hail_bottom_km", "", "", &RowValues::dangerous_bottom);
    value_column("dangerous_hail_top_km", "", "", &RowValues::dangerous_top);
    value_column("especially_dangerous_hail_bottom_km", "", "", &RowValues::severe_bottom);
    value_column("especially_dangerous_hail_top_km", "", "", &RowValues::severe_top);
    // The table shows each layer in one column: "5.6-14.0", "-" when absent.
    const auto layer_column = [&](std::string heading, bool RowValues::*present, std::string RowValues::*bottom,
                                  std::string RowValues::*top) {
        columns.push_back({"", std::move(heading), height_unit, K::text, true,
                           [=](const CaseResult&, const RowValues& v) {
                               return !v.report ? std::string() : v.*present ? v.*bottom + "-" + v.*top : "-";
                           }});
    };
    layer_column("dangerous hail", &RowValues::dangerous, &RowValues::dangerous_bottom, &RowValues::dangerous_top);
    layer_column("esp. dangerous hail", &RowValues::severe, &RowValues::severe_bottom, &RowValues::severe_top);
    // The sounding's own parcels and indices beside the model's answer.
    const auto index_column = [&](std::string key, std::string heading, std::string unit, int decimals,
                                  std::optional<double> (*get)(const Indices&)) {
        columns.push_back({std::move(key), std::move(heading), std::move(unit), K::number, true,
                           [get, decimals](const CaseResult& c, const RowValues&) {
                               if (!c.indices) return std::string();
                               const std::optional<double> value = get(*c.indices);
                               return value ? fixed_text(*value, decimals) : std::string();
                           }});
    };
    if (layout.indices) {
    index_column("ml_cape_jkg", "ML CAPE", "J/kg", 0, [](const Indices& i) { return i.mixed_layer.cape_jkg; });
    index_column("ml_cin_jkg", "ML CIN", "J/kg", 0, [](const Indices& i) { return i.mixed_layer.cin_jkg; });
    index_column("mu_cape_jkg", "MU CAPE", "J/kg", 0, [](const Indices& i) { return i.most_unstable.cape_jkg; });
    index_column("mu_cin_jkg", "MU CIN", "J/kg", 0, [](const Indices& i) { return i.most_unstable.cin_jkg; });
    index_column("ml_lcl_height_m", "ML LCL", "m above lowest", 0,
                 [](const Indices& i) { return i.mixed_layer.lcl_height_m; });
    index_column("ml_lfc_height_m", "ML LFC", "m above lowest", 0,
                 [](const Indices& i) { return i.mixed_layer.lfc_height_m; });
    index_column("ml_el_height_m", "ML EL", "m above lowest", 0,
                 [](const Indices& i) { return i.mixed_layer.el_height_m; });
    index_column("lifted_index", "LI", "K", 1, [](const Indices& i) { return i.lifted_index; });
    index_column("k_index", "K", "", 1, [](const Indices& i) { return i.k_index; });
    index_column("totals_totals", "TT", "", 1, [](const Indices& i) { return i.totals_totals; });
    index_column("precipitable_water_mm", "PW", "mm", 1, [](const Indices& i) { return i.precipitable_water_mm; });
    if (winds) {
        index_column("bulk_shear_0_6_ms", "shear 0-6", "m/s", 1, [](const Indices& i) {
            return i.winds ? i.winds->bulk_shear_0_6_ms : std::nullopt;
        });
        index_column("srh_0_3_m2s2", "SRH 0-3", "m2/s2", 0,
                     [](const Indices& i) { return i.winds ? i.winds->srh_0_3_m2s2 : std::nullopt; });
        index_column("ship", "SHIP", "", 1, [](const Indices& i) { return i.winds ? i.winds->ship : std::nullopt; });
        index_column("srh_0_1_m2s2", "SRH 0-1", "m2/s2", 0,
                     [](const Indices& i) { return i.winds ? i.winds->srh_0_1_m2s2 : std::nullopt; });
        index_column("scp", "SCP", "", 1, [](const Indices& i) { return i.winds ? i.winds->scp : std::nullopt; });
        index_column("stp", "STP", "", 1, [](const Indices& i) { return i.winds ? i.winds->stp : std::nullopt; });
    }
    }
    columns.push_back({"thunderstorm", "thunderstorm", "", K::yes_no, false, [](const CaseResult&, const RowValues& v) {
                           return v.report ? std::string(v.thunderstorm ? "yes" : "no") : std::string();
                       }});
    columns.push_back({"exit_status", "exit", "", K::integer, true, [](const CaseResult& c, const RowValues&) {
                           return std::to_string(exit_status(c.result.outcome));
                       }});
    columns.push_back({"outcome", "", "", K::text, false,
                       [](const CaseResult& c, const RowValues&) { return outcome_text(c); }});
    columns.push_back({"message", "message", "", K::text, false,
                       [](const CaseResult& c, const RowValues&) { return message_text(c); }});
    columns.push_back({"notes", "", "", K::notes, false,
                       [](const CaseResult& c, const RowValues&) { return joined_notes(c.result.notes); }});
    return columns;
}

}  // namespace

std::string summary_table(const std::vector<CaseResult>& results, const SummaryLayout& layout) {
    std::vector<Column> columns;
    for (Column& column : summary_columns(layout, any_winds(results)))
        if (!column.heading.empty()) columns.push_back(std::move(column));
    const std::size_t count = columns.size();

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> heading, subheading;
    for (const Column& column : columns) {
        heading.push_back(column.heading);
        subheading.push_back(column.subheading);
    }
    for (const CaseResult& c : results) {
        const RowValues v = row_values(c.result);
        std::vector<std::string> row;
        for (const Column& column : columns) row.push_back(one_line(column.value(c, v)));
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> width(count);
    for (std::size_t k = 0; k < count; ++k) {
        width[k] = std::max(utf8_code_points(heading[k]), utf8_code_points(subheading[k]));
        for (const auto& row : rows) width[k] = std::max(width[k], utf8_code_points(row[k]));
    }
    std::string text;
    // The last column (the message) is not padded; headings are aligned as their values.
    const auto add_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) line += "  ";
            const std::string padding(width[k] - utf8_code_points(row[k]), ' ');
            if (k + 1 == count) line += row[k];
            else line += columns[k].right_aligned ? padding + row[k] : row[k] + padding;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    };
    add_row(heading);
    add_row(subheading);
    for (const auto& row : rows) add_row(row);
    return text;
}

// CSV columns, in order (summary_columns):
//   case                 the folder as given
//   station, time        from the case's case.json, when a case of the batch has one
//   one per setting the batch changes (--set, --surface, --vary): the value used
//   cloud_top_km, thickness_km, updraft_ms
//                        the report's values, 1 decimal (NaN when not a number);
//                        heights are km above the lowest level of the sounding
//   dangerous_hail_bottom_km, dangerous_hail_top_km,
//   especially_dangerous_hail_bottom_km, especially_dangerous_hail_top_km
//                        the hail layers (km above the lowest level), empty when
//                        the report has no such layer
//   ml_cape_jkg, ml_cin_jkg, mu_cape_jkg, mu_cin_jkg, ml_lcl_height_m,
//   ml_lfc_height_m, ml_el_height_m, lifted_index, k_index, totals_totals,
//   precipitable_water_mm
//                        the sounding's mixed-layer and most unstable parcels and
//                        indices (of the adjusted sounding when the settings
//                        adjust it; heights m above the lowest level), empty
//                        where a value cannot be had
//   bulk_shear_0_6_ms, srh_0_3_m2s2, ship, srh_0_1_m2s2, scp, stp
//                        when a case of the batch has winds (wind.dat): the
//                        0-6 km bulk shear, the 0-3 km storm-relative helicity
//                        of the right mover, the significant hail parameter,
//                        the 0-1 km helicity, the effective-layer supercell
//                        composite and the fixed-layer significant tornado
//                        parameter (docs/winds.md), empty for a case without
//   thunderstorm         yes or no
//   exit_status          0 completed, 2 input error, 3 unstable, 4 file error
//   outcome              the same in words; "skipped" for a run not made again (--skip-done)
//   message              why the case did not complete cleanly, else empty
//   notes                remarks on the input that did not stop the run, joined by "; "
// The value columns are empty for a case without a report.
std::string summary_csv(const std::vector<CaseResult>& results, const SummaryLayout& layout) {
    std::vector<Column> columns;
    for (Column& column : summary_columns(layout, any_winds(results)))
        if (!column.key.empty()) columns.push_back(std::move(column));
    std::string text;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k > 0) text += ',';
        text += csv_field(columns[k].key);
    }
    text += '\n';
    for (const CaseResult& c : results) {
        const RowValues v = row_values(c.result);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (k > 0) text += ',';
            text += csv_field(columns[k].value(c, v));
        }
        text += '\n';
    }
    return text;
}

// The same fields as the CSV, as JSON: numbers (null when absent or not
// finite), "thunderstorm" true/false (null without a report), "notes" an array.
std::string summary_json(const std::vector<CaseResult>& results, const SummaryLayout& layout) {
    std::vector<Column> columns;
    for (Column& column : summary_columns(layout, any_winds(results)))
        if (!column.key.empty()) columns.push_back(std::move(column));
    const auto json_value = [](const Column& column, const CaseResult& c, const RowValues& v) {
        const std::string value = column.value(c, v);
        switch (column.kind) {
        case ColumnKind::text: return json_string(value);
        case ColumnKind::optional_text: return value.empty() ? std::string("null") : json_string(value);
        case ColumnKind::integer: return value;
        case ColumnKind::number:
            return value.empty() || value == "NaN" || value == "Inf" || value == "-Inf" ? std::string("null") : value;
        case ColumnKind::yes_no: return value.empty() ? std::string("null") : value == "yes" ? "true" : "false";
        case ColumnKind::notes: {
            std::string notes = "[";
            for (std::size_t n = 0; n < c.result.notes.size(); ++n)
                notes += (n > 0 ? ", " : "") + json_string(c.result.notes[n]);
            return notes + "]";
        }
        }
        return json_string(value);
    };
    std::string text = "{\n  \"cases\": [";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& c = results[i];
        const RowValues v = row_values(c.result);
        text += i > 0 ? ",\n    {" : "\n    {";
        for (std::size_t k = 0; k < columns.size(); ++k)
            text += (k > 0 ? ", " : "") + json_string(columns[k].key) + ": " + json_value(columns[k], c, v);
        text += "}";
    }
    text += results.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

}  // namespace convcast::batch

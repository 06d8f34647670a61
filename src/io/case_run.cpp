/*
 * Runs the forecast of one case folder and turns whatever happens into a RunResult. run_case deals
 * with the folder: it empties the log, reads the inputs, writes the outputs and retires those of
 * an earlier run. run_case_contents works between the two on texts alone and leaves the bytes to
 * be written in a CaseRunFiles. Failures travel as RunStop, whose reason decides the outcome;
 * other exceptions that reach the handlers of run_case end as internal errors.
 */
#include "io/case_run.h"

#include "io/case_info.h"
#include "io/run_record.h"

#include <exception>
#include <fstream>
#include <iterator>

#include "common/number_reader.h"
#include "common/run_stop.h"
#include "environment/environment_profile.h"
#include "files/files.h"
#include "forecast/checks.h"
#include "forecast/settings_text.h"
#include "sounding/sounding_file.h"

namespace convcast {

// Reads a whole input file; a failure becomes a RunStop with input_error, so that run_case does
// not take it for an internal error. `expected` says in the message what the file should hold.
std::string read_run_input(const std::filesystem::path& path, const char* expected) {
    std::error_code error;
    // The overloads with an error code do not throw; a path whose state cannot be found out counts
    // as missing.
    if (!std::filesystem::exists(path, error))
        throw RunStop(StopReason::input_error, path.filename().string() + ": no such file in " +
                                                   path.parent_path().string() + " (expected " + expected + ")");
    if (std::filesystem::is_directory(path, error))
        throw RunStop(StopReason::input_error, path.string() + ": is a folder, expected a file holding " + expected);
    try {
        return read_file(path);
    } catch (const std::exception& e) {
        throw RunStop(StopReason::input_error, e.what());
    }
}

RunInputs run_inputs(const std::filesystem::path& folder, const SettingsChoice& choice) {
    // A settings file chosen by the caller is taken as given and not looked up in the case folder;
    // the sounding always comes from the folder.
    return {choice.file ? std::filesystem::path(*choice.file) : folder / "in_settings.dat", folder / "input.dat"};
}

std::string settings_file_name(const SettingsChoice& choice) {
    return choice.file ? *choice.file : std::string("in_settings.dat");
}

double lowest_level_pressure(const Sounding& sounding) {
    // Levels count from 1, so the first one is at index 1; without levels the result is 0.
    return sounding.level_count > 0 ? sounding.pressure_hpa[1] : 0;
}

void write_run_file(const std::filesystem::path& path, const std::string& bytes) {
    try {
        write_file_atomically(path, bytes);
    } catch (const std::exception& e) {
        throw RunStop(StopReason::file_error, e.what());
    }
}

namespace {

// error.log is emptied first thing in the run, so that a run stopped by its
// input leaves no entries of an earlier run, and written whole at the end.
class ErrorLogFile {
public:
    explicit ErrorLogFile(const std::filesystem::path& path) : path_(path), file_(path, std::ios::binary | std::ios::trunc) {
        if (!file_) throw RunStop(StopReason::file_error, path.string() + ": cannot be created");
    }
    void write(const std::string& bytes) {
        file_ << bytes;
        // The stream buffers, so a full disk may show only on the flush; the test has to come
        // after it.
        file_.flush();
        if (!file_) throw RunStop(StopReason::file_error, path_.string() + ": cannot be written");
    }

private:
    std::filesystem::path path_;
    std::ofstream file_;
};

// Notes are appended because those on the settings and the sounding are already in the result; the
// other fields are overwritten.
void take_forecast(const Forecast& f, RunResult& result) {
    result.outcome = f.outcome;
    result.message = f.message;
    result.notes.insert(result.notes.end(), f.notes.begin(), f.notes.end());
    result.warnings = f.warnings;
    result.summary = f.summary;
    result.freezing_level_km = f.freezing_level_km;
}

}  // namespace

// Does not stop the run for a case.json it cannot read: the error becomes a note and the result is
// empty. A missing file gives no note.
std::optional<CaseInfo> load_case_info(const std::filesystem::path& folder, std::vector<std::string>& notes) {
    const std::filesystem::path path = folder / case_info_file_name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    try {
        return read_case_info(read_file(path));
    } catch (const std::exception& e) {
        notes.push_back(std::string(case_info_file_name) + ": " + e.what() + "; station and time are not shown");
        return std::nullopt;
    }
}

// The sounding comes as a function so that it is read only after the settings have been; an error
// in the settings is then reported first. `result` is filled step by step, so what was found
// before an exception stays in it.
void run_case_contents(std::string_view settings_content, const std::function<std::string()>& sounding_content,
                       const RunOptions& options, RunResult& result, CaseRunFiles& files) {
    const SettingsChoice& choice = options.settings;
    const std::string settings_name = settings_file_name(choice);
    Settings settings = read_settings(settings_content, settings_name, result.notes);
    // Runs once in each run, before or after the sounding is read. The check comes last because it
    // must see the settings with the choices applied, and they are stored before it so that the
    // result has them even if it throws.
    const auto apply_choice = [&](double lowest_pressure_hpa) {
        result.changed_settings = choice.values_for(lowest_pressure_hpa);
        apply_assignments(settings, result.changed_settings);
        for (std::string& note : idle_adjustment_notes(settings, result.changed_settings))
            result.notes.push_back(std::move(note));
        result.settings = settings;
        check_model_settings(settings, settings_name);
    };
    // The values of --surface depend on the sounding; without it the
    // settings are checked before the sounding is read, as always.
    if (!choice.surface) apply_choice(0);

    const std::string sounding_text = sounding_content();
    result.sounding_digest = content_digest(sounding_text);
    SoundingReadEnd end;
    // `end` is filled here and used twice: for the notes just below and for the decimal comma test
    // after the forecast.
    const Sounding sounding = read_sounding_levels(sounding_text, &end);
    for (std::string& note : sounding_read_notes(end, sounding.level_count)) result.notes.push_back(std::move(note));
    result.sounding = sounding;
    if (choice.surface) apply_choice(lowest_level_pressure(sounding));

    ForecastOptions forecast_options = options;
    forecast_options.settings_name = settings_name;
    // Surface values given for this run are refused as --surface refuses
    // them; a settings file's own are noted.
    for (const SettingAssignment& a : result.changed_settings)
        forecast_options.refuse_supersaturated_surface |= is_low_level_adjustment(*a.field);
    const Forecast f = forecast(settings, sounding, forecast_options);
    // Marks where the forecast's notes begin, so that they alone can be dropped below.
    const std::size_t notes_before = result.notes.size();
    take_forecast(f, result);
    // Kept apart from error_log, for run_case to write when an output file fails.
    files.log_entries = f.log_entries;
    if (const std::string comma = decimal_comma_message(end); !comma.empty() &&
        (f.outcome == RunOutcome::completed || f.outcome == RunOutcome::unstable ||
         f.outcome == RunOutcome::input_error)) {
        // The numbers read are not those the file means: the run is
        // refused whatever they gave, its log entries kept as they are,
        // and the forecast's notes on those numbers dropped.
        result.notes.resize(notes_before);
        result.outcome = RunOutcome::input_error;
        result.message = comma + (f.outcome == RunOutcome::input_error
                                      ? " (read so: " + f.message + ")"
                                      : "; no forecast is made of the numbers so read");
        // The return leaves profile and report unset, so neither file is written and run_case
        // retires those of an earlier run.
        files.error_log = f.log_entries;
        return;
    }
    if (f.profile_built) files.profile = profile_trace_bytes(f.profile_trace);
    if (f.has_report()) files.report = f.report;
    files.error_log = error_log_bytes(f);
}

RunResult run_case(const std::filesystem::path& folder, const RunOptions& options) {
    RunResult result;
    try {
        // Must come before the inputs are read, since opening empties the log; inside the try, so
        // that a log that cannot be created is reported as a file error.
        ErrorLogFile log(folder / "error.log");
        result.case_info = load_case_info(folder, result.notes);
        const RunInputs inputs = run_inputs(folder, options.settings);
        CaseRunFiles files;
        run_case_contents(
            read_run_input(inputs.settings, settings_expected),
            [&inputs] { return read_run_input(inputs.sounding, sounding_expected); }, options, result, files);
        try {
            if (files.profile) write_run_file(folder / "fort.99", *files.profile);
            if (files.report) {
                write_run_file(folder / "output.dat", *files.report);
                // Set only once the report is on disk. The test at the end relies on this: an
                // empty digest means that this run wrote no report, whatever the cause.
                result.report_digest = content_digest(*files.report);
            }
        } catch (const RunStop&) {
            log.write(files.log_entries);  // no completion line: the run did not reach its end
            throw;
        }
        log.write(files.error_log);
    } catch (const RunStop& stop) {
        // Every stop reason other than input_error is reported as a file error.
        result.outcome = stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
        result.message = stop.what();
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::internal_error;
        result.message = std::string("internal error: ") + e.what();
    }
    // No report of this run: an earlier one must not look like it.
    if (result.report_digest.empty()) {
        // Reached after exceptions as well as after runs without a report, because the handlers
        // above do not return.
        const std::vector<std::string> names(std::begin(earlier_output_names), std::end(earlier_output_names));
        if (const auto note = retired_outputs_note(retire_earlier_outputs(folder, names)))
            result.notes.push_back(*note);
    }
    return result;
}

}  // namespace convcast

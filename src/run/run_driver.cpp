/*
 * Carries one forecast from the input files of a folder to its report and turns whatever goes
 * wrong into an outcome with a message. The helpers that read, write and check report failure by
 * throwing RunStop; run_case catches it and maps its reason to the outcome that exit_status later
 * translates for the process. Data passes in one direction: settings, sounding, conditioned
 * levels, environment profile, model, report. A sounding that ends early only adds a note, and a
 * non-finite model state still leads to a written report.
 */
#include "run/run_driver.h"

#include <cmath>
#include <exception>

#include "common/error_log.h"
#include "common/fixed_fields.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "environment/environment_profile.h"
#include "run/report_file.h"
#include "run/settings_file.h"
#include "sounding/conditioning.h"
#include "sounding/sounding_file.h"

namespace convcast {

int exit_status(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::completed: return 0;
    case RunOutcome::input_error: return 2;
    case RunOutcome::unstable: return 3;
    case RunOutcome::file_error: return 4;
    }
    // Reached only by a value outside the enumerators; 1 keeps it apart from the statuses 0 and 2
    // to 4 above.
    return 1;
}

namespace {

// The two checks before the read exist for their messages, which say what the file should hold.
// Failures here carry input_error, those of read_file included.
std::string read_input(const std::filesystem::path& path, const char* expected) {
    std::error_code error;
    // With an error code exists does not throw: a path that cannot be examined gives false and is
    // reported as absent.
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

// The counterpart of read_input: the same kind of exception becomes file_error here, so the exit
// status tells an unreadable input (2) from an unwritable output (4).
void write_output(const std::filesystem::path& path, const std::string& bytes) {
    try {
        write_file_atomically(path, bytes);
    } catch (const std::exception& e) {
        throw RunStop(StopReason::file_error, e.what());
    }
}

// The profile builder needs heights that rise strictly from level to level.
// Validation does not ensure it: a temperature at or below absolute zero, or a
// dew point so low or so high that the vapour pressure exceeds what the air
// can hold, gives a height that is not finite or that falls (and the builder
// would halve its layer for ever).
void check_heights_rise(const ConditionedSounding& c) {
    // Starts at 2 because each level is compared with the one below. A NaN on either side makes
    // the comparison false and so reaches the throw; the isfinite test is there for +infinity,
    // which would pass as a rise.
    for (int k = 2; k <= c.level_count; ++k) {
        if (c.height_m[k] > c.height_m[k - 1] && std::isfinite(c.height_m[k])) continue;
        throw RunStop(StopReason::input_error,
                      "input.dat: the level at " + number_text(c.pressure_hpa[k], 10) + " hPa (temperature " +
                          number_text(c.temperature_c[k], 10) + " C, dew point " + number_text(c.dew_point_c[k], 10) +
                          " C after thinning and adjustment) gets the height " + number_text(c.height_m[k], 10) +
                          " m, the level below it " + number_text(c.height_m[k - 1], 10) +
                          " m; expected a height that rises with falling pressure: a temperature or dew point of the "
                          "layer is not physically possible");
    }
}

}  // namespace

// Exceptions derived from std::exception end in the result, also those thrown by the callbacks in
// options. Notes gathered before a stop stay in it.
RunResult run_case(const std::filesystem::path& folder, const RunOptions& options) {
    RunResult result;
    try {
        // Opened first, since validation and the profile builder write entries to it. Being inside
        // the try, it is destroyed before a handler below runs.
        ErrorLog log(folder / "error.log");

        const Settings settings =
            read_settings(read_input(folder / "in_settings.dat", "the 53 run settings"), "in_settings.dat");
        check_model_settings(settings);

        const std::string sounding_text =
            read_input(folder / "input.dat", "the sounding: pressure, temperature, dew point per level");
        SoundingReadEnd end;
        Sounding sounding = read_sounding_levels(sounding_text, &end);
        if (!end.at_end_of_file)
            result.notes.push_back("input.dat:" + std::to_string(end.line) + ": found " + quote_for_message(end.item) +
                                   " where a number was expected; the sounding ends with the " +
                                   std::to_string(sounding.level_count) + " levels before it");
        else if (end.partial_level)
            result.notes.push_back("input.dat: the file ends inside a level (fewer than three numbers); the sounding "
                                   "ends with the " + std::to_string(sounding.level_count) + " complete levels");
        try {
            validate_sounding(sounding, log);
        } catch (const RunStop& stop) {
            // Rethrown with the same reason, so that only the text changes and the outcome does
            // not.
            throw RunStop(stop.reason(), "input.dat: the sounding is unusable: " + std::string(stop.what()) +
                                             " (the entries are in error.log)");
        }

        const SoundingTables thinned = thin_sounding(sounding, settings);
        const SoundingTables adjusted = adjust_low_levels(thinned, settings);
        const ConditionedSounding conditioned = derive_humidity_and_heights(adjusted);
        check_heights_rise(conditioned);

        const std::vector<double> heights = conditioned.height_m.values();
        const std::vector<double> temperatures = conditioned.temperature_c.values();
        const std::vector<double> dew_points = conditioned.dew_point_c.values();
        // Declared outside the try because the trace, the lookup and the callback below still use
        // it.
        BuiltProfile built;
        try {
            built = build_environment_profile(conditioned.level_count, heights, temperatures, dew_points,
                                              conditioned.surface_pressure_hpa, settings.nz, settings.dz_m, log);
        } catch (const RunStop& stop) {
            throw RunStop(stop.reason(), "input.dat: " + std::string(stop.what()) + " (the entry is in error.log)");
        }
        // Written before the model starts, so the trace is in the folder even when a later stage
        // stops the run.
        write_output(folder / "fort.99", profile_trace_bytes(built.trace));
        const EnvironmentLookup environment(built.profile, conditioned.surface_pressure_hpa);
        // An empty std::function throws when called, hence the test.
        if (options.on_prepared) options.on_prepared(settings, conditioned, built.profile);

        ModelColumn column(settings.nz);
        result.summary.thunderstorm_forecast = 0;
        const std::optional<NonFiniteState> non_finite = run_cloud_model(
            column, result.summary, environment, conditioned.surface_pressure_hpa, settings, options.observer);
        result.freezing_level_km = column.freezing_level_km;
        // No throw here: the run goes on to write output.dat and the completion line, and only the
        // outcome and message mark it as unstable. If that write then fails, the handler replaces
        // both with the file error.
        if (non_finite) {
            log.entry("ПРЕДУПРЕЖДЕНИЕ. Расчет неустойчив: получено нечисловое значение.",
                      "Шаг: " + integer_field(non_finite->step, 6) + " Уровень: " + integer_field(non_finite->level, 3));
            result.outcome = RunOutcome::unstable;
            result.message = "the model state became non-finite at step " + std::to_string(non_finite->step) +
                             ", level " + std::to_string(non_finite->level) +
                             " (time step too long for the grid?); the report is not a forecast to trust";
        }
        write_output(folder / "output.dat", forecast_report_bytes(result.summary));
        log.line(completion_text);
    } catch (const RunStop& stop) {
        // Every reason other than input_error counts as a file error.
        result.outcome = stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
        result.message = stop.what();
    } catch (const std::exception& e) {
        // Exceptions that carry no reason, for instance std::bad_alloc, are reported as file
        // errors too.
        result.outcome = RunOutcome::file_error;
        result.message = e.what();
    }
    return result;
}

}  // namespace convcast

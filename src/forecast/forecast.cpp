#include "forecast/forecast.h"

#include <exception>
#include <new>

#include "common/error_log.h"
#include "common/fixed_fields.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/checks.h"
#include "forecast/report_text.h"
#include "sounding/conditioning.h"
#include "sounding/sounding_file.h"

namespace convcast {

int exit_status(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::completed: return 0;
    case RunOutcome::input_error: return 2;
    case RunOutcome::unstable: return 3;
    case RunOutcome::file_error: return 4;
    case RunOutcome::internal_error: return 5;
    }
    return 5;
}

const char* outcome_name(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::completed: return "completed";
    case RunOutcome::input_error: return "input error";
    case RunOutcome::unstable: return "unstable";
    case RunOutcome::file_error: return "file error";
    case RunOutcome::internal_error: return "internal error";
    }
    return "internal error";
}

ModelInputs prepare_model_inputs(const Settings& settings, const Sounding& read, ErrorLog& log,
                                 const ForecastOptions& options) {
    check_model_settings(settings, options.settings_name);

    Sounding sounding = read;
    try {
        validate_sounding(sounding, log);
    } catch (const RunStop& stop) {
        throw RunStop(stop.reason(), options.sounding_name + ": the sounding is unusable: " +
                                         std::string(stop.what()) + " (the entries are in error.log)");
    }

    const SoundingTables thinned = thin_sounding(sounding, settings);
    const SoundingTables adjusted = adjust_low_levels(thinned, settings);
    ModelInputs inputs;
    inputs.sounding = derive_humidity_and_heights(adjusted);
    const ConditionedSounding& conditioned = inputs.sounding;
    check_heights_rise(conditioned, options.sounding_name);

    const std::vector<double> heights = conditioned.height_m.values();
    const std::vector<double> temperatures = conditioned.temperature_c.values();
    const std::vector<double> dew_points = conditioned.dew_point_c.values();
    try {
        inputs.profile = build_environment_profile(conditioned.level_count, heights, temperatures, dew_points,
                                                   conditioned.surface_pressure_hpa, settings.nz, settings.dz_m, log);
    } catch (const RunStop& stop) {
        throw RunStop(stop.reason(), options.sounding_name + ": " + std::string(stop.what()) +
                                         " (the entry is in error.log)");
    }
    return inputs;
}

namespace {

// The stages in order; fills `result` as far as the run goes and throws
// RunStop when the input ends it.
void run_stages(const Settings& settings, const Sounding& read, const ForecastOptions& options, ErrorLog& log,
                Forecast& result) {
    const ModelInputs inputs = prepare_model_inputs(settings, read, log, options);
    const ConditionedSounding& conditioned = inputs.sounding;
    const BuiltProfile& built = inputs.profile;
    result.profile_built = true;
    result.profile_trace = built.trace;
    const EnvironmentLookup environment(built.profile, conditioned.surface_pressure_hpa);
    if (options.on_prepared) options.on_prepared(settings, conditioned, built.profile);

    ModelColumn column(settings.nz);
    result.summary.thunderstorm_forecast = 0;
    const std::optional<NonFiniteState> non_finite = run_cloud_model(
        column, result.summary, environment, conditioned.surface_pressure_hpa, settings, options.observer);
    result.freezing_level_km = column.freezing_level_km;
    if (non_finite) {
        log.entry("ПРЕДУПРЕЖДЕНИЕ. Расчет неустойчив: получено нечисловое значение.",
                  "Шаг: " + integer_field(non_finite->step, 6) + " Уровень: " + integer_field(non_finite->level, 3));
        result.outcome = RunOutcome::unstable;
        result.message = "the model state became non-finite at step " + std::to_string(non_finite->step) +
                         ", level " + std::to_string(non_finite->level) +
                         " (time step too long for the grid?); the report is not a forecast to trust";
    }
    result.report = forecast_report_bytes(result.summary);
}

}  // namespace

Forecast forecast(const Settings& settings, const Sounding& sounding, const ForecastOptions& options) {
    Forecast result;
    ErrorLog log;
    try {
        run_stages(settings, sounding, options, log, result);
    } catch (const RunStop& stop) {
        result.outcome = stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
        result.message = stop.what();
    } catch (const std::bad_alloc&) {
        result.outcome = RunOutcome::internal_error;
        result.message = "internal error: the model's storage could not be obtained (out of memory)";
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::internal_error;
        result.message = std::string("internal error: ") + e.what();
    }
    if (!result.has_report()) result.report.clear();
    result.log_entries = log.bytes();
    return result;
}

std::string error_log_bytes(const Forecast& forecast) {
    std::string bytes = forecast.log_entries;
    if (forecast.has_report()) {
        bytes += to_cp1251(completion_text);
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace convcast

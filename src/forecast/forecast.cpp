/*
 * Turns settings and a sounding into a forecast with its report, log, notes and warnings. prepare
 * checks, thins, adjusts and converts the sounding into a model profile; run_stages then runs the
 * cloud model on it and forms the report. Both write into objects owned by forecast, so whatever
 * was gathered before a stop survives the exception, which forecast turns into an outcome and a
 * message. The text builders before them return an empty result when there is nothing to say.
 */
#include "forecast/forecast.h"

#include <algorithm>
#include <exception>
#include <new>

#include "common/error_log.h"
#include "common/exit_codes.h"
#include "common/fixed_fields.h"
#include "common/number_reader.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/checks.h"
#include "forecast/report_text.h"
#include "sounding/conditioning.h"
#include "sounding/sounding_file.h"

namespace convcast {

// There is no default case, so a compiler can point out an outcome added to the enum but not
// handled here.
int exit_status(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::completed: return exit_code::completed;
    case RunOutcome::input_error: return exit_code::bad_input;
    case RunOutcome::unstable: return exit_code::unstable;
    case RunOutcome::file_error: return exit_code::file_error;
    case RunOutcome::internal_error: return exit_code::internal_error;
    }
    // Reached only for a value outside the named outcomes, which is then reported as an internal
    // error.
    return exit_code::internal_error;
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

// Writes levels as runs of neighbours, at most `at_most` of them. Levels 7, 3, 4, 5, 3, 9 with a
// limit of 2 become 3, 4, 5, 7, 9 after sorting and removing repeats, and then "3-5, 7, ...".
std::string level_ranges(const std::vector<int>& levels, std::size_t at_most) {
    // Sorting must come before unique, which drops only adjacent repeats; the copy leaves the
    // caller's order alone.
    std::vector<int> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        // Tested before a run is written, so the dots appear only when a further run really
        // exists.
        if (runs == at_most) {
            text += ", ...";
            break;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(sorted[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(sorted[j]);
        }
        ++runs;
        i = j + 1;
    }
    return text;
}

// Sums up the warnings in one line, grouped by kind. One strange temperature at level 4 and one
// strange dew point at level 9 give "2 warnings in error.log: 1 strange temperature (level 4), 1
// strange dew point (level 9)", with the sounding's name in front and the limits behind.
std::string warnings_note(const std::vector<LogWarning>& warnings, const std::string& sounding_name) {
    if (warnings.empty()) return {};
    std::vector<int> temperature_levels, dew_point_levels;
    // Holds pointers into `warnings`, which outlives them as the caller's object.
    std::vector<const LogWarning*> non_finite;
    for (const LogWarning& w : warnings) {
        switch (w.kind) {
        case WarningKind::strange_temperature: temperature_levels.push_back(w.level); break;
        case WarningKind::strange_dew_point: dew_point_levels.push_back(w.level); break;
        case WarningKind::non_finite_state: non_finite.push_back(&w); break;
        }
    }
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const auto levels_text = [](const std::vector<int>& levels) {
        return (levels.size() == 1 ? " (level " : " (levels ") + level_ranges(levels).append(")");
    };
    std::vector<std::string> kinds;
    // The count is of warnings, while the level list drops repeats, so the two numbers may differ.
    if (!temperature_levels.empty())
        kinds.push_back(counted(temperature_levels.size(), "strange temperature", "strange temperatures") +
                        levels_text(temperature_levels));
    if (!dew_point_levels.empty())
        kinds.push_back(counted(dew_point_levels.size(), "strange dew point", "strange dew points") +
                        levels_text(dew_point_levels));
    for (const LogWarning* w : non_finite)
        kinds.push_back("1 non-finite model state (step " + std::to_string(w->step) + ", model level " +
                        std::to_string(w->level) + ")");
    // The sounding's name leads only when all warnings concern the sounding; a non-finite state
    // belongs to the model run.
    std::string note = non_finite.empty() ? sounding_name + ": " : std::string();
    note += counted(warnings.size(), "warning", "warnings") + " in error.log: ";
    for (std::size_t i = 0; i < kinds.size(); ++i) note += (i > 0 ? ", " : "") + kinds[i];
    // The limits explain strange temperatures and dew points, so they are left out when the model
    // state is the sole subject.
    if (!temperature_levels.empty() || !dew_point_levels.empty())
        note += " (above 50 C or below -100 C)";
    return note;
}

// Gives hints about likely wrong units without stopping the run: at most one note on pressure and
// one on temperature and dew point together. A surface pressure of 101325 exceeds 1100 and is
// reported as looking like Pa.
std::vector<std::string> unit_notes(const Sounding& s, const std::string& sounding_name) {
    std::vector<std::string> notes;
    if (s.level_count < 1) return notes;
    if (s.pressure_hpa[1] > max_surface_pressure_hpa)
        notes.push_back(sounding_name + ": the lowest level's pressure is " + number_text(s.pressure_hpa[1]) +
                        " hPa, above " + number_text(max_surface_pressure_hpa) +
                        " hPa, more than air at the ground has: the pressures look like Pa; expected hPa");
    // Zero means that no value above the limit was found, which works because levels count from 1.
    // With equal maxima the lowest level number is kept, and NaN never passes the comparison.
    int hottest_t = 0, hottest_td = 0;
    for (int k = 1; k <= s.level_count; ++k) {
        if (s.temperature_c[k] > max_air_temperature_c &&
            (hottest_t == 0 || s.temperature_c[k] > s.temperature_c[hottest_t]))
            hottest_t = k;
        if (s.dew_point_c[k] > max_air_temperature_c &&
            (hottest_td == 0 || s.dew_point_c[k] > s.dew_point_c[hottest_td]))
            hottest_td = k;
    }
    if (hottest_t != 0 || hottest_td != 0) {
        std::string found;
        if (hottest_t != 0)
            found = "temperatures up to " + number_text(s.temperature_c[hottest_t]) + " C (level " +
                    std::to_string(hottest_t) + ")";
        if (hottest_td != 0)
            found += (found.empty() ? "dew points up to " : " and dew points up to ") +
                     number_text(s.dew_point_c[hottest_td]) + " C (level " + std::to_string(hottest_td) + ")";
        notes.push_back(sounding_name + ": " + found + ", above " + number_text(max_air_temperature_c) +
                        " C, hotter than any air: they look like kelvin; expected degrees Celsius");
    }
    return notes;
}

// Reports an adjustment that is switched on but cannot reach any level. The pressure passed in
// must be that of the lowest level after thinning, as that is the table the adjustment works on.
std::vector<std::string> adjustment_notes(const Settings& settings, double lowest_pressure_hpa) {
    struct Adjustment {
        bool on;
        double top_hpa;
        const char* what;
        const SettingField& switch_field;
        const SettingField& top_field;
    };
    const Adjustment adjustments[] = {
        {settings.t_adjust_on != 0, settings.t_adjust_top_hpa, "temperature", setting_field(&Settings::t_adjust_on),
         setting_field(&Settings::t_adjust_top_hpa)},
        {settings.td_adjust_on != 0, settings.td_adjust_top_hpa, "dew-point", setting_field(&Settings::td_adjust_on),
         setting_field(&Settings::td_adjust_top_hpa)},
    };
    std::vector<std::string> notes;
    for (const Adjustment& a : adjustments) {
        // Pressure falls with height, so an adjustment acts only if its top pressure is below the
        // lowest level's. With 1000 hPa at the bottom, a top of 850 gives no note, while a top of
        // 1000 does, and the note then suggests 1000 - 150 = 850.
        if (!a.on || a.top_hpa < lowest_pressure_hpa) continue;
        notes.push_back("the " + std::string(a.what) + " adjustment is on (setting " +
                        std::to_string(a.switch_field.position) + ", " + std::string(a.switch_field.name) +
                        ") but changes no level: its top pressure, " + number_text(a.top_hpa) + " hPa (setting " +
                        std::to_string(a.top_field.position) + ", " + std::string(a.top_field.name) +
                        "), is at or above the lowest level's pressure, " + number_text(lowest_pressure_hpa) +
                        " hPa; a top below it, e.g. " + number_text(lowest_pressure_hpa - 150) +
                        " hPa, adjusts the lowest 150 hPa ('--surface T,TD' sets both adjustments so)");
    }
    return notes;
}

// Describes a lowest level whose dew point exceeds its temperature after the adjustments, and
// returns an empty string otherwise. It only words the fault; prepare decides whether that ends
// the run or becomes a note.
std::string supersaturated_surface_fault(const Settings& settings, const SoundingTables& thinned,
                                         const SoundingTables& adjusted) {
    // The negated comparison also returns empty when either value is NaN.
    if (adjusted.level_count < 1 || !(adjusted.dew_point_c[1] > adjusted.temperature_c[1])) return {};
    const double lowest_hpa = thinned.pressure_hpa[1];
    // Tells the user where each of the two values came from. The setting is named only when its
    // adjustment is on and reaches the lowest level, the reverse of the test in adjustment_notes:
    // with 1000 hPa at the bottom, a top of 850 names the setting and a top of 1000 the sounding.
    const auto origin = [lowest_hpa](bool on, double top_hpa, const SettingField& value, const char* adjustment) {
        if (on && lowest_hpa > top_hpa)
            return "(" + std::string(value.name) + ", setting " + std::to_string(value.position) + ")";
        return "(the sounding's own: the " + std::string(adjustment) + " adjustment leaves it)";
    };
    return "the low-level adjustments make the lowest level's dew point, " + number_text(adjusted.dew_point_c[1]) +
           " C " +
           origin(settings.td_adjust_on != 0, settings.td_adjust_top_hpa, setting_field(&Settings::td_surface_c),
                  "dew-point") +
           ", higher than its temperature, " + number_text(adjusted.temperature_c[1]) + " C " +
           origin(settings.t_adjust_on != 0, settings.t_adjust_top_hpa, setting_field(&Settings::t_surface_c),
                  "temperature") +
           "; expected a dew point at or below the temperature, as '--surface T,TD' requires";
}

// Says that the sounding ends below the model's top, and how much that matters given the height
// the cloud reached. It needs the summary of a finished model run.
std::string sounding_top_note(const ConditionedSounding& sounding, const Settings& settings,
                              const ForecastSummary& summary, const std::string& sounding_name) {
    const int top = sounding.level_count;
    if (top < 1) return {};
    const double sounding_top_m = sounding.height_m[top];
    // nz levels have nz - 1 spacings between them: 61 levels 250 m apart reach 60 * 250 = 15000 m.
    const double model_top_m = (settings.nz - 1) * settings.dz_m;
    // A sounding that ends exactly at the model's top needs no note, and a NaN height gives none
    // either.
    if (!(sounding_top_m < model_top_m)) return {};
    const auto km = [](double m) { return fixed_text(m / 1000, 2) + " km"; };
    const std::string sounding_top = km(sounding_top_m) + " (" + number_text(sounding.pressure_hpa[top]) + " hPa)";
    const std::string model_top = "the model's top at " + km(model_top_m) + " ((nz - 1) x dz_m = " +
                                  std::to_string(settings.nz - 1) + " x " + number_text(settings.dz_m) + " m)";
    // The factor 1000 turns a specific humidity given as a mass ratio into g/kg.
    const std::string continuation = "with the last level's temperature, " +
                                     fixed_text(sounding.temperature_c[top], 1) +
                                     " C (isothermal), and specific humidity, " +
                                     number_text(sounding.specific_humidity[top] * 1000, 2) + " g/kg";
    const double cloud_top_m = summary.max_top_height_km * 1000;
    // For a sounding that ends at 12 km, a cloud top of 12.5 km gives the stronger note that the
    // forecast rests on unobserved air, and one of 10 km the milder note below. Equal heights
    // count as reached.
    if (cloud_top_m >= sounding_top_m)
        return sounding_name + ": the cloud top reached " + km(cloud_top_m) + ", at or above the sounding's top at " +
               sounding_top + ": the forecast depends on air the sounding did not observe, continued up to " +
               model_top + " " + continuation + "; a sounding that reaches higher is needed for a forecast to trust";
    return sounding_name + ": the sounding ends at " + sounding_top + ", below " + model_top +
           ": above it the environment is not observed but continued " + continuation + "; the cloud top, " +
           km(cloud_top_m) + ", stayed below the sounding's top";
}

namespace {

// Brings the sounding's warnings into the form shared with model warnings. The step is 0 because
// they arise before the model takes any step.
std::vector<LogWarning> log_warnings(const std::vector<SoundingWarning>& sounding_warnings) {
    std::vector<LogWarning> warnings;
    for (const SoundingWarning& w : sounding_warnings)
        warnings.push_back({w.kind == SoundingWarningKind::strange_temperature ? WarningKind::strange_temperature
                                                                               : WarningKind::strange_dew_point,
                            w.level, 0, w.value});
    return warnings;
}

// The console message for a sounding that keeps more levels than the profile takes.
std::string too_many_levels_message(const Settings& settings, int level_count, const std::string& sounding_name) {
    const SettingField& on = setting_field(&Settings::thinning_on);
    const SettingField& step = setting_field(&Settings::thinning_min_dp_hpa);
    const std::string limit = "at most " + std::to_string(max_profile_sounding_levels) + " are allowed";
    std::string message = sounding_name + ": the sounding keeps " + std::to_string(level_count) + " levels";
    // With thinning off, a larger step alone would change nothing, so the advice names the switch
    // as well; with thinning on, only the step is left to raise.
    if (settings.thinning_on == 0)
        message += " and thinning is off; " + limit + ": turn thinning on (setting " + std::to_string(on.position) +
                   ", " + std::string(on.name) + " = 1) or raise its step (setting " + std::to_string(step.position) +
                   ", " + std::string(step.name) + ")";
    else
        message += " after thinning with a step of " + number_text(settings.thinning_min_dp_hpa) + " hPa; " + limit +
                   ": raise the step (setting " + std::to_string(step.position) + ", " + std::string(step.name) + ")";
    message += level_count > 999 ? " (the entry is in error.log, whose count field shows *** above 999)"
                                 : " (the entry is in error.log)";
    return message;
}

// The stages before the model, filling `inputs` as they go, so that the notes
// and warnings found before a stop are kept.
void prepare(const Settings& settings, const Sounding& read, ErrorLog& log, const ForecastOptions& options,
             ModelInputs& inputs) {
    // Comes first, so that bad settings stop the run before the sounding is touched and without
    // any notes on it.
    check_model_settings(settings, options.settings_name);

    // Validation works on a copy, and the caller's sounding stays as it was read.
    Sounding sounding = read;
    // Taken before validation, so a hint about wrong units is still given when those same values
    // make the sounding unusable.
    inputs.notes = unit_notes(sounding, options.sounding_name);
    std::vector<SoundingWarning> sounding_warnings;
    try {
        validate_sounding(sounding, log, &sounding_warnings);
    } catch (const RunStop& stop) {
        // The warnings must be stored before the new throw, because the line after this block is
        // then never reached. The new RunStop keeps the reason, on which forecast bases the
        // outcome.
        inputs.warnings = log_warnings(sounding_warnings);
        throw RunStop(stop.reason(), options.sounding_name + ": the sounding is unusable: " +
                                         std::string(stop.what()) + " (the entries are in error.log)");
    }
    inputs.warnings = log_warnings(sounding_warnings);

    // Thinning comes before adjustment, and the thinned table is kept because the two diagnostics
    // below need the lowest pressure the adjustment started from.
    const SoundingTables thinned = thin_sounding(sounding, settings);
    for (std::string& note : adjustment_notes(settings, thinned.pressure_hpa[1])) inputs.notes.push_back(std::move(note));
    const SoundingTables adjusted = adjust_low_levels(thinned, settings);
    if (std::string fault = supersaturated_surface_fault(settings, thinned, adjusted); !fault.empty()) {
        // The option decides between refusing the run and going on with a note. The refusal blames
        // this run's settings, while the note names the settings file.
        if (options.refuse_supersaturated_surface) throw RunStop(StopReason::input_error, "this run's settings: " + fault);
        inputs.notes.push_back(options.settings_name + ": " + fault + "; the run goes on with supersaturated air at "
                               "the ground");
    }
    // Stored in `inputs` before the check, so the conditioned sounding remains available there
    // even if its heights are refused.
    inputs.sounding = derive_humidity_and_heights(adjusted);
    const ConditionedSounding& conditioned = inputs.sounding;
    // Must run before the profile is built, since the builder relies on strictly rising heights to
    // finish.
    check_heights_rise(conditioned, options.sounding_name);

    const std::vector<double> heights = conditioned.height_m.values();
    const std::vector<double> temperatures = conditioned.temperature_c.values();
    const std::vector<double> dew_points = conditioned.dew_point_c.values();
    try {
        inputs.profile = build_environment_profile(conditioned.level_count, heights, temperatures, dew_points,
                                                   conditioned.surface_pressure_hpa, settings.nz, settings.dz_m, log);
    } catch (const RunStop& stop) {
        // The caught stop does not say which limit was broken, so the level count is compared here
        // to choose the message with advice on thinning. Other failures keep the builder's own
        // text.
        if (conditioned.level_count > max_profile_sounding_levels)
            throw RunStop(stop.reason(),
                          too_many_levels_message(settings, conditioned.level_count, options.sounding_name));
        throw RunStop(stop.reason(), options.sounding_name + ": " + std::string(stop.what()) +
                                         " (the entry is in error.log)");
    }
}

}  // namespace

// Offers the preparation without the model run. A RunStop passes through to the caller, and the
// notes and warnings gathered up to then are lost with the local object, unlike in forecast.
ModelInputs prepare_model_inputs(const Settings& settings, const Sounding& read, ErrorLog& log,
                                 const ForecastOptions& options) {
    ModelInputs inputs;
    prepare(settings, read, log, options, inputs);
    return inputs;
}

namespace {

// The stages in order; fills `result` as far as the run goes and throws
// RunStop when the input ends it.
void run_stages(const Settings& settings, const Sounding& read, const ForecastOptions& options, ErrorLog& log,
                ModelInputs& inputs, Forecast& result) {
    // If this throws, profile_built is not set here and the model is not started.
    prepare(settings, read, log, options, inputs);
    const ConditionedSounding& conditioned = inputs.sounding;
    const BuiltProfile& built = inputs.profile;
    result.profile_built = true;
    result.profile_trace = built.trace;
    const EnvironmentLookup environment(built.profile, conditioned.surface_pressure_hpa);
    // The callback is optional and runs before the model, so its user gets the prepared data even
    // when the run later turns unstable.
    if (options.on_prepared) options.on_prepared(settings, conditioned, built.profile);

    ModelColumn column(settings.nz);
    result.summary.thunderstorm_forecast = 0;
    // An empty result means that the state stayed finite; otherwise it holds the step and level at
    // which a non-finite value was met.
    const std::optional<NonFiniteState> non_finite = run_cloud_model(
        column, result.summary, environment, conditioned.surface_pressure_hpa, settings, options.observer);
    result.freezing_level_km = column.freezing_level_km;
    // An unstable run does not return early: the sounding note and the report are still produced
    // below, and the message warns about them. The Russian log entry says that the calculation is
    // unstable because a non-finite value was obtained, and gives the step and level.
    if (non_finite) {
        log.entry("ПРЕДУПРЕЖДЕНИЕ. Расчет неустойчив: получено нечисловое значение.",
                  "Шаг: " + integer_field(non_finite->step, 6) + " Уровень: " + integer_field(non_finite->level, 3));
        // Level comes before step in this record, the reverse of the message text below. The last
        // field, the measured value of a sounding warning, has no meaning here and is 0.
        inputs.warnings.push_back({WarningKind::non_finite_state, non_finite->level, non_finite->step, 0});
        result.outcome = RunOutcome::unstable;
        result.message = "the model state became non-finite at step " + std::to_string(non_finite->step) +
                         ", level " + std::to_string(non_finite->level) +
                         " (time step too long for the grid?); the report is not a forecast to trust";
    }
    if (std::string note = sounding_top_note(conditioned, settings, result.summary, options.sounding_name);
        !note.empty())
        inputs.notes.push_back(std::move(note));
    // Formed last, so an exception in an earlier stage leaves no report behind.
    result.report = forecast_report_bytes(result.summary);
}

}  // namespace

// Runs everything and reports a failure derived from std::exception through the result instead of
// letting it out.
Forecast forecast(const Settings& settings, const Sounding& sounding, const ForecastOptions& options) {
    Forecast result;
    // The log and the inputs live outside the try block so that their contents can still be moved
    // into the result after a stop.
    ErrorLog log;
    ModelInputs inputs;
    try {
        run_stages(settings, sounding, options, log, inputs, result);
    } catch (const RunStop& stop) {
        // Every stop reason other than input_error is reported as a file error.
        result.outcome = stop.reason() == StopReason::input_error ? RunOutcome::input_error : RunOutcome::file_error;
        result.message = stop.what();
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, its base class, or it would
        // never be chosen.
        result.outcome = RunOutcome::internal_error;
        result.message = "internal error: the model's storage could not be obtained (out of memory)";
    } catch (const std::exception& e) {
        result.outcome = RunOutcome::internal_error;
        result.message = std::string("internal error: ") + e.what();
    }
    // The outcome decides whether a report is offered, so bytes that do not belong to a reportable
    // outcome are dropped.
    if (!result.has_report()) result.report.clear();
    // From here on the steps are the same for success and failure.
    result.log_entries = log.bytes();
    result.notes = std::move(inputs.notes);
    result.warnings = std::move(inputs.warnings);
    // Reads the warnings from `result`, as those in `inputs` have just been moved away. The
    // summary follows the individual notes.
    if (const std::string note = warnings_note(result.warnings, options.sounding_name); !note.empty())
        result.notes.push_back(note);
    return result;
}

// Returns the log entries, followed by the completion line if the run has a report. That line is
// converted to code page 1251 here, whereas the entries are already stored as bytes and are copied
// as they are.
std::string error_log_bytes(const Forecast& forecast) {
    std::string bytes = forecast.log_entries;
    if (forecast.has_report()) {
        bytes += to_cp1251(completion_text);
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace convcast

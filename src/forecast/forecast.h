#pragma once
// The forecast in memory: settings and sounding in, every result out. No file
// system, no locale, no global state: safe to call from many threads at once,
// from a browser build and from an embedding language.
//
// The run, in order: the settings checks; the sounding's validation (its
// entries go to the error log, and an unusable sounding ends the run); the
// thinning, the low-level adjustment, humidity and heights and their check;
// the environment profile; the cloud model; the report.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "common/records.h"
#include "common/settings.h"
#include "environment/environment_profile.h"
#include "model/cloud_model.h"

namespace convcast {

enum class RunOutcome {
    completed,       // report made, completion line in the error log
    input_error,     // the settings or the sounding are unusable; no report
    unstable,        // completed, but the state turned non-finite: not a forecast to trust
    file_error,      // a file could not be read or written (only the file layer reports it)
    internal_error,  // a fault of the program itself; no report
};

// Exit status of the process for an outcome: 0, 2, 3, 4, 5.
[[nodiscard]] int exit_status(RunOutcome outcome);

// The outcome in words: "completed", "input error", "unstable", "file error", "internal error".
[[nodiscard]] const char* outcome_name(RunOutcome outcome);

inline constexpr const char* completion_text = "Расчет окончен.";

struct ForecastOptions {
    // Called once the model's inputs are ready, before the first step.
    std::function<void(const Settings&, const ConditionedSounding&, const EnvironmentProfile&)> on_prepared;
    // Called after every model step, with the column as the step left it.
    StepObserver observer;
    // The names of the inputs in messages.
    std::string settings_name = "in_settings.dat";
    std::string sounding_name = "input.dat";
    // Low-level adjustments that make the lowest level's dew point higher than
    // its temperature end the run (values given for this run, as --surface
    // refuses them) instead of being noted (values of a settings file).
    bool refuse_supersaturated_surface = false;
};

// A warning entry of error.log, as data beside the log's bytes.
enum class WarningKind {
    strange_temperature,  // a sounding temperature above 50 or below -100 C
    strange_dew_point,    // a sounding dew point above 50 or below -100 C
    non_finite_state,     // the model state became non-finite
};

struct LogWarning {
    WarningKind kind = WarningKind::strange_temperature;
    int level = 0;     // the sounding's level, or the model level of a non-finite state
    int step = 0;      // the model step of a non-finite state, else 0
    double value = 0;  // the value the entry shows (sounding warnings)
};

// The note that tells how many warnings error.log holds and of what kind:
// "input.dat: 3 warnings in error.log: 2 strange temperatures (levels 1-2),
// 1 strange dew point (level 1)". Empty for no warnings.
[[nodiscard]] std::string warnings_note(const std::vector<LogWarning>& warnings,
                                        const std::string& sounding_name = "input.dat");

// "1-20, 25, 31-33": sorted level numbers as runs; after `at_most` runs the
// rest is cut to ", ...".
[[nodiscard]] std::string level_ranges(const std::vector<int>& levels, std::size_t at_most = 6);

struct Forecast {
    RunOutcome outcome = RunOutcome::completed;
    std::string message;             // why the run did not complete cleanly (console text)
    std::vector<std::string> notes;  // remarks on the input that did not stop the run
    std::vector<LogWarning> warnings;  // the warning entries of log_entries, in their order
    ForecastSummary summary;
    double freezing_level_km = 0;

    // The bytes of output.dat; empty when the run made no report.
    std::string report;
    // The entries of error.log, without the completion line (error_log_bytes adds it).
    std::string log_entries;
    // The levels of the environment profile as fort.99 records them; empty
    // when the run ended before the profile was built.
    bool profile_built = false;
    std::vector<ProfileTraceRecord> profile_trace;

    [[nodiscard]] bool has_report() const {
        return outcome == RunOutcome::completed || outcome == RunOutcome::unstable;
    }
};

// What the model starts from: the sounding after validation, thinning,
// adjustment, humidity and heights, and the environment profile built from it.
struct ModelInputs {
    ConditionedSounding sounding;
    BuiltProfile profile;
    std::vector<std::string> notes;  // remarks on the inputs (units that look wrong, adjustments that do nothing)
    std::vector<LogWarning> warnings;  // the warning entries written to the log
};

// The stages before the model: the settings checks, the sounding's validation
// (its entries go to `log`), the conditioning and the profile. Throws
// RunStop(input_error) with the console message when the input ends the run.
[[nodiscard]] ModelInputs prepare_model_inputs(const Settings& settings, const Sounding& sounding, ErrorLog& log,
                                               const ForecastOptions& options = {});

// Notes on values that cannot be hPa and degrees Celsius of air: a lowest
// pressure above 1100 hPa (Pa?), temperatures or dew points above 60 C (kelvin?).
[[nodiscard]] std::vector<std::string> unit_notes(const Sounding& sounding,
                                                  const std::string& sounding_name = "input.dat");

// Notes on a temperature or dew-point adjustment that is on but changes no
// level, its top pressure being at or above the lowest level's pressure.
[[nodiscard]] std::vector<std::string> adjustment_notes(const Settings& settings, double lowest_pressure_hpa);

// The note on a sounding that ends below the model's top, (nz - 1) x dz_m
// above the lowest level: above its last level the environment profile is
// continued to the model top at that level's temperature and specific
// humidity (an isothermal layer no sounding observed). Said more strongly when
// the cloud top of the run (`summary`) reached the sounding's top, so that the
// result depends on that continuation. Empty when the sounding reaches the top.
[[nodiscard]] std::string sounding_top_note(const ConditionedSounding& sounding, const Settings& settings,
                                            const ForecastSummary& summary,
                                            const std::string& sounding_name = "input.dat");

// What is wrong when the low-level adjustments (`adjusted` from `thinned`)
// make the lowest level's dew point higher than its temperature, each value
// named by the setting or the sounding it comes from; empty when it is not.
[[nodiscard]] std::string supersaturated_surface_fault(const Settings& settings, const SoundingTables& thinned,
                                                       const SoundingTables& adjusted);

// The forecast of `sounding` (as read from input.dat, before validation) with `settings`.
[[nodiscard]] Forecast forecast(const Settings& settings, const Sounding& sounding,
                                const ForecastOptions& options = {});

// The whole of error.log as the run leaves it: the entries, and the
// completion line when the run made its report.
[[nodiscard]] std::string error_log_bytes(const Forecast& forecast);

}  // namespace convcast

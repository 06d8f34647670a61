// A whole run, as the plain program makes it, in memory: the input is the
// text of in_settings.dat, the separator "@@@@", then that of input.dat. An
// input without the separator is taken whole as input.dat and run with the
// example settings cut to 20 steps.
//
// Whatever the texts hold, the run must end in one of its outcomes with the
// results that outcome promises, and a completed run must report only finite
// values computed from a finite environment: nothing broken passes for a
// forecast.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/error_log.h"
#include "common/run_stop.h"
#include "common/text_output.h"
#include "forecast/forecast.h"
#include "forecast/settings_text.h"
#include "sounding/sounding_file.h"
#include "fuzz_support.h"

namespace {

using namespace convcast;
using fuzzing::require;
using fuzzing::starts_with;

constexpr std::string_view separator = "@@@@";

// The cost of a run grows with nz x step_count: under the sanitizers a model
// step of 81 levels takes a few milliseconds. Inputs whose settings ask for
// more than 20000 level-steps are skipped (nothing is clamped in the code) so
// that the fuzzer keeps its pace; the example's 1800 steps of 81 levels are
// beyond that, so the seeds run 20 steps. A large nz alone is skipped too:
// the model column would take gigabytes, which the fuzzer counts as running
// out of memory.
constexpr long long max_level_steps = 20000;
constexpr long long max_levels = 20000;

// The example settings with step_count (entry 15, whose value is line 45) set to 20.
std::string short_example_settings() {
    std::string text(fuzzing::example_settings_text());
    std::size_t at = 0;
    for (int line = 1; line < 45; ++line) at = text.find('\n', at) + 1;
    const std::size_t digits = text.find_first_not_of("0123456789", at);
    return text.replace(at, digits - at, "20");
}

bool asks_too_much(std::string_view settings_text) {
    try {
        const Settings s = read_settings(settings_text);
        const long long steps = s.step_count > 0 ? s.step_count : 0;
        return s.nz > max_levels || static_cast<long long>(s.nz) * steps > max_level_steps;
    } catch (const RunStop&) {
        return false;  // the run refuses it at once
    }
}

bool all_finite(const LevelTable<double>& table) {
    for (double v : table.values())
        if (!std::isfinite(v)) return false;
    return true;
}

// The levels of the profile that the model's lookups can reach: up to the
// first one at or above the model top. Levels above it, which absurd
// soundings (heights of thousands of kilometres) can fill with NaN, never
// enter the forecast.
bool used_levels_finite(const EnvironmentProfile& p, double top_m) {
    for (int i = 1; i <= p.level_count; ++i) {
        if (!std::isfinite(p.height_m[i]) || !std::isfinite(p.pressure_hpa[i]) || !std::isfinite(p.temperature_k[i]) ||
            !std::isfinite(p.specific_humidity[i]))
            return false;
        if (p.height_m[i] - p.height_m[1] >= top_m) break;
    }
    return true;
}

bool summary_finite(const ForecastSummary& s) {
    return std::isfinite(s.max_top_height_km) && std::isfinite(s.max_thickness_km) && std::isfinite(s.max_updraft_ms) &&
           std::isfinite(s.dangerous_hail_bottom_km) && std::isfinite(s.dangerous_hail_top_km) &&
           std::isfinite(s.severe_hail_bottom_km) && std::isfinite(s.severe_hail_top_km);
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// CONVCAST_FUZZ_VERBOSE=1 prints the outcome of every run, to see what a corpus does.
bool verbose() {
    static const bool on = std::getenv("CONVCAST_FUZZ_VERBOSE") != nullptr;
    return on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const std::string short_settings = short_example_settings();
    std::string_view settings_text = short_settings;
    std::string_view sounding_text = input;
    if (const std::size_t at = input.find(separator); at != std::string_view::npos) {
        settings_text = input.substr(0, at);
        sounding_text = input.substr(at + separator.size());
    }
    if (asks_too_much(settings_text)) return -1;

    bool environment_finite = true;
    ForecastOptions options;
    options.on_prepared = [&](const Settings& s, const ConditionedSounding& c, const EnvironmentProfile& p) {
        environment_finite = std::isfinite(c.surface_pressure_hpa) && all_finite(c.height_m) &&
                             all_finite(c.temperature_c) && all_finite(c.specific_humidity) &&
                             used_levels_finite(p, (s.nz - 1) * s.dz_m);
    };
    Forecast result;
    try {
        const Settings settings = read_settings(settings_text);
        result = forecast(settings, read_sounding_levels(sounding_text), options);
    } catch (const RunStop& stop) {
        result.outcome = RunOutcome::input_error;
        result.message = stop.what();
    }
    if (verbose()) std::fprintf(stderr, "outcome %d: %s\n", static_cast<int>(result.outcome), result.message.c_str());

    const std::string log = error_log_bytes(result);
    ErrorLog completion;
    completion.line(completion_text);
    const bool log_completed = ends_with(log, completion.bytes());
    const bool has_report = !result.report.empty();

    switch (result.outcome) {
    case RunOutcome::file_error:
        fuzzing::fail("a run in memory ends in a file error", result.message);
    case RunOutcome::internal_error:
        fuzzing::fail("a run ends in an internal error", result.message);
    case RunOutcome::input_error:
        require(starts_with(result.message, "in_settings.dat") || starts_with(result.message, "input.dat"),
                "a refused run does not name the file at fault", result.message);
        require(!has_report && !log_completed, "a refused run leaves a report or a completion line", result.message);
        if (starts_with(result.message, "in_settings.dat"))
            require(log.empty(), "a settings error writes to error.log", result.message);
        if (ends_with(result.message, "in error.log)"))
            require(!log.empty(), "a message points to error.log, which holds no entry", result.message);
        break;
    case RunOutcome::unstable:
        require(!result.message.empty(), "an unstable run gives no message");
        require(has_report && log_completed, "an unstable run lacks its report or its completion line");
        break;
    case RunOutcome::completed:
        require(result.message.empty(), "a completed run gives a message", result.message);
        require(has_report && log_completed && result.profile_built && !result.profile_trace.empty(),
                "a completed run lacks its report, its completion line or fort.99");
        require(summary_finite(result.summary), "a completed run reports a value that is not finite");
        require(environment_finite,
                "a run completes as a forecast from a conditioned sounding or an environment that is not finite");
        break;
    }
    return 0;
}

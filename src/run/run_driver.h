#pragma once
// One run of the forecast in a case folder: the files of the plain run, read
// and written in that folder, with no state shared with any other run and
// without changing the working directory of the process.

#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"
#include "model/cloud_model.h"

namespace convcast {

enum class RunOutcome {
    completed,    // report written, completion line in error.log
    input_error,  // a file is missing or unusable; no report
    unstable,     // completed, but the state turned non-finite: not a forecast to trust
    file_error,   // a file could not be written
};

// Exit status of the process for an outcome.
[[nodiscard]] int exit_status(RunOutcome outcome);

struct RunOptions {
    // Called after every model step (for the time-height trace); empty for the plain run.
    StepObserver observer;
    // Called once the model's inputs are ready, before the first step.
    std::function<void(const Settings&, const ConditionedSounding&, const EnvironmentProfile&)> on_prepared;
};

struct RunResult {
    RunOutcome outcome = RunOutcome::completed;
    std::string message;             // why the run did not complete cleanly (console text)
    std::vector<std::string> notes;  // remarks on the input that did not stop the run
    ForecastSummary summary;
    double freezing_level_km = 0;
};

inline constexpr const char* completion_text = "Расчет окончен.";

// Runs the case in `folder`: reads in_settings.dat and input.dat there and
// writes error.log, fort.99 and output.dat there, exactly as the plain run.
[[nodiscard]] RunResult run_case(const std::filesystem::path& folder, const RunOptions& options = {});

}  // namespace convcast

#pragma once
// The plain run of a case folder: reads in_settings.dat and input.dat there,
// makes the forecast in memory and writes error.log, fort.99 and output.dat
// there. No state is shared with any other run, and the working directory of
// the process is never changed, so that many folders can run at once.

#include <filesystem>
#include <string>
#include <vector>

#include "common/records.h"
#include "forecast/forecast.h"

namespace convcast {

using RunOptions = ForecastOptions;

// What a run of a folder gave, without the bytes it wrote.
struct RunResult {
    RunOutcome outcome = RunOutcome::completed;
    std::string message;             // why the run did not complete cleanly (console text)
    std::vector<std::string> notes;  // remarks on the input that did not stop the run
    ForecastSummary summary;
    double freezing_level_km = 0;
};

// Runs the case in `folder`, writing its files exactly as the plain run.
[[nodiscard]] RunResult run_case(const std::filesystem::path& folder, const RunOptions& options = {});

}  // namespace convcast

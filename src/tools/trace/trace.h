#pragma once
// The time-height trace of a run: a CSV table with one row per recorded step
// and model level, ASCII with LF line ends, so that a spreadsheet, gnuplot,
// pandas or R read it without options.
//
// Every row carries the level's state after the step (updraft, temperature
// excess, the three water contents, the mean hail radius) and, repeated on
// each level of that step, the step's cloud edges and the running values of
// the forecast as they stand after the step. Rows of one step are in order
// of increasing height; steps in order of time.

#include <string>

#include "common/model_column.h"
#include "common/records.h"
#include "common/settings.h"

namespace convcast {

// The header line of the table (without its line end).
[[nodiscard]] const char* trace_header();

class TimeHeightTrace {
public:
    // Records every `every`-th step (steps every, 2 every, ...) and the last step of the run.
    explicit TimeHeightTrace(int every = 1) : every_(every < 1 ? 1 : every) {}

    // Takes the time step and the number of steps of the run; called before the first step.
    void start(const Settings& settings);

    // Adds the rows of the step that `column` has just completed, if it is one to keep.
    void record(const ModelColumn& column, const ForecastSummary& summary);

    [[nodiscard]] const std::string& csv() const { return csv_; }
    [[nodiscard]] int steps_recorded() const { return steps_recorded_; }

private:
    int every_;
    double dt_s_ = 0;
    int step_count_ = 0;
    int steps_recorded_ = 0;
    std::string csv_;
};

}  // namespace convcast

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

// Whether a trace of every `every`-th step keeps step `step` of a run of
// `step_count` steps: steps every, 2 every, ... and the last step.
[[nodiscard]] bool trace_keeps(int step, int every, int step_count);

// The time (min) of the state after step `step`: the end of the step, the
// time at which the next step starts.
[[nodiscard]] double trace_minutes(int step, double dt_s);

// One level's state after a step, in the trace's units.
struct TraceLevel {
    double height_km;
    double updraft_ms;
    double temperature_excess_k;  // over the environment
    double cloud_water_g_m3;
    double rain_g_m3;
    double hail_g_m3;
    double hail_mean_radius_mm;
};

// The state of level k (1..nz) of the column.
[[nodiscard]] TraceLevel trace_level(const ModelColumn& column, int k);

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

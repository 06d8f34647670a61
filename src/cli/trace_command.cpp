// convcast trace: the plain run of a case folder, and beside its files a
// time-height table of the cloud (see trace.h for its columns).

#include <cstdio>

#include "cli/case_view.h"
#include "cli/commands.h"
#include "io/case_run.h"
#include "tools/trace/trace.h"

namespace convcast {

namespace {

constexpr ViewCommand trace_view{
    "trace", "trace.csv",
    "usage: convcast trace [CASE_DIR] [-o FILE] [--every N]\n"
    "  Runs the case in CASE_DIR (default: the current folder) exactly as the plain run,\n"
    "  and writes the time-height trace of the cloud as CSV to FILE (default:\n"
    "  CASE_DIR/trace.csv): one row per recorded step and model level. With --every N\n"
    "  only every N-th step is recorded, and always the last one.\n",
    true};

}  // namespace

int trace_command(std::span<const std::string_view> args) {
    ViewArguments arguments;
    switch (parse_view_arguments(args, trace_view, arguments)) {
    case ParseOutcome::help: return 0;
    case ParseOutcome::bad_command_line: return command_line_status;
    case ParseOutcome::run: break;
    }

    TimeHeightTrace trace(arguments.every);
    RunOptions options;
    options.on_prepared = [&](const Settings& settings, const ConditionedSounding&, const EnvironmentProfile&) {
        trace.start(settings);
    };
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        trace.record(column, summary);
    };

    const RunResult result = run_case(arguments.case_dir, options);
    print_run_result(result);
    if (!run_has_history(result)) return exit_status(result.outcome);
    return write_view_file(arguments.output, trace.csv(), result, "time-height trace");
}

}  // namespace convcast

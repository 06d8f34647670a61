// convcast trace: the plain run of a case folder, and beside its files a
// time-height table of the cloud (see trace.h for its columns).

#include <cstdio>
#include <optional>
#include <string>

#include "cli/case_view.h"
#include "cli/commands.h"
#include "cli/settings_options.h"
#include "io/case_run.h"
#include "tools/trace/trace.h"

namespace convcast {

namespace {

// help is static because the command refers to its characters; both are built on the first call.
// The last field is true here, where the help lists --every, and false for plot.
const ViewCommand& trace_view() {
    static const std::string help =
        std::string("Runs the case in CASE_DIR (default: the current folder) exactly as the plain run,\n"
                    "and writes the time-height trace of the cloud as CSV to FILE: one row per\n"
                    "recorded step and model level.\n"
                    "\n"
                    "  -o FILE, --output FILE  the file to write (default: CASE_DIR/trace.csv); a\n"
                    "                    relative name is taken from the current folder, and it may\n"
                    "                    not name one of the run's own files\n"
                    "  --every N         record only every N-th step, and always the last one\n"
                    "                    (default: every step)\n") +
        std::string(cli::settings_options_help) +
        "  -h, --help        this text\n"
        "\n"
        "Exit status: 0 completed; 1 usage error (nothing run); 2 bad input (no trace);\n"
        "3 completed, but the model state became non-finite (the trace is written);\n"
        "4 a file could not be written; 5 internal error.\n";
    static const ViewCommand command{
        {"trace",
         "usage: convcast trace [CASE_DIR] [-o FILE] [--every N] [--set NAME=VALUE ...] [--settings FILE]\n"
         "                      [--surface T,TD]\n",
         help},
        "trace.csv",
        true};
    return command;
}

}  // namespace

int trace_command(std::span<const std::string_view> args) {
    ViewArguments arguments;
    if (const std::optional<int> status = parse_view_arguments(args, trace_view(), arguments)) return *status;

    // Declared before the callbacks that refer to it, and read again after the run;
    // arguments.every is the N of --every.
    TimeHeightTrace trace(arguments.every);
    RunOptions options;
    options.settings = arguments.settings;
    // Starts the trace from the settings that the run hands over, not from arguments.settings,
    // which hold only the user's choice.
    options.on_prepared = [&](const Settings& settings, const ConditionedSounding&, const EnvironmentProfile&) {
        trace.start(settings);
    };
    // Passes on what the run reports without choosing among the steps here: the thinning by
    // --every is left to the trace.
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        trace.record(column, summary);
    };

    const RunResult result = run_case(arguments.case_dir, options);
    // Printed before the history check, so the outcome of a run without a trace is reported too.
    print_run_result(result, arguments.settings);
    // Without a history there is no table to write, and the run's own exit status is returned.
    if (!run_has_history(result)) return exit_status(result.outcome);
    return write_view_file(arguments.output, trace.csv(), result, "time-height trace");
}

}  // namespace convcast

// convcast plot: the plain run of a case folder, and beside its files one
// A4 page in SVG that shows the sounding, the cloud's growth and the report.

#include <cstdio>
#include <optional>

#include "cli/case_view.h"
#include "cli/commands.h"
#include "forecast/report_text.h"
#include "io/case_run.h"
#include "tools/plot/svg_plot.h"

namespace convcast {

namespace {

constexpr ViewCommand plot_view{
    {"plot", "usage: convcast plot [CASE_DIR] [-o FILE]\n",
     "Runs the case in CASE_DIR (default: the current folder) exactly as the plain run,\n"
     "and draws it on one A4 page in SVG, FILE: a Skew-T log-p diagram of the\n"
     "sounding, a time-height section of the cloud and the report.\n"
     "\n"
     "  -o FILE, --output FILE  the file to write (default: CASE_DIR/case.svg); a\n"
     "                   relative name is taken from the current folder, and it may\n"
     "                   not name one of the run's own files\n"
     "  -h, --help       this text\n"
     "\n"
     "Exit status: 0 completed; 1 usage error (nothing run); 2 bad input (no page);\n"
     "3 completed, but the model state became non-finite (the page is drawn, with\n"
     "the warning under its title); 4 a file could not be written; 5 internal error.\n"},
    "case.svg", false};

}  // namespace

int plot_command(std::span<const std::string_view> args) {
    ViewArguments arguments;
    if (const std::optional<int> status = parse_view_arguments(args, plot_view, arguments)) return *status;

    PlotInput input;
    input.case_name = case_name_of(arguments.case_dir);
    PlotRecorder recorder(input);
    RunOptions options;
    options.on_prepared = [&](const Settings& settings, const ConditionedSounding& sounding,
                              const EnvironmentProfile&) { recorder.prepared(settings, sounding); };
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        recorder.observe(column, summary);
    };

    const RunResult result = run_case(arguments.case_dir, options);
    print_run_result(result);
    if (!run_has_history(result)) return exit_status(result.outcome);
    // The summary after the run holds the thunderstorm forecast, evaluated after the last step.
    input.summary = result.summary;
    input.report_lines = forecast_report_lines(result.summary);
    input.freezing_level_km = result.freezing_level_km;
    if (result.outcome != RunOutcome::completed) input.warning = result.message;
    return write_view_file(arguments.output, svg_page(input), result, "plot");
}

}  // namespace convcast

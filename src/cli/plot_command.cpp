// convcast plot: the plain run of a case folder, and beside its files one
// A4 page in SVG that shows the sounding, the cloud's growth and the report.

#include <cstdio>
#include <optional>
#include <string>

#include "cli/case_view.h"
#include "cli/commands.h"
#include "cli/settings_options.h"
#include "forecast/report_text.h"
#include "io/case_run.h"
#include "tools/plot/svg_plot.h"

namespace convcast {

namespace {

const ViewCommand& plot_view() {
    static const std::string help =
        std::string("Runs the case in CASE_DIR (default: the current folder) exactly as the plain run,\n"
                    "and draws it on one A4 page in SVG, FILE: a Skew-T log-p diagram of the\n"
                    "sounding, a time-height section of the cloud and the report. 'convcast DIR'\n"
                    "is 'convcast plot DIR'. The title names the station, time and elevation\n"
                    "when the folder holds a case.json.\n"
                    "\n"
                    "  -o FILE, --output FILE  the file to write (default: CASE_DIR/case.svg); a\n"
                    "                    relative name is taken from the current folder, and it may\n"
                    "                    not name one of the run's own files\n") +
        std::string(cli::settings_options_help) +
        "  -h, --help        this text\n"
        "\n"
        "Exit status: 0 completed; 1 usage error (nothing run); 2 bad input (no page);\n"
        "3 completed, but the model state became non-finite (the page is drawn, with\n"
        "the warning under its title); 4 a file could not be written; 5 internal error.\n";
    static const ViewCommand command{
        {"plot",
         "usage: convcast plot [CASE_DIR] [-o FILE] [--set NAME=VALUE ...] [--settings FILE] [--surface T,TD]\n",
         help},
        "case.svg",
        false};
    return command;
}

}  // namespace

int plot_command(std::span<const std::string_view> args) {
    ViewArguments arguments;
    if (const std::optional<int> status = parse_view_arguments(args, plot_view(), arguments)) return *status;

    PlotInput input;
    input.case_name = case_name_of(arguments.case_dir);
    RunOptions options;
    options.settings = arguments.settings;
    PlotRecorder recorder(input);
    options.on_prepared = [&](const Settings& settings, const ConditionedSounding& sounding,
                              const EnvironmentProfile&) { recorder.prepared(settings, sounding); };
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        recorder.observe(column, summary);
    };

    const RunResult result = run_case(arguments.case_dir, options);
    print_run_result(result, arguments.settings);
    if (!run_has_history(result)) return exit_status(result.outcome);
    if (result.case_info) {
        input.station = result.case_info->station;
        input.time = result.case_info->time;
        input.elevation_m = result.case_info->elevation_m;
        if (input.station.empty() && input.time.empty()) input.station = result.case_info->description;
    }
    // The summary after the run holds the thunderstorm forecast, evaluated after the last step.
    input.summary = result.summary;
    input.report_lines = forecast_report_lines(result.summary);
    input.freezing_level_km = result.freezing_level_km;
    if (result.outcome != RunOutcome::completed) input.warning = result.message;
    return write_view_file(arguments.output, svg_page(input), result, "plot");
}

}  // namespace convcast

// convcast plot: the plain run of a case folder, and beside its files one
// A4 page in SVG that shows the sounding, the cloud's growth and the report.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "cli/case_view.h"
#include "cli/plot_page.h"
#include "common/number_reader.h"
#include "files/files.h"
#include "indices/indices.h"
#include "indices/kinematics.h"
#include "cli/commands.h"
#include "cli/settings_options.h"
#include "forecast/report_text.h"
#include "io/case_run.h"
#include "io/run_record.h"
#include "tools/plot/svg_plot.h"

namespace convcast {

namespace {

// Runs a case as the plain run does, collects what the page needs on the way, and writes the page
// as SVG. A PlotRecorder fills the PlotInput through two callbacks during run_case; the case's
// description, the final summary, the report lines and the sounding's indices are added after it
// returns. A run without history takes another path: an earlier page at the output is renamed and
// no new one is written. The wind file is optional, and its absence or a failure to read it only
// leaves the winds out.
const ViewCommand& plot_view() {
    static const std::string help =
        std::string("Runs the case in CASE_DIR (default: the current folder) exactly as the plain run,\n"
                    "and draws it on one A4 page in SVG, FILE: a Skew-T log-p diagram of the\n"
                    "sounding, a time-height section of the cloud and the report. 'convcast DIR'\n"
                    "is 'convcast plot DIR'. The title names the station, time and elevation\n"
                    "when the folder holds a case.json. When the folder holds a wind.dat, the\n"
                    "Skew-T also has wind barbs, a hodograph with the storm motions, and the\n"
                    "0-6 km shear, 0-3 km helicity and SHIP among its indices.\n"
                    "\n"
                    "  -o FILE, --output FILE  the file to write (default: CASE_DIR/case.svg); a\n"
                    "                    relative name is taken from the current folder, and it may\n"
                    "                    not name one of the run's own files\n") +
        std::string(cli::settings_options_help) +
        "  -h, --help        this text\n"
        "\n"
        "A run that makes no forecast draws no page; an earlier FILE, and the case\n"
        "folder's output.dat and case.svg, are renamed to NAME.old so that none looks\n"
        "current.\n"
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

// The winds of the case folder's wind.dat, when it has one that reads.
std::vector<WindLevel> case_winds(const std::filesystem::path& case_dir) {
    const std::filesystem::path wind_file = case_dir / "wind.dat";
    std::error_code error;
    // With the error code, a failed check counts as no file and doesn't throw.
    if (!std::filesystem::exists(wind_file, error)) return {};
    try {
        // Reading and parsing both sit inside the try, so an unreadable file and a malformed one
        // end alike, in an empty list.
        return read_wind_file(read_file(wind_file)).levels;
    } catch (const std::exception&) {
        return {};  // the page is still drawn, without the winds
    }
}

}  // namespace

int plot_command(std::span<const std::string_view> args) {
    ViewArguments arguments;
    if (const std::optional<int> status = parse_view_arguments(args, plot_view(), arguments)) return *status;

    // Declared before the recorder and the callbacks, which refer to it; it has to outlive
    // run_case, during which they write to it.
    PlotInput input;
    input.case_name = case_name_of(arguments.case_dir);
    RunOptions options;
    options.settings = arguments.settings;
    PlotRecorder recorder(input);
    // Both callbacks capture the recorder by reference and are called from run_case, so they must
    // be set before it starts. The environment profile is passed by the run but not needed for the
    // page.
    options.on_prepared = [&](const Settings& settings, const ConditionedSounding& sounding,
                              const EnvironmentProfile&) { recorder.prepared(settings, sounding); };
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        recorder.observe(column, summary);
    };

    const RunResult result = run_case(arguments.case_dir, options);
    print_run_result(result, arguments.settings);
    // Everything below this branch relies on a run with history, so the branch returns before the
    // page is composed.
    if (!run_has_history(result)) {
        // No page of this run; an earlier page at the output (the case
        // folder's case.svg is renamed by the run) must not look like one.
        std::filesystem::path folder = arguments.output.parent_path();
        // A bare name such as 'page.svg' has an empty parent path; '.' makes it the current
        // folder, which is where a relative output is taken from.
        if (folder.empty()) folder = ".";
        // Only the output's own name is handed over, with its folder apart, so a page written
        // outside the case folder by '-o' is retired as well.
        const std::vector<std::string> renames =
            retire_earlier_outputs(folder, {arguments.output.filename().string()});
        std::string also;
        // Each rename is appended to the one console line below; with no earlier page the text
        // stays empty and the line ends after 'no forecast'.
        for (const std::string& rename : renames) also += "; the earlier page: " + rename;
        std::fprintf(stderr, "convcast: plot: no page is drawn, the run made no forecast%s\n", also.c_str());
        // The status is that of the run itself, so a script sees the same number here as from the
        // plain run.
        return exit_status(result.outcome);
    }
    // Without case information, station, time and elevation keep the values they had before.
    if (result.case_info) {
        input.station = result.case_info->station;
        input.time = result.case_info->time;
        input.elevation_m = result.case_info->elevation_m;
        // The free description stands in for the station only when both station and time are
        // missing, so it never displaces a real one.
        if (input.station.empty() && input.time.empty()) input.station = result.case_info->description;
    }
    // The summary after the run holds the thunderstorm forecast, evaluated after the last step.
    input.summary = result.summary;
    // Made from the same summary as the line above, so the report on the page and the values drawn
    // agree.
    input.report_lines = forecast_report_lines(result.summary);
    input.freezing_level_km = result.freezing_level_km;
    // A run can have history without having completed normally; its message then goes on the page,
    // so that the drawing isn't taken for an ordinary forecast.
    if (result.outcome != RunOutcome::completed) input.warning = result.message;
    // Both are optional in the result and are dereferenced here, so both are tested; without them
    // the page has no parcels, index lines or winds.
    if (result.settings && result.sounding)
        add_sounding_indices(input, *result.sounding, *result.settings, case_winds(arguments.case_dir));
    // Takes the result as well as the page, and what it returns is the exit status of the command.
    return write_view_file(arguments.output, svg_page(input), result, "plot");
}

}  // namespace convcast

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

ParcelDrawing drawing_of(const Parcel& parcel, std::string name) {
    ParcelDrawing d;
    d.name = std::move(name);
    for (const ParcelPoint& point : parcel.path) {
        d.pressure_hpa.push_back(point.pressure_hpa);
        d.temperature_c.push_back(point.temperature_c);
    }
    d.lcl_pressure_hpa = parcel.lcl_pressure_hpa;
    d.lfc_pressure_hpa = parcel.lfc_pressure_hpa;
    d.el_pressure_hpa = parcel.el_pressure_hpa;
    return d;
}

std::string index_line(std::string_view label, const std::optional<double>& value, int decimals,
                       std::string_view unit) {
    std::string line(label);
    line.resize(std::max<std::size_t>(line.size() + 1, 9), ' ');
    line += value ? fixed_text(*value, decimals) : std::string("-");
    if (value && !unit.empty()) {
        line += ' ';
        line += unit;
    }
    return line;
}

// The parcels and the main indices of the sounding the model ran on (the
// adjusted one when the settings adjust the lowest levels), as the run read
// and validated it.
void add_sounding_indices(PlotInput& input, const Sounding& sounding, const Settings& settings,
                          const std::filesystem::path& case_dir) {
    try {
        // The winds of the case folder's wind.dat, when it has one.
        std::vector<WindLevel> winds;
        const std::filesystem::path wind_file = case_dir / "wind.dat";
        std::error_code error;
        if (std::filesystem::exists(wind_file, error)) winds = read_wind_file(read_file(wind_file)).levels;
        const IndicesReport report = indices_report(sounding, &settings, winds);
        const Indices& ix = report.adjusted ? *report.adjusted : static_cast<const Indices&>(report);
        input.parcels.push_back(drawing_of(ix.mixed_layer, report.adjusted ? "mixed-layer parcel (adjusted)"
                                                                           : "mixed-layer parcel"));
        // The most unstable parcel is drawn where its path is not the mixed layer's.
        const auto& ml = ix.mixed_layer.path;
        const auto& mu = ix.most_unstable.path;
        const bool distinct = !mu.empty() && (ml.empty() || std::abs(mu.front().pressure_hpa - ml.front().pressure_hpa) > 0.5 ||
                                              std::abs(mu.front().temperature_c - ml.front().temperature_c) > 0.1 ||
                                              std::abs(mu.back().temperature_c - ml.back().temperature_c) > 0.1);
        if (distinct) input.parcels.push_back(drawing_of(ix.most_unstable, "most-unstable parcel"));
        input.index_lines = {
            index_line("ML CAPE", ix.mixed_layer.cape_jkg, 0, "J/kg"),
            index_line("ML CIN", ix.mixed_layer.cin_jkg, 0, "J/kg"),
            index_line("MU CAPE", ix.most_unstable.cape_jkg, 0, "J/kg"),
            index_line("LCL", ix.mixed_layer.lcl_height_m, 0, "m"),
            index_line("LFC", ix.mixed_layer.lfc_height_m, 0, "m"),
            index_line("EL", ix.mixed_layer.el_height_m, 0, "m"),
            index_line("LI", ix.lifted_index, 1, "K"),
            index_line("K index", ix.k_index, 1, ""),
            index_line("TT", ix.totals_totals, 1, ""),
            index_line("PW", ix.precipitable_water_mm, 1, "mm"),
        };
        if (ix.winds) {
            const Kinematics& k = *ix.winds;
            input.index_lines.push_back(index_line("shear 0-6", k.bulk_shear_0_6_ms, 1, "m/s"));
            input.index_lines.push_back(index_line("SRH 0-3", k.srh_0_3_m2s2, 0, "m2/s2"));
            input.index_lines.push_back(index_line("SHIP", k.ship, 1, ""));
            for (const WindLevel& w : winds)
                if (w.pressure_hpa && unusable_wind(w).empty())
                    input.wind_barbs.push_back({*w.pressure_hpa, w.direction_deg, w.speed_ms});
            std::stable_sort(input.wind_barbs.begin(), input.wind_barbs.end(),
                             [](const WindBarb& a, const WindBarb& b) { return a.pressure_hpa > b.pressure_hpa; });
            if (k.hodograph.size() >= 2) {
                HodographDrawing h;
                for (const HodographPoint& p : k.hodograph) {
                    h.height_m.push_back(p.height_m);
                    h.u_ms.push_back(p.u_ms);
                    h.v_ms.push_back(p.v_ms);
                }
                h.right_u_ms = k.right_mover_u_ms;
                h.right_v_ms = k.right_mover_v_ms;
                h.left_u_ms = k.left_mover_u_ms;
                h.left_v_ms = k.left_mover_v_ms;
                input.hodograph = std::move(h);
            }
        }
        if (report.adjusted) input.index_lines.push_back("(adjusted sounding)");
    } catch (const std::exception&) {
        // The page is still drawn, without the parcels: the indices are a context, not the forecast.
    }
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
    if (!run_has_history(result)) {
        // No page of this run; an earlier page at the output (the case
        // folder's case.svg is renamed by the run) must not look like one.
        std::filesystem::path folder = arguments.output.parent_path();
        if (folder.empty()) folder = ".";
        const std::vector<std::string> renames =
            retire_earlier_outputs(folder, {arguments.output.filename().string()});
        std::string also;
        for (const std::string& rename : renames) also += "; the earlier page: " + rename;
        std::fprintf(stderr, "convcast: plot: no page is drawn, the run made no forecast%s\n", also.c_str());
        return exit_status(result.outcome);
    }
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
    if (result.settings && result.sounding)
        add_sounding_indices(input, *result.sounding, *result.settings, arguments.case_dir);
    return write_view_file(arguments.output, svg_page(input), result, "plot");
}

}  // namespace convcast

// convcast grid FILE -o OUT.nc: the forecast and the indices on every column
// of a field on pressure levels (GRIB or netCDF), written as CF netCDF.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"
#include "cli/interrupt_handler.h"
#include "cli/settings_options.h"
#include "common/run_stop.h"
#include "files/files.h"
#include "forecast/settings_text.h"
#include "grid/grid_field.h"
#include "grid/grid_map.h"
#include "grid/grid_output.h"
#include "grid/grid_run.h"
#include "io/case_run.h"

namespace convcast {

namespace {

// Both statics are built on the first call, help before the text that is made from it, and the
// returned reference stays valid until the process ends. The help is joined at run time because
// the settings options bring their own paragraph.
const cli::CommandText& grid_text() {
    static const std::string help = std::string(
    "Runs the cloud model and the indices on every column of a forecast or\n"
    "analysis field on pressure levels, and writes the results as CF netCDF on\n"
    "the file's grid. FILE is GRIB (edition 2 or 1, read with ecCodes) or netCDF\n"
    "(CF conventions; the names of cfgrib, ECMWF and NCEP are known). It must give\n"
    "temperature, geopotential height (or geopotential), a humidity (relative or\n"
    "specific humidity, or dew point) and u and v on pressure levels; the surface\n"
    "pressure, orography, 2 m temperature and humidity and 10 m wind are used\n"
    "where present. Levels below the ground are left out (docs/grid.md says how);\n"
    "the humidity becomes a dew point by the inverse of Bolton's (1980) saturation\n"
    "vapour pressure over water.\n"
    "\n"
    "  -o, --output OUT.nc  the netCDF file to write (required); written whole or\n"
    "                    not at all, an earlier OUT.nc kept until then\n"
    "  --region LAT0,LAT1,LON0,LON1  only the points from LAT0 to LAT1 and from LON0\n"
    "                    eastward to LON1 (degrees; -180-180 or 0-360; LON1 below\n"
    "                    LON0 crosses the date line)\n"
    "  --step N          every N-th point of the rows and of the columns\n"
    "  --time TIME       the valid time to run, of a file that holds several\n"
    "                    (YYYYMMDDHH or YYYY-MM-DDTHH:MM)\n"
    "  -j, --jobs N      threads (default: one per core)\n"
    "  --map FILE.svg    also draw the map page of OUT.nc (docs/grid.md)\n"
    "  -q, --quiet       no progress on the console\n") +
    std::string(cli::settings_options_help) +
    "                    (--surface sets every column's ground values)\n"
    "  -h, --help        this text\n"
    "\n"
    "Progress (columns done, rate, time left) goes to stderr. Ctrl-C stops the run\n"
    "and writes nothing.\n"
    "\n"
    "Exit status: 0 written (some columns may not have run: see the summary and\n"
    "OUT.nc's outcome); 1 usage error; 2 the file or the settings cannot be read or\n"
    "used; 4 OUT.nc cannot be written; 5 internal error; 130 interrupted.\n";
    static const cli::CommandText text{
        "grid",
        "usage: convcast grid FILE -o OUT.nc [--region LAT0,LAT1,LON0,LON1] [--step N] [--time TIME]\n"
        "                     [-j N] [--map FILE.svg] [--quiet] [--set NAME=VALUE ...] [--settings FILE]\n",
        help};
    return text;
}

// Counts interrupts. The signal handler raises it, run_grid gets its address as the stop signal,
// and grid_command reads it again after the run. It has to be a global because a signal handler
// receives nothing but the signal number.
std::atomic<int> grid_interrupts{0};

// Does only what a signal handler may do: an atomic increment and a write(2). Buffered output such
// as fprintf could deadlock or corrupt its buffer if the signal arrived in the middle of another
// print.
extern "C" void on_grid_interrupt(int) {
    ++grid_interrupts;
    // The leading newline moves off a progress line that is being rewritten in place; sizeof text
    // - 1 leaves out the terminating null.
    const char text[] = "\nconvcast grid: interrupted: no further column starts, and nothing is written\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
}


// Rounds to whole seconds before choosing the unit, so 59.6 becomes "1 min 00 s" and never "60 s".
// 3725 s gives "1 h 02 min": 3725 / 60 is 62, and 62 % 60 is 2.
std::string duration_text(double seconds) {
    // Catches the NAN that the progress line passes while there is no rate to estimate from.
    if (!std::isfinite(seconds) || seconds < 0) return "?";
    const long s = std::lround(seconds);
    char text[48];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s / 60 % 60);
    else if (s >= 60) std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld s", s);
    return text;
}

// Joins the settings as NAME=VALUE with single spaces, in the order of setting_fields(), for the
// attribute stored in the netCDF file.
std::string settings_text(const Settings& settings) {
    std::string out;
    for (const SettingField& f : setting_fields())
    {
        if (!out.empty()) out += ' ';
        out.append(f.name);
        out += '=';
        out.append(setting_value_text(f, setting_value(settings, f)));
    }
    return out;
}

}  // namespace

// Works in stages, each with its own exit status: parse the options, read the field and the
// settings, run the columns, write the netCDF file, then draw the map if asked. Nothing is written
// before the run has ended without an interrupt.
int grid_command(std::span<const std::string_view> args) {
    std::optional<std::string> input, output, region_text, time_text, map_path;
    // jobs = 0 means that -j was not given, since the option itself accepts nothing below 1.
    int step = 1, jobs = 0;
    bool quiet = false;
    SettingsChoice choice;
    cli::ArgumentParser parser(grid_text());
    parser.option({"-o", "--output"}, "the netCDF file to write", [&](const cli::OptionValue& v) { output = std::string(v.text); })
        .option({"--region"}, "LAT0,LAT1,LON0,LON1 in degrees",
                [&](const cli::OptionValue& v) {
                    // Parsed here only to check it, so that a malformed region is a usage error
                    // reported before the input file is opened. The text is kept, both for parsing
                    // again below and for the selection attribute.
                    try {
                        (void)grid::parse_region(std::string(v.text));
                    } catch (const std::invalid_argument& e) {
                        throw cli::UsageError("--region '" + std::string(v.text) + "': " + e.what());
                    }
                    region_text = std::string(v.text);
                })
        .option({"--time"}, "YYYYMMDDHH or YYYY-MM-DDTHH:MM",
                [&](const cli::OptionValue& v) {
                    if (!grid::parse_time(std::string(v.text))) v.refuse();
                    time_text = std::string(v.text);
                })
        .option({"--map"}, "the SVG map page to write", [&](const cli::OptionValue& v) { map_path = std::string(v.text); })
        .whole_number({"--step"}, "the points between two that run", 1, 100000, step)
        .whole_number({"-j", "--jobs"}, "threads", 1, 4096, jobs)
        .flag({"-q", "--quiet"}, [&] { quiet = true; })
        .arguments("FILE", 1, [&](const cli::Argument& a) { input = std::string(a.text); });
    cli::add_settings_options(parser, choice);
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    // Checked after parse_or_report, so that --help works without FILE or -o.
    if (!input) return parser.usage_error("the FILE of fields on pressure levels is missing");
    if (!output) return parser.usage_error("-o OUT.nc is missing: the netCDF file to write");

    grid::GridField field;
    grid::GridRunOptions options;
    grid::Selection selection;
    try {
        grid::ReadOptions read;
        if (time_text) read.time = *time_text;
        field = grid::read_grid(*input, read);
        for (const std::string& note : field.notes) std::fprintf(stderr, "convcast grid: note: %s: %s\n", input->c_str(), note.c_str());
        std::optional<grid::Region> region;
        if (region_text) region = grid::parse_region(*region_text);
        selection = grid::select_points(field, region, step);
        // Only the base settings are read here. The --set assignments and --surface travel
        // separately in options.choice.
        options.settings = choice.file ? read_settings(read_run_input(*choice.file, settings_expected), *choice.file)
                                       : default_settings();
    } catch (const grid::GridError& e) {
        std::fprintf(stderr, "convcast grid: %s\n", e.what());
        return exit_code::bad_input;
    } catch (const RunStop& stop) {
        std::fprintf(stderr, "convcast grid: %s\n", stop.what());
        return exit_code::bad_input;
    } catch (const std::exception& e) {
        // The handlers above print the message alone; this last one adds the input name, as a
        // general exception may not say which file it concerns.
        std::fprintf(stderr, "convcast grid: %s: %s\n", input->c_str(), e.what());
        return exit_code::bad_input;
    }
    options.choice = choice;
    // hardware_concurrency may return 0 when the count is unknown; the maximum keeps at least one
    // thread.
    options.threads = jobs > 0 ? static_cast<unsigned>(jobs) : std::max(1U, std::thread::hardware_concurrency());
    options.stop = &grid_interrupts;
    const bool tty = ::isatty(STDERR_FILENO) != 0;
    // Run time in seconds at the last progress line printed. The callback captures it by
    // reference, which holds because run_grid is called while this frame is still alive.
    double last_line = 0;
    if (!quiet) {
        options.progress_every = std::chrono::milliseconds(tty ? 500 : 1000);
        options.on_progress = [&](const grid::Progress& p) {
            const bool end = p.done == p.total;
            // Off a terminal every line stays in the log, so they are thinned to one per ten
            // seconds: after a line at 12 s, one at 21 s is dropped and one at 22 s is printed.
            // The final line always passes.
            if (!tty && !end && p.seconds - last_line < 10) return;
            last_line = p.seconds;
            const double rate = p.seconds > 0 ? static_cast<double>(p.done) / p.seconds : 0;
            // With 200 of 1000 columns done in 50 s the rate is 4 per second, and the remaining
            // 800 take 200 s, shown as "about 3 min 20 s left".
            const double left = rate > 0 ? static_cast<double>(p.total - p.done) / rate : NAN;
            // On a terminal the carriage return rewrites the same line, and the escape sequence
            // clears what a longer earlier line left behind; the newline comes only at the end.
            // The temporary strings behind c_str() live until the call returns.
            std::fprintf(stderr, "%sconvcast grid: %zu of %zu columns, %.1f columns/s, %s\033[K%s",
                         tty ? "\r" : "", p.done, p.total, rate,
                         end ? ("done in " + duration_text(p.seconds)).c_str() : ("about " + duration_text(left) + " left").c_str(),
                         tty && !end ? "" : "\n");
        };
        if (!tty) options.on_progress = [inner = options.on_progress](const grid::Progress& p) { inner(p); };
    }
    std::fprintf(stderr, "convcast grid: %s: %zu x %zu points of %zu x %zu, %zu levels (%s), valid %s; %u threads\n",
                 input->c_str(), selection.columns.size(), selection.rows.size(), field.nx, field.ny,
                 field.levels_hpa.size(), field.format.c_str(), field.valid_time.c_str(), options.threads);
    grid::GridRun run;
    {
        // Reset before the handler is installed; the other way round, an interrupt arriving
        // between the two would be wiped out. The braces end the handler's life as soon as the run
        // returns.
        grid_interrupts = 0;
        const cli::InterruptHandler handler(on_grid_interrupt);
        run = grid::run_grid(field, selection, options);
    }
    // The counter is tested as well as run.stopped, because an interrupt may come when no column
    // is left to hold back. The handler has already announced that nothing is written, and this
    // keeps its word.
    if (run.stopped || grid_interrupts.load() > 0) {
        std::fprintf(stderr, "convcast grid: stopped: %s not written\n", output->c_str());
        return exit_code::interrupted;
    }
    // The outcomes, counted.
    std::map<int, std::size_t> outcomes;
    std::string first_fault[6];
    for (const grid::ColumnResult& c : run.cells) {
        // Points outside the region or between the steps count neither as run nor as failed, so
        // the totals below cover selected columns only.
        if (c.outcome == grid::ColumnOutcome::not_selected) continue;
        const int o = static_cast<int>(c.outcome);
        ++outcomes[o];
        // Keeps one message per kind of failure, the first in cell order that is not empty, so
        // that thousands of failed columns give a single note.
        if (o != 0 && first_fault[o].empty()) first_fault[o] = c.message;
    }
    // Indexed by the number of the outcome, so the order must follow ColumnOutcome; 0 is completed
    // and is skipped in the notes.
    static const char* outcome_names[] = {"completed", "unstable", "input error", "internal error",
                                          "too few levels above the ground"};
    for (const auto& [o, n] : outcomes) {
        if (o == 0) continue;
        std::fprintf(stderr, "convcast grid: note: %zu columns %s%s%s\n", n, outcome_names[o],
                     first_fault[o].empty() ? "" : "; the first: ", first_fault[o].c_str());
    }
    grid::OutputAttributes attributes;
    attributes.version = CONVCAST_VERSION;
    std::string line = "convcast grid";
    for (std::string_view a : args) line += " " + std::string(a);
    attributes.command_line = line;
    // A copy takes the --set assignments, so the attribute shows the values after them while
    // options.settings stays as read.
    Settings shown = options.settings;
    apply_assignments(shown, choice.assignments);
    attributes.settings = settings_text(shown);
    if (choice.surface) {
        char text[80];
        std::snprintf(text, sizeof text, "; --surface %g,%g at every column's lowest level", choice.surface->temperature_c,
                      choice.surface->dew_point_c);
        attributes.settings += text;
    }
    if (region_text) attributes.selection = "--region " + *region_text;
    // With both options this gives, for example, "--region 40,50,0,10 --step 2"; the space is
    // added only when a region comes first.
    if (step > 1) attributes.selection += (attributes.selection.empty() ? "" : " ") + std::string("--step ") + std::to_string(step);
    try {
        grid::write_grid_netcdf(*output, field, selection, run, attributes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast grid: %s\n", e.what());
        return exit_code::file_error;
    }
    // outcomes[0] adds a zero entry when no column completed, so the line then reads 0 and the
    // total is unchanged.
    std::fprintf(stderr, "convcast grid: wrote %s: %zu columns completed of %zu\n", output->c_str(), outcomes[0],
                 [&] { std::size_t n = 0; for (const auto& [o, k] : outcomes) n += k; return n; }());
    if (map_path) {
        try {
            // The map is drawn from the file just written, not from the results in memory, so it
            // shows what OUT.nc holds. If the map fails, OUT.nc stays in place but the status is
            // still file_error.
            const grid::MapInput map = grid::read_map_input(*output);
            std::vector<grid::Coastline> coasts;
            // Coastlines are optional: on failure coasts stays empty and the map is drawn without
            // them.
            try {
                coasts = grid::map_coastlines(map);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "convcast grid: note: the map has no coastlines: %s\n", e.what());
            }
            write_file_atomically(*map_path, grid::map_svg(map, coasts));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast grid: %s: %s\n", map_path->c_str(), e.what());
            return exit_code::file_error;
        }
    }
    // Reached even when some columns failed; the notes and the summary line above tell of those.
    return exit_code::completed;
}

}  // namespace convcast

// convcast series DIR...: the forecast hours of one model run (the case
// folders that 'convcast import FILE.buf --all --into DIR' writes) run as a
// batch, then shown as a time series and drawn as a forecast meteogram.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"
#include "common/text.h"
#include "files/files.h"
#include "io/case_info.h"
#include "tools/series/series.h"

namespace convcast {

namespace {

// These promises are carried out further down and have to change together with it: the default
// meteogram.svg is the initial value of Options::svg, "one per core" is what a job count of 0
// turns into, and "nothing is run then" holds because all folders are checked before the batch
// starts.
constexpr cli::CommandText series_text{
    "series",
    "usage: convcast series DIR... [-o meteogram.svg] [--summary FILE [--format csv|json]] [-j N] [--quiet]\n",
    "Runs every forecast hour of one model run and shows the forecasts hour by hour.\n"
    "Each DIR is a case folder of a forecast hour, or a folder holding them (as\n"
    "'convcast import FILE.buf --all --into DIR' writes them: one folder per hour,\n"
    "STATION_RUNTIME_fHHH). Each hour's case.json names its station, model, run\n"
    "time and forecast hour; every hour must be of the same station and run, each\n"
    "hour once. Every hour runs exactly as 'convcast' run in its folder would (its\n"
    "output.dat, error.log and fort.99 are written there), several at a time.\n"
    "\n"
    "The table on stdout has one row per hour in order of the hour: the valid time,\n"
    "the hour, the thunderstorm forecast, the cloud top and the strongest updraft,\n"
    "the dangerous and especially dangerous hail layers (km above the model's\n"
    "surface), the mixed-layer and most-unstable CAPE and CIN, the lifted index, the\n"
    "0-6 km bulk shear and SHIP of the hour's sounding, and the model's own CAPE\n"
    "(its file's station parameter CAPE).\n"
    "\n"
    "  -o FILE, --output FILE  the forecast meteogram, an SVG page (default:\n"
    "                   meteogram.svg in the current folder): the cloud from base\n"
    "                   to top and the hail layers as bars hour by hour, the\n"
    "                   thunderstorm hours shaded and marked, CAPE and the shear\n"
    "                   below; station, model and run time in the title\n"
    "  --summary FILE   also write the series as CSV or JSON, by the extension\n"
    "                   (.csv, .json) or by --format\n"
    "  --format csv|json the format of the summary file\n"
    "  -j N, --jobs N   run N hours at a time (default: one per core)\n"
    "  -q, --quiet      no progress and no table: only errors and notes on stderr\n"
    "  -h, --help       this text\n"
    "\n"
    "Exit status: 0 when every hour completed; otherwise the largest exit status of\n"
    "the hours (2 bad input, 3 unstable, 4 file error), and 4 when the meteogram or\n"
    "the summary cannot be written; 1 for a usage error, and 2 when a DIR holds no\n"
    "forecast hour or the hours are not of one run (nothing is run then).\n"};

// What the command line chose, with the values that stand when an option is absent. An empty
// summary means that no summary file is written; format stays empty until --format or the
// extension of the summary's name fills it.
struct Options {
    std::vector<std::string> dirs;
    std::string svg = "meteogram.svg";
    std::string summary;
    std::string format;
    // 0 stands for "not given" and cannot be typed, since -j accepts 1 to 4096.
    int workers = 0;
    bool quiet = false;
};

bool is_case_folder(const std::filesystem::path& p) {
    std::error_code error;
    // The error_code overload turns a path that cannot be examined into "not a case folder"
    // instead of an exception, so one odd entry does not end the search.
    return std::filesystem::is_regular_file(p / "input.dat", error);
}

// The case folders of the DIRs: a case folder itself, or the subfolders
// holding an input.dat, by name. Throws std::runtime_error naming a DIR that
// holds none.
std::vector<std::string> case_folders(const std::vector<std::string>& dirs) {
    std::vector<std::string> out;
    for (const std::string& dir : dirs) {
        std::error_code error;
        // A missing path, a plain file and a path that cannot be examined all end here with the
        // same message, as the error code itself is not looked at.
        if (!std::filesystem::is_directory(dir, error))
            throw std::runtime_error(dir + ": no such folder; expected a forecast hour's case folder or a folder of them");
        // A folder with its own input.dat counts as one hour, and its subfolders are not searched,
        // so a case folder nested in another is not picked up.
        if (is_case_folder(dir)) {
            out.push_back(dir);
            continue;
        }
        std::vector<std::string> found;
        // The search goes one level deep. If the folder cannot be opened, the iterator made with
        // the error code equals the end iterator, the loop does not run and the empty check below
        // reports the folder.
        for (const auto& entry : std::filesystem::directory_iterator(dir, error))
            if (entry.is_directory(error) && is_case_folder(entry.path())) found.push_back(entry.path().string());
        if (found.empty())
            throw std::runtime_error(dir + ": holds no input.dat and no case folder holding one; expected the "
                                           "folder that 'convcast import FILE.buf --all --into " + dir + "' writes");
        // Directory iteration has no fixed order, so sorting makes the run order and the folder
        // named first in messages repeatable. Only the folders of this DIR are sorted; the DIRs
        // themselves stay in the order given. A folder reached twice is not dropped here:
        // plan_series refuses it as a repeated hour.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// The keys of every folder's case.json, and the run they share. Throws
// std::runtime_error naming the folder that has none or is of another run.
series::Series plan_series(const std::vector<std::string>& folders, std::vector<series::ForecastKeys>& keys) {
    series::Series s;
    // Forecast hour to the folder that claimed it, kept so that the message about a repeated hour
    // can name both folders.
    std::map<int, std::string> hours;
    for (const std::string& folder : folders) {
        const std::filesystem::path path = std::filesystem::path(folder) / case_info_file_name;
        std::error_code error;
        // Checked before reading so that the user learns which command writes the file, not just
        // that it could not be opened.
        if (!std::filesystem::exists(path, error))
            throw std::runtime_error(path.string() + ": not there; a forecast hour's case.json names its run and hour "
                                                     "('convcast import FILE.buf --all --into DIR' writes it)");
        series::ForecastKeys k;
        try {
            k = series::read_forecast_keys(read_file(path));
        } catch (const CaseInfoError& e) {
            // Rethrown only to put the path in front. Errors thrown by read_file itself are not of
            // this type and pass on as they are to the handler in series_command.
            throw std::runtime_error(path.string() + ": " + e.what());
        }
        // The hour has to be present because it is dereferenced below and again when the hours are
        // sorted; the run time is part of what identifies a run. An empty station or model is not
        // refused, only compared like any other value.
        if (!k.hour || k.run_time.empty())
            throw std::runtime_error(path.string() + ": names no " + std::string(!k.hour ? "forecast_hour" : "run_time") +
                                     "; expected the case.json of a model's forecast hour (a BUFKIT sounding "
                                     "imported with 'convcast import')");
        // True for the first folder alone, since each pass either throws or appends to keys. That
        // folder sets the run, and the later ones must match its station, model and run time
        // exactly, as text.
        if (keys.empty()) {
            s.station = k.station;
            s.model = k.model;
            s.run_time = k.run_time;
        } else if (k.station != s.station || k.model != s.model || k.run_time != s.run_time) {
            throw std::runtime_error(path.string() + ": " + k.station + " " + k.model + " run " + k.run_time +
                                     ", but " + folders.front() + " is " + s.station + " " + s.model + " run " +
                                     s.run_time + "; a series takes the hours of one run");
        }
        // With two folders of the same run that both say hour 3, the second one stops the command
        // here and the message names the first as "also".
        if (const auto it = hours.find(*k.hour); it != hours.end())
            throw std::runtime_error(folder + ": forecast hour " + std::to_string(*k.hour) + " again (also " +
                                     it->second + "); a series takes each hour once");
        hours[*k.hour] = folder;
        // The keys are appended in the order of folders, so keys[i] describes folders[i];
        // series_command relies on this to pair them with the results. k is moved from, so it must
        // not be read after this line.
        keys.push_back(std::move(k));
    }
    return s;
}

}  // namespace

// Works in strict stages: parse, check every folder, run the batch, sort by hour, then write the
// table, the meteogram and the summary. A usage error or an unusable folder returns before any
// hour has run; from the batch on, failures only raise the exit status and the remaining outputs
// are still attempted.
int series_command(std::span<const std::string_view> args) {
    Options options;
    cli::ArgumentParser parser(series_text);
    parser.option({"-o", "--output"}, "the name of the SVG page to write",
                  [&](const cli::OptionValue& v) { options.svg = std::string(v.text); })
        .option({"--summary"}, "the name of the summary file",
                [&](const cli::OptionValue& v) { options.summary = std::string(v.text); })
        .option({"--format"}, "csv or json",
                [&](const cli::OptionValue& v) {
                    // Only these two words may reach options.format, because the writing step
                    // tests for "csv" alone and takes anything else as JSON.
                    if (v.text != "csv" && v.text != "json") v.refuse();
                    options.format = std::string(v.text);
                })
        .whole_number({"-j", "--jobs"}, "the number of hours to run at a time", 1, 4096, options.workers)
        .flag({"-q", "--quiet"}, [&] { options.quiet = true; })
        .arguments("DIR", std::numeric_limits<std::size_t>::max(),
                   [&](const cli::Argument& a) { options.dirs.emplace_back(a.text); });
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    if (options.dirs.empty()) return parser.usage_error("no DIR given: the folder of a model run's forecast hours");
    // An explicit --format wins, so "--summary out.txt --format json" is accepted. Otherwise the
    // lowercased extension decides: "out.CSV" gives ".csv", and dropping the dot leaves "csv". Any
    // other extension is refused now rather than after a long batch.
    if (!options.summary.empty() && options.format.empty()) {
        const std::string extension = lower(std::filesystem::path(options.summary).extension().string());
        if (extension == ".csv" || extension == ".json") options.format = extension.substr(1);
        else
            return parser.usage_error("--summary " + options.summary +
                                      ": cannot tell the format from the extension; expected a name ending in .csv "
                                      "or .json, or --format csv|json");
    }
    // The block above sets a format only when there is a summary, so a format without one can only
    // come from --format.
    if (!options.format.empty() && options.summary.empty())
        return parser.usage_error("--format: no summary file given (--summary FILE)");

    std::vector<std::string> folders;
    std::vector<series::ForecastKeys> keys;
    series::Series s;
    try {
        folders = case_folders(options.dirs);
        s = plan_series(folders, keys);
    } catch (const std::exception& e) {
        // Whatever fails while the folders are planned counts as bad input, and no output file has
        // been touched yet.
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::bad_input;
    }

    batch::BatchOptions batch_options;
    // hardware_concurrency may return 0 when the number of cores is unknown; at least one worker
    // is needed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // No more workers than hours: 8 cores and 3 folders give 3, while -j 2 with 10 folders gives
    // 2. The result is at least 1, because every DIR yielded a folder or case_folders threw.
    batch_options.workers = static_cast<unsigned>(
        std::min<std::size_t>(options.workers > 0 ? static_cast<std::size_t>(options.workers) : cores, folders.size()));
    batch_options.version = CONVCAST_VERSION;
    std::size_t done = 0;
    const std::vector<batch::CaseResult> results = batch::run_batch(
        batch::plan_runs(folders), batch_options, [&](std::size_t, const batch::CaseResult& c) {
            // Counts finished hours, not positions in the list, so the progress runs 1, 2, 3 even
            // when the hours finish out of order. It is a plain variable, so the calls must come
            // one at a time.
            ++done;
            // Quiet drops the progress lines but not the problems: an hour with a message is still
            // reported, and notes are printed either way.
            if (!options.quiet)
                std::fprintf(stderr, "convcast: [%zu/%zu] %s: %s%s%s\n", done, folders.size(), c.folder.c_str(),
                             outcome_name(c.result.outcome), c.result.message.empty() ? "" : ": ",
                             c.result.message.c_str());
            else if (!c.result.message.empty())
                std::fprintf(stderr, "convcast: %s: %s\n", c.folder.c_str(), c.result.message.c_str());
            for (const std::string& note : c.result.notes)
                std::fprintf(stderr, "convcast: %s: note: %s\n", c.folder.c_str(), note.c_str());
        });
    // Pairs by position: results[k] must belong to folders[k] and keys[k], so this has to come
    // before the sort. The results are copied, as the exit status is taken from them below.
    for (std::size_t k = 0; k < results.size(); ++k) s.hours.push_back({keys[k], results[k]});
    // Folder order need not be hour order, for example when the DIR with hour 12 is given before
    // the one with hour 3. Every hour has a value and none occurs twice, as plan_series refused
    // the rest.
    std::stable_sort(s.hours.begin(), s.hours.end(),
                     [](const series::Hour& a, const series::Hour& b) { return *a.keys.hour < *b.keys.hour; });

    // Starts from the outcome of the hours; the writes below combine with it through max, so a
    // failed write can raise the status but not hide a worse one.
    int status = batch::batch_exit_status(results);
    if (!options.quiet) std::fputs(series::series_table(s).c_str(), stdout);
    // Has its own try, so a meteogram that cannot be written does not keep the summary from being
    // written.
    try {
        write_file_atomically(options.svg, series::meteogram_svg(s));
        if (!options.quiet) std::fprintf(stderr, "convcast: meteogram written to %s\n", options.svg.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        status = std::max(status, exit_code::file_error);
    }
    if (!options.summary.empty()) {
        try {
            write_file_atomically(options.summary,
                                  options.format == "csv" ? series::series_csv(s) : series::series_json(s));
            if (!options.quiet) std::fprintf(stderr, "convcast: series written to %s\n", options.summary.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast: %s\n", e.what());
            status = std::max(status, exit_code::file_error);
        }
    }
    return status;
}

}  // namespace convcast

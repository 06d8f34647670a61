// convcast run CASE_DIR...: the plain run in many case folders at once, with
// progress on stderr and a summary table at the end.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <atomic>
#include <csignal>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/interrupt_handler.h"
#include "common/exit_codes.h"
#include "cli/settings_options.h"
#include "common/number_reader.h"
#include "common/text.h"
#include "common/text_output.h"
#include "files/files.h"
#include "tools/batch/batch.h"

namespace convcast {

namespace {

// Both objects are static because CommandText holds only views: `text` points into `help`, and the
// parser keeps copies of those views. `help` must be built before `text`.
const cli::CommandText& run_text() {
    static const std::string help =
        std::string(
            "Runs the forecast in each case folder exactly as 'convcast' run inside that folder\n"
            "would (in_settings.dat and input.dat in, error.log, fort.99 and output.dat out,\n"
            "and beside them output.digest, what made output.dat, for --skip-done), several\n"
            "folders at a time, and ends with a summary table on stdout.\n"
            "\n"
            "  CASE_DIR...       case folders; a folder given twice runs once\n"
            "  --cases FILE      read more case folders from FILE ('-' for stdin), one a line;\n"
            "                    empty lines and lines starting with '#' are skipped\n"
            "  -j N, --jobs N    run N cases at a time (default: one per core)\n"
            "  --quiet, -q       no progress and no table: only errors on stderr, and the\n"
            "                    summary file if asked for\n"
            "  --summary FILE    also write the summary as CSV or JSON, by the extension\n"
            "                    (.csv, .json) or by --format; it is written before the\n"
            "                    first run (a file that cannot be written stops the batch\n"
            "                    before it starts) and again as runs finish, at least once\n"
            "                    a second, so that an interrupted batch keeps the rows done.\n"
            "                    '-' (with --format) writes it on stdout instead of the\n"
            "                    table; on stdout, a FIFO or a device (/dev/stdout) it is\n"
            "                    written once, at the end; through a link, the file the\n"
            "                    link leads to is written\n"
            "  --format csv|json the format of the summary file\n"
            "  --shard I/N       run only shard I of N (I from 1 to N): the cases at\n"
            "                    positions I, I+N, I+2N, ... of the case list, after folders\n"
            "                    given twice are dropped. Every shard must be given the same\n"
            "                    list in the same order (e.g. a glob, which the shell sorts,\n"
            "                    or a sorted --cases file); a Slurm job array can then use\n"
            "                    --shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT with\n"
            "                    --array=1-N.\n") +
        std::string(cli::settings_options_help) +
        "  --vary NAME=A:B:STEP, --vary NAME=a,b,c\n"
        "                    a sweep: one run for each value of the setting NAME (A, A+STEP,\n"
        "                    ... up to B; or the values listed) in every case, each in\n"
        "                    its subfolder CASE_DIR/NAME=VALUE (e.g. cloud_radius_m=2500),\n"
        "                    which gets copies of input.dat and case.json and the\n"
        "                    settings file with VALUE and the values of --set and\n"
        "                    --surface written in: 'convcast' there makes the same run.\n"
        "                    The case folder's own files are left alone. Several --vary\n"
        "                    make a grid: one run for every combination of their values,\n"
        "                    in CASE_DIR/NAME=VALUE,NAME2=VALUE2 (e.g.\n"
        "                    t_surface_c=30,td_surface_c=18). The surface values\n"
        "                    t_surface_c and td_surface_c turn their adjustment on,\n"
        "                    tapering to zero 150 hPa above the ground as with --surface\n"
        "                    (a --set of the switch or the top wins); with --surface,\n"
        "                    --surface gives the base values and --vary the varied one.\n"
        "                    A run whose adjustment leaves a dew point above the\n"
        "                    temperature is not made: its row says so (exit status 2).\n"
        "  --skip-done       do not run again a case (or a sweep's run) that is done: its\n"
        "                    output.digest, written by every run that completes, records\n"
        "                    the same program version, the same value of every setting\n"
        "                    (after --settings, --set, --surface and --vary), the same\n"
        "                    input.dat and wind.dat, and output.dat is the one recorded.\n"
        "                    Its row is read back from output.dat, with the outcome\n"
        "                    'skipped'; any other case runs again, with a note saying\n"
        "                    what changed, and the batch ends with the counts of both\n"
        "  -h, --help        this text\n"
        "  --                the end of the options: the arguments after it are case\n"
        "                    folders, even those starting with '-'\n"
        "\n"
        "The summary has one row per run in the order given: the case folder; the station\n"
        "and time of its case.json when a case has one (see docs/workflow.md); the value\n"
        "used of every setting that --set, --surface or --vary changes, a column each;\n"
        "the cloud top, thickness and updraft, the bottom and top of the dangerous and of\n"
        "the especially dangerous hail layer (heights in km above the lowest level of the\n"
        "sounding), the thunderstorm forecast, the exit status, the outcome, the message\n"
        "and the notes. Values are rounded to 1 decimal as in output.dat; a layer that is\n"
        "absent, and every value of a case without a report, is empty in CSV (RFC 4180\n"
        "quoting, LF line ends) and null in JSON ({\"cases\": [...]}, UTF-8).\n"
        "\n"
        "A run that ends without a report (bad input, a file error, abandoned) renames\n"
        "the output.dat, case.svg and output.digest of an earlier run in its folder to\n"
        "NAME.old (NAME.old.2, ... when taken), and its notes say so.\n"
        "\n"
        "Ctrl-C starts no further run and lets the running ones finish; a second Ctrl-C\n"
        "abandons them (their error.log is empty, their earlier outputs renamed). The\n"
        "summary then holds the runs that finished, and the status is 130.\n"
        "\n"
        "Exit status: 0 when every case completed; otherwise the largest exit status of\n"
        "the cases (2 bad input, 3 unstable, 4 file error, 5 internal error), and 4 at\n"
        "least when the summary file cannot be written; 1 for a usage error, when\n"
        "nothing is run; 130 when stopped by Ctrl-C.\n";
    static const cli::CommandText text{
        "run",
        "usage: convcast run CASE_DIR... [--cases FILE] [-j N] [--quiet] [--summary FILE [--format csv|json]]\n"
        "                    [--shard I/N] [--set NAME=VALUE ...] [--settings FILE] [--surface T,TD]\n"
        "                    [--vary NAME=A:B:STEP | --vary NAME=a,b,c ...] [--skip-done]\n",
        help};
    return text;
}

enum class SummaryFormat { csv, json };

// What parse_options hands to batch_command. After a successful parse `folders` is not empty, and
// `format` is set exactly when `summary_path` is.
struct Options {
    std::vector<std::string> folders;
    // The option itself refuses 0, so 0 can only mean that -j was not given.
    int workers = 0;  // 0: one per core
    bool quiet = false;
    // Empty when no summary file is asked for; "-" stands for standard output.
    std::string summary_path;
    std::optional<SummaryFormat> format;
    std::optional<batch::Shard> shard;
    SettingsChoice settings;
    std::vector<batch::Sweep> sweeps;  // several: a grid of all combinations
    bool skip_done = false;
};

// Any standard exception from reading becomes a UsageError, the one type the loop over the given
// folders in parse_options catches. An unreadable list thus ends as a usage error before anything
// runs.
std::string read_case_list_file(const std::string& name) {
    try {
        return read_input(name);
    } catch (const std::exception& e) {
        throw cli::UsageError("--cases: " + std::string(e.what()));
    }
}

// Compares exactly, so "CSV" is refused here, while format_of_extension accepts it in a file name.
std::optional<SummaryFormat> format_named(std::string_view name) {
    if (name == "csv") return SummaryFormat::csv;
    if (name == "json") return SummaryFormat::json;
    return std::nullopt;
}

std::optional<SummaryFormat> format_of_extension(const std::string& path) {
    // Lowering the extension makes OUT.CSV count as CSV. A file named just ".csv" has no extension
    // for std::filesystem, and neither has "-", so both need --format.
    const std::string extension = lower(std::filesystem::path(path).extension().string());
    if (extension == ".csv") return SummaryFormat::csv;
    if (extension == ".json") return SummaryFormat::json;
    return std::nullopt;
}

// Reads the command line into `options`. Returns the exit status to end with
// when the command is not to run (help, or a bad command line).
std::optional<int> parse_options(std::span<const std::string_view> args, Options& options) {
    // Keeps folders and case lists in one sequence. With "a --cases list b", the folders of the
    // list end up between a and b, which matters because shard positions and summary rows follow
    // this order.
    struct Given {
        std::string name;   // a case folder, or the file after --cases
        bool is_case_list;
    };
    std::vector<Given> given;  // in the order of the command line
    // The handlers below capture `given` and `options` by reference; the parser is local, so it
    // does not outlive them.
    cli::ArgumentParser parser(run_text());
    // The shared settings options write straight into options.settings, which is compared with the
    // sweeps after parsing.
    cli::add_settings_options(parser, options.settings);
    parser.flag({"-q", "--quiet"}, [&] { options.quiet = true; })
        .flag({"--skip-done"}, [&] { options.skip_done = true; })
        .option({"--vary"}, "NAME=A:B:STEP or NAME=a,b,c, e.g. --vary cloud_radius_m=2000:4000:500",
                [&](const cli::OptionValue& v) {
                    batch::Sweep sweep;
                    try {
                        // parse_sweep reports a bad value as std::invalid_argument, which parse
                        // would not catch; it is rethrown as UsageError to get the usual message
                        // and status.
                        sweep = batch::parse_sweep(v.text);
                    } catch (const std::invalid_argument& e) {
                        throw cli::UsageError("--vary " + std::string(e.what()));
                    }
                    // Fields are compared by pointer, so two sweeps clash when they refer to the
                    // same SettingField object, whatever values they list.
                    for (const batch::Sweep& other : options.sweeps)
                        if (other.field == sweep.field)
                            throw cli::UsageError("--vary " + std::string(sweep.field->name) +
                                                  " is given twice; list all its values in one --vary");
                    options.sweeps.push_back(std::move(sweep));
                    // Checked after each --vary, so the option that pushes the grid over the limit
                    // is the one that stops parsing. The sizes multiply: sweeps of 20 and 30
                    // values make 600 runs for every case folder.
                    if (batch::grid_size(options.sweeps) > static_cast<double>(batch::max_sweep_values))
                        throw cli::UsageError("--vary: the grid has " + number_text(batch::grid_size(options.sweeps), 12) +
                                              " runs per case; at most " + std::to_string(batch::max_sweep_values) +
                                              " are run");
                })
        .whole_number({"-j", "--jobs"}, "the number of cases to run at a time", 1, 4096, options.workers)
        .option({"--summary"}, "the name of the summary file",
                [&](const cli::OptionValue& v) { options.summary_path = std::string(v.text); })
        .option({"--format"}, "csv or json",
                [&](const cli::OptionValue& v) {
                    // A refused name leaves `format` empty, but refuse throws, so the command ends
                    // before that can be taken for "not given".
                    options.format = format_named(v.text);
                    if (!options.format) v.refuse();
                })
        .option({"--shard"}, "I/N, two whole numbers with 1 <= I <= N (e.g. 1/4)",
                [&](const cli::OptionValue& v) {
                    std::string error;
                    // parse_shard explains a failure through `error`, so its own text is used here
                    // instead of the general one from refuse.
                    options.shard = batch::parse_shard(v.text, error);
                    if (!options.shard) throw cli::UsageError(error);
                })
        .option({"--cases"}, "the file listing the case folders, or - for stdin",
                [&](const cli::OptionValue& v) { given.push_back({std::string(v.text), true}); })
        .arguments("CASE_DIR", std::numeric_limits<std::size_t>::max(), [&](const cli::Argument& a) {
            // A bare "-" is refused because it is easily meant as stdin; after "--" it is accepted
            // as a folder of that name.
            if (a.text == "-" && !a.after_end_of_options)
                throw cli::UsageError("'-' is not a case folder; use --cases - to read the folders from stdin");
            given.push_back({std::string(a.text), false});
        });
    // Covers help as well as a bad command line: either way the status is passed on and nothing is
    // run.
    if (const std::optional<int> status = parser.parse_or_report(args)) return status;

    // Decided after parsing so that --summary and --format may come in either order. An explicit
    // --format wins over the extension: "--summary rows.csv --format json" writes JSON.
    if (!options.summary_path.empty() && !options.format) {
        options.format = format_of_extension(options.summary_path);
        if (!options.format)
            return parser.usage_error("--summary " + options.summary_path +
                                      ": cannot tell the format from the extension; expected a name ending in .csv "
                                      "or .json, or --format csv|json");
    }
    // A format without a file would have no effect, so it is reported instead of ignored.
    if (options.format && options.summary_path.empty())
        return parser.usage_error("--format: no summary file given (--summary FILE)");
    // --surface gives the base values that --vary varies; --set gives one value, which --vary cannot vary.
    for (const batch::Sweep& sweep : options.sweeps)
        for (const SettingAssignment& a : options.settings.assignments)
            if (a.field == sweep.field)
                return parser.usage_error("--vary " + std::string(sweep.field->name) +
                                          ": the setting is also given by --set; a varied setting takes its values "
                                          "from --vary alone");

    // The case lists are read last, once the rest of the command line is known
    // to be good (--help does not wait for stdin); their folders take their
    // place among the folders given.
    try {
        // Moves the names out of `given`, which is not used again. Each list is expanded at its
        // own place, and a list that cannot be read ends the command through the catch below.
        for (Given& g : given) {
            if (!g.is_case_list) {
                options.folders.push_back(std::move(g.name));
                continue;
            }
            for (std::string& folder : batch::parse_case_list(read_case_list_file(g.name)))
                options.folders.push_back(std::move(folder));
        }
    } catch (const cli::UsageError& error) {
        return parser.usage_error(error.what());
    }

    // Also reached when folders came only from case lists and those held no entries.
    if (options.folders.empty()) return parser.usage_error("no case folder given");
    return std::nullopt;
}

// Formats a duration as M:SS, or H:MM:SS from one hour on. Rounding to whole seconds comes before
// the split, so 59.6 s gives "1:00" and not "0:60"; 3725 s gives "1:02:05".
std::string clock_text(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    return buffer;
}

// Progress on stderr: a bar redrawn in place on a terminal, one line per case
// otherwise, nothing but the errors when quiet.
class Progress {
public:
    // `quiet` prints messages only, `lines` suits a log file because it moves no cursor, and `bar`
    // uses terminal escape sequences.
    enum class Mode { quiet, lines, bar };

    // The clock starts at construction, so the object is made just before the batch starts. `noun`
    // is given in the singular; the output adds the "s".
    Progress(Mode mode, std::size_t total, std::string noun)
        : mode_(mode), total_(total), noun_(std::move(noun)), start_(Clock::now()) {}

    // Shows an empty bar at once, since the first run may take long to finish. With no runs there
    // is nothing to draw.
    void start() {
        if (mode_ == Mode::bar && total_ > 0) draw();
    }

    // Called by one worker at a time.
    void case_done(const batch::CaseResult& c) {
        // The counters are plain integers without a lock, which is enough only as long as calls do
        // not overlap.
        ++done_;
        // An abandoned run counts as done but not as failed, so finish would count it as
        // completed; finish leaves out its closing line after an interruption.
        const bool failed = c.state != batch::RunState::abandoned && c.result.outcome != RunOutcome::completed;
        if (failed) ++failed_;
        const std::string message = c.state == batch::RunState::abandoned ? std::string("abandoned (Ctrl-C)")
                                                                          : c.result.message;
        // A sweep's run is named by its own subfolder; without one the case folder is shown.
        const char* folder = c.run_folder.empty() ? c.folder.c_str() : c.run_folder.c_str();
        const char* outcome = c.state == batch::RunState::skipped     ? "skipped (done with the same inputs)"
                              : c.state == batch::RunState::abandoned ? "abandoned"
                                                                      : outcome_name(c.result.outcome);
        switch (mode_) {
        case Mode::quiet:
            if (!message.empty()) std::fprintf(stderr, "convcast: %s: %s\n", folder, message.c_str());
            break;
        case Mode::lines:
            // For an abandoned run the outcome word already says everything, so the message and
            // its separator are left out.
            std::fprintf(stderr, "convcast: [%zu/%zu] %s: %s%s%s\n", done_, total_, folder, outcome,
                         message.empty() || c.state == batch::RunState::abandoned ? "" : ": ",
                         c.state == batch::RunState::abandoned ? "" : message.c_str());
            print_notes(c);
            break;
        case Mode::bar:
            if (!message.empty() || !c.result.notes.empty()) {
                // Returns to the line start and erases the bar, so that the message replaces it;
                // the bar is then drawn again below the message.
                std::fputs("\r\x1b[K", stderr);
                if (!message.empty()) std::fprintf(stderr, "convcast: %s: %s\n", folder, message.c_str());
                print_notes(c);
                draw();
            } else if (done_ == total_ || Clock::now() - last_draw_ >= std::chrono::milliseconds(200)) {
                draw();
            }
            break;
        }
    }

    void finish(bool interrupted) {
        if (mode_ == Mode::bar && total_ > 0) {
            // Skips the draw when the bar already shows the current count, as it does after an
            // undisturbed batch. The line end then moves the cursor off the bar, so later output
            // starts on a fresh line.
            if (drawn_done_ != done_) draw();
            std::fputc('\n', stderr);
        }
        // After an interruption batch_command prints its own counts, which tell abandoned runs
        // from those not started.
        if (mode_ != Mode::quiet && !interrupted)
            std::fprintf(stderr, "convcast: %zu %s%s in %.1f s: %zu completed, %zu not\n", total_, noun_.c_str(),
                         total_ == 1 ? "" : "s", seconds_since_start(), done_ - failed_, failed_);
    }

private:
    using Clock = std::chrono::steady_clock;

    static void print_notes(const batch::CaseResult& c) {
        const char* folder = c.run_folder.empty() ? c.folder.c_str() : c.run_folder.c_str();
        for (const std::string& note : c.result.notes)
            std::fprintf(stderr, "convcast: %s: note: %s\n", folder, note.c_str());
    }

    // Uses the steady clock, so a change of the system time does not disturb the elapsed or
    // remaining time.
    double seconds_since_start() const {
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

    void draw() {
        constexpr std::size_t bar_width = 30;
        // Integer division rounds down: 7 of 20 runs fill 210 / 20 = 10 of the 30 places, and the
        // bar is full only when every run is done. The test for 0 avoids a division by zero.
        const std::size_t filled = total_ == 0 ? bar_width : done_ * bar_width / total_;
        const double elapsed = seconds_since_start();
        std::string line = "\r\x1b[Kconvcast: [" + std::string(filled, '#') + std::string(bar_width - filled, '.') +
                           "] " + std::to_string(done_) + "/" + std::to_string(total_) + " " + noun_ + "s, " +
                           std::to_string(failed_) + " failed, " + clock_text(elapsed) + " elapsed";
        // Assumes the remaining runs take the average time so far: 3 of 12 done after 60 s gives
        // 20 s each, so "3:00 left". Left out at 0 done, where the average would divide by zero,
        // and at the end.
        if (done_ > 0 && done_ < total_)
            line += ", " + clock_text(elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_)) +
                    " left";
        // The line has no line end, so it is flushed explicitly to appear at once whatever the
        // buffering.
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        last_draw_ = Clock::now();
        drawn_done_ = done_;
    }

    Mode mode_;
    std::size_t total_;
    std::string noun_;  // "case", or "run" for a sweep
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    // Starts at the largest size_t, a count no batch reaches, so that "nothing drawn yet" differs
    // from "drawn at 0".
    std::size_t drawn_done_ = static_cast<std::size_t>(-1);  // cases done at the last draw
    Clock::time_point start_;
    Clock::time_point last_draw_{};
};


// Ctrl-C: the first starts no further run, the second abandons the running ones.
std::atomic<int> interrupts{0};

// Runs as a signal handler, so it is limited to the atomic counter and write(); stdio functions
// are not allowed there, as the signal may have interrupted one of them. The batch sees the count
// through batch_options.stop.
extern "C" void on_interrupt(int) {
    // Takes the count from the increment itself, so each signal acts on its own number. A third or
    // later Ctrl-C repeats the second message.
    const int count = ++interrupts;
    const char* text = count == 1 ? "\nconvcast: interrupted: no further run is started; the running ones finish "
                                    "(Ctrl-C again abandons them)\n"
                                  : "\nconvcast: interrupted again: the running runs are abandoned\n";
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    (void)!::write(STDERR_FILENO, text, length);
}


// The summary file, written whole (atomically) each time: at the start, with
// no rows, to know that it can be written; then as runs finish, at most once
// a second; and at the end. A stream (standard output, a FIFO, a device) is
// written once, at the end, so that its reader gets one summary.
class SummaryFile {
public:
    SummaryFile(OutputTarget target, SummaryFormat format, batch::SummaryLayout layout)
        : target_(std::move(target)), format_(format), layout_(std::move(layout)) {}

    // Writes the rows; returns the error when the file cannot be written.
    std::optional<std::string> write(const std::vector<batch::CaseResult>& rows) {
        // Set before writing, so a failed attempt also waits a second before due asks for the next
        // one.
        last_write_ = std::chrono::steady_clock::now();
        try {
            // Formats all the rows anew each time. Building the text is inside the try block too,
            // so an error there is returned like a failed write.
            write_output(target_, format_ == SummaryFormat::csv ? batch::summary_csv(rows, layout_)
                                                                : batch::summary_json(rows, layout_));
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }

    // Whether the rows so far are written now (a file, a second after the last writing).
    [[nodiscard]] bool due() const {
        // False for a stream whatever the time, because a second writing would append another
        // summary instead of replacing the first.
        return target_.is_file() && std::chrono::steady_clock::now() - last_write_ >= std::chrono::seconds(1);
    }
    [[nodiscard]] bool written_before_the_runs() const { return target_.is_file(); }
    [[nodiscard]] bool on_standard_output() const { return target_.way == OutputTarget::Way::standard_output; }

private:
    OutputTarget target_;
    SummaryFormat format_;
    batch::SummaryLayout layout_;
    std::chrono::steady_clock::time_point last_write_{};
};

}  // namespace

// Works in a fixed order: parse, drop duplicates, take the shard, plan the runs, test the summary
// file, run, report. Each check that can refuse the batch comes before the first run. Returns the
// exit status for the whole command.
int batch_command(std::span<const std::string_view> args) {
    Options options;
    if (const std::optional<int> status = parse_options(args, options)) return *status;

    // Duplicates go before the shard is taken, because the shard positions count unique folders.
    // Otherwise a repeated folder could run in two shards.
    const batch::UniqueCases unique = batch::drop_duplicates(options.folders);
    if (!options.quiet)
        for (const batch::Duplicate& d : unique.duplicates)
            std::fprintf(stderr, "convcast: %s is given more than once (first as %s); it runs once\n",
                         d.folder.c_str(), d.first_given.c_str());

    std::vector<std::string> folders;
    if (options.shard) {
        // The positions index the unique list. A shard may get no case at all, for example when
        // there are more shards than cases, so the code below must cope with an empty list.
        for (const std::size_t p : batch::shard_positions(unique.folders.size(), *options.shard))
            folders.push_back(unique.folders[p]);
        if (!options.quiet)
            std::fprintf(stderr, "convcast: shard %d/%d: %zu of the %zu cases\n", options.shard->index,
                         options.shard->count, folders.size(), unique.folders.size());
    } else {
        folders = unique.folders;
    }
    // Without --vary the runs are the cases themselves; with it each case yields one run per
    // combination. From here on positions and totals count runs, not folders.
    const std::vector<batch::PlannedRun> runs = batch::plan_runs(folders, options.sweeps);

    // The columns: station and time when a case has a case.json, and a value
    // column for every setting the command line changes, the varied ones first.
    batch::SummaryLayout layout;
    layout.case_info = batch::any_case_info(runs);
    layout.indices = true;
    for (const batch::Sweep& sweep : options.sweeps) layout.settings.push_back(sweep.field);
    // The first run stands for all when the columns are chosen, which holds while every run
    // changes the same settings. With no runs, front() would be undefined, so the plain settings
    // are used.
    const SettingsChoice first_run =
        runs.empty() ? options.settings : batch::run_settings_choice(options.settings, runs.front());
    // A varied setting also appears among the changed ones, so fields already listed are skipped
    // to give each setting a single column.
    for (const SettingField* field : first_run.changed_fields())
        if (std::find(layout.settings.begin(), layout.settings.end(), field) == layout.settings.end())
            layout.settings.push_back(field);

    // Stays empty without --summary; the later steps test it before use.
    std::optional<SummaryFile> summary;
    if (!options.summary_path.empty()) {
        std::optional<std::string> error;
        try {
            // Choosing the target can throw before anything is written, hence the try block.
            // Dereferencing the format is valid because parse_options sets it whenever a path is
            // given.
            summary.emplace(options.summary_path == "-" ? standard_output_target() : output_target(options.summary_path),
                            *options.format, layout);
            // A file gets its first, empty summary now, which replaces what an earlier batch left
            // there. A stream is left untouched until the end.
            if (summary->written_before_the_runs()) error = summary->write({});
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (error) {
            std::fprintf(stderr, "convcast: the summary file cannot be written, so nothing is run: %s\n",
                         error->c_str());
            return exit_code::file_error;
        }
    }

    batch::BatchOptions batch_options;
    // The value lies between 0 and 4096, so the conversion to unsigned does not wrap.
    batch_options.workers = static_cast<unsigned>(options.workers);
    // hardware_concurrency may return 0 when the number of cores is unknown; at least one worker
    // is needed to get anything done.
    if (batch_options.workers == 0) batch_options.workers = std::max(1u, std::thread::hardware_concurrency());
    batch_options.settings = options.settings;
    batch_options.skip_done = options.skip_done;
    batch_options.version = CONVCAST_VERSION;
    // Shares the counter that on_interrupt raises, so the batch can tell one Ctrl-C from two
    // without calling back here.
    batch_options.stop = &interrupts;

    // --quiet wins over the terminal test; a redirected stderr gets plain lines without escape
    // sequences.
    const Progress::Mode mode = options.quiet              ? Progress::Mode::quiet
                                : ::isatty(STDERR_FILENO) ? Progress::Mode::bar
                                                          : Progress::Mode::lines;
    Progress progress(mode, runs.size(), options.sweeps.empty() ? "case" : "run");
    // One slot per planned run, filled by position, since runs may finish in a different order
    // than they were given.
    std::vector<std::optional<batch::CaseResult>> finished(runs.size());
    std::optional<std::string> summary_error;
    // Gathers the filled slots in the order of the plan. If runs 3 and 1 are done, the summary
    // lists 1 and then 3, as the final one will.
    const auto rows_so_far = [&] {
        std::vector<batch::CaseResult> rows;
        for (const auto& row : finished)
            if (row) rows.push_back(*row);
        return rows;
    };

    std::vector<batch::CaseResult> results;
    {
        // Cleared before the handler is installed; clearing it afterwards could lose a Ctrl-C
        // pressed in between.
        interrupts = 0;
        // The enclosing block ties the handler's lifetime to the batch, so it is destroyed before
        // the results are reported.
        const cli::InterruptHandler handler(on_interrupt);
        progress.start();
        // Shares `progress`, `finished` and `summary_error` without a lock, so it depends on
        // run_batch making these calls one at a time.
        results = batch::run_batch(runs, batch_options, [&](std::size_t position, const batch::CaseResult& c) {
            progress.case_done(c);
            // Abandoned runs get no slot, so an intermediate summary holds only rows with a real
            // or read-back result.
            if (c.state == batch::RunState::ran || c.state == batch::RunState::skipped) finished[position] = c;
            // The rows are copied only when a writing is due, not for each run. An error is just
            // remembered here: the batch goes on, and a later successful writing clears it.
            if (summary && summary->due()) summary_error = summary->write(rows_so_far());
        });
    }
    // Read once, so that the closing line, the counts and the exit status below agree with each
    // other.
    const bool interrupted = interrupts.load() > 0;
    progress.finish(interrupted);
    if (options.skip_done && !options.quiet) {
        const std::string counts = batch::skip_done_counts(results, options.sweeps.empty() ? "case" : "run");
        std::fprintf(stderr, "convcast: --skip-done: %s\n", counts.c_str());
    }

    // From here `rows` feeds the table, the summary and the status, while `results` still has an
    // entry for every planned run and serves for the counts.
    const std::vector<batch::CaseResult> rows = batch::finished_results(results);
    int status = batch::batch_exit_status(rows);
    // Standard output holds the summary file alone when it is written there.
    if (!options.quiet && !(summary && summary->on_standard_output())) {
        const std::string table = batch::summary_table(rows, layout);
        std::fwrite(table.data(), 1, table.size(), stdout);
        // Flushed so that the table is out before the messages that follow on stderr.
        std::fflush(stdout);
    }
    // Replaces any error from an intermediate writing: only whether the final, complete summary
    // was written affects the status.
    if (summary) summary_error = summary->write(rows);
    if (summary_error) {
        std::fprintf(stderr, "convcast: the summary file was not written: %s\n", summary_error->c_str());
        // Takes the larger status, so an internal error among the runs is not hidden by the lesser
        // file error.
        status = std::max(status, exit_code::file_error);
    }
    if (interrupted) {
        std::size_t abandoned = 0;
        for (const batch::CaseResult& c : results) abandoned += c.state == batch::RunState::abandoned;
        // What is neither finished nor abandoned was not started: of 10 runs with 6 rows and 3
        // abandoned, 1 is left. The unsigned subtraction relies on these groups not overlapping.
        const std::size_t not_started = results.size() - rows.size() - abandoned;
        const char* noun = options.sweeps.empty() ? "cases" : "runs";
        std::fprintf(stderr, "convcast: interrupted: %zu of the %zu %s ran; %zu abandoned, %zu not started%s\n",
                     rows.size(), results.size(), noun, abandoned, not_started,
                     summary ? "; the summary holds the ones that ran" : "");
        // Overrides the status of the runs and of the summary file; a failed summary has already
        // been reported on stderr by then.
        return exit_code::interrupted;
    }
    return status;
}

}  // namespace convcast

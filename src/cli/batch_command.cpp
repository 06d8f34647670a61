// convcast run CASE_DIR...: the plain run in many case folders at once, with
// progress on stderr and a summary table at the end.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "common/text_output.h"
#include "files/files.h"
#include "tools/batch/batch.h"

namespace convcast {

namespace {

constexpr cli::CommandText run_text{
    "run",
    "usage: convcast run CASE_DIR... [--cases FILE] [-j N] [--quiet] [--summary FILE [--format csv|json]]\n"
    "                    [--shard I/N]\n",
    "Runs the forecast in each case folder exactly as 'convcast' run inside that folder\n"
    "would (in_settings.dat and input.dat in, error.log, fort.99 and output.dat out),\n"
    "several folders at a time, and ends with a summary table on stdout.\n"
    "\n"
    "  CASE_DIR...       case folders; a folder given twice runs once\n"
    "  --cases FILE      read more case folders from FILE ('-' for stdin), one a line;\n"
    "                    empty lines and lines starting with '#' are skipped\n"
    "  -j N, --jobs N    run N cases at a time (default: one per core)\n"
    "  --quiet, -q       no progress and no table: only errors on stderr, and the\n"
    "                    summary file if asked for\n"
    "  --summary FILE    also write the summary as CSV or JSON, by the extension\n"
    "                    (.csv, .json) or by --format\n"
    "  --format csv|json the format of the summary file\n"
    "  --shard I/N       run only shard I of N (I from 1 to N): the cases at\n"
    "                    positions I, I+N, I+2N, ... of the case list, after folders\n"
    "                    given twice are dropped. Every shard must be given the same\n"
    "                    list in the same order (e.g. a glob, which the shell sorts,\n"
    "                    or a sorted --cases file); a Slurm job array can then use\n"
    "                    --shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT with\n"
    "                    --array=1-N.\n"
    "  -h, --help        this text\n"
    "  --                the end of the options: the arguments after it are case\n"
    "                    folders, even those starting with '-'\n"
    "\n"
    "The summary has one row per case in the order given: the case folder, the cloud\n"
    "top, thickness and updraft, the bottom and top of the dangerous and of the\n"
    "especially dangerous hail layer, the thunderstorm forecast, the exit status, the\n"
    "outcome, the message and the notes. Values are rounded to 1 decimal as in\n"
    "output.dat; a layer that is absent, and every value of a case without a report,\n"
    "is empty in CSV (RFC 4180 quoting, LF line ends) and null in JSON\n"
    "({\"cases\": [...]}, UTF-8).\n"
    "\n"
    "Exit status: 0 when every case completed; otherwise the largest exit status of\n"
    "the cases (2 bad input, 3 unstable, 4 file error, 5 internal error), and 4 at\n"
    "least when the summary file cannot be written; 1 for a usage error, when\n"
    "nothing is run.\n"};

enum class SummaryFormat { csv, json };

struct Options {
    std::vector<std::string> folders;
    int workers = 0;  // 0: one per core
    bool quiet = false;
    std::string summary_path;
    std::optional<SummaryFormat> format;
    std::optional<batch::Shard> shard;
};

std::string read_case_list_file(const std::string& name) {
    if (name == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    try {
        return read_file(name);
    } catch (const std::exception& e) {
        throw cli::UsageError("--cases: " + std::string(e.what()));
    }
}

std::optional<SummaryFormat> format_named(std::string_view name) {
    if (name == "csv") return SummaryFormat::csv;
    if (name == "json") return SummaryFormat::json;
    return std::nullopt;
}

std::optional<SummaryFormat> format_of_extension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".csv") return SummaryFormat::csv;
    if (extension == ".json") return SummaryFormat::json;
    return std::nullopt;
}

// Reads the command line into `options`. Returns the exit status to end with
// when the command is not to run (help, or a bad command line).
std::optional<int> parse_options(std::span<const std::string_view> args, Options& options) {
    struct Given {
        std::string name;   // a case folder, or the file after --cases
        bool is_case_list;
    };
    std::vector<Given> given;  // in the order of the command line
    cli::ArgumentParser parser(run_text);
    parser.flag({"-q", "--quiet"}, [&] { options.quiet = true; })
        .whole_number({"-j", "--jobs"}, "the number of cases to run at a time", 1, 4096, options.workers)
        .option({"--summary"}, "the name of the summary file",
                [&](const cli::OptionValue& v) { options.summary_path = std::string(v.text); })
        .option({"--format"}, "csv or json",
                [&](const cli::OptionValue& v) {
                    options.format = format_named(v.text);
                    if (!options.format) v.refuse();
                })
        .option({"--shard"}, "I/N, two whole numbers with 1 <= I <= N (e.g. 1/4)",
                [&](const cli::OptionValue& v) {
                    std::string error;
                    options.shard = batch::parse_shard(v.text, error);
                    if (!options.shard) throw cli::UsageError(error);
                })
        .option({"--cases"}, "the file listing the case folders, or - for stdin",
                [&](const cli::OptionValue& v) { given.push_back({std::string(v.text), true}); })
        .arguments("CASE_DIR", std::numeric_limits<std::size_t>::max(), [&](const cli::Argument& a) {
            if (a.text == "-" && !a.after_end_of_options)
                throw cli::UsageError("'-' is not a case folder; use --cases - to read the folders from stdin");
            given.push_back({std::string(a.text), false});
        });
    if (const std::optional<int> status = parser.parse_or_report(args)) return status;

    if (!options.summary_path.empty() && !options.format) {
        options.format = format_of_extension(options.summary_path);
        if (!options.format)
            return parser.usage_error("--summary " + options.summary_path +
                                      ": cannot tell the format from the extension; expected a name ending in .csv "
                                      "or .json, or --format csv|json");
    }
    if (options.format && options.summary_path.empty())
        return parser.usage_error("--format: no summary file given (--summary FILE)");

    // The case lists are read last, once the rest of the command line is known
    // to be good (--help does not wait for stdin); their folders take their
    // place among the folders given.
    try {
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

    if (options.folders.empty()) return parser.usage_error("no case folder given");
    return std::nullopt;
}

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
    enum class Mode { quiet, lines, bar };

    Progress(Mode mode, std::size_t total) : mode_(mode), total_(total), start_(Clock::now()) {}

    void start() {
        if (mode_ == Mode::bar && total_ > 0) draw();
    }

    // Called by one worker at a time.
    void case_done(const batch::CaseResult& c) {
        ++done_;
        const bool failed = c.result.outcome != RunOutcome::completed;
        if (failed) ++failed_;
        const std::string& message = c.result.message;
        switch (mode_) {
        case Mode::quiet:
            if (!message.empty()) std::fprintf(stderr, "convcast: %s: %s\n", c.folder.c_str(), message.c_str());
            break;
        case Mode::lines:
            std::fprintf(stderr, "convcast: [%zu/%zu] %s: %s%s%s\n", done_, total_, c.folder.c_str(),
                         outcome_name(c.result.outcome), message.empty() ? "" : ": ", message.c_str());
            print_notes(c);
            break;
        case Mode::bar:
            if (!message.empty() || !c.result.notes.empty()) {
                std::fputs("\r\x1b[K", stderr);
                if (!message.empty()) std::fprintf(stderr, "convcast: %s: %s\n", c.folder.c_str(), message.c_str());
                print_notes(c);
                draw();
            } else if (done_ == total_ || Clock::now() - last_draw_ >= std::chrono::milliseconds(200)) {
                draw();
            }
            break;
        }
    }

    void finish() {
        if (mode_ == Mode::bar && total_ > 0) {
            if (drawn_done_ != done_) draw();
            std::fputc('\n', stderr);
        }
        if (mode_ != Mode::quiet)
            std::fprintf(stderr, "convcast: %zu case%s in %.1f s: %zu completed, %zu not\n", total_,
                         total_ == 1 ? "" : "s", seconds_since_start(), done_ - failed_, failed_);
    }

private:
    using Clock = std::chrono::steady_clock;

    static void print_notes(const batch::CaseResult& c) {
        for (const std::string& note : c.result.notes)
            std::fprintf(stderr, "convcast: %s: note: %s\n", c.folder.c_str(), note.c_str());
    }

    double seconds_since_start() const {
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

    void draw() {
        constexpr std::size_t bar_width = 30;
        const std::size_t filled = total_ == 0 ? bar_width : done_ * bar_width / total_;
        const double elapsed = seconds_since_start();
        std::string line = "\r\x1b[Kconvcast: [" + std::string(filled, '#') + std::string(bar_width - filled, '.') +
                           "] " + std::to_string(done_) + "/" + std::to_string(total_) + " cases, " +
                           std::to_string(failed_) + " failed, " + clock_text(elapsed) + " elapsed";
        if (done_ > 0 && done_ < total_)
            line += ", " + clock_text(elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_)) +
                    " left";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        last_draw_ = Clock::now();
        drawn_done_ = done_;
    }

    Mode mode_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::size_t drawn_done_ = static_cast<std::size_t>(-1);  // cases done at the last draw
    Clock::time_point start_;
    Clock::time_point last_draw_{};
};

}  // namespace

int batch_command(std::span<const std::string_view> args) {
    Options options;
    if (const std::optional<int> status = parse_options(args, options)) return *status;

    const batch::UniqueCases unique = batch::drop_duplicates(options.folders);
    if (!options.quiet)
        for (const batch::Duplicate& d : unique.duplicates)
            std::fprintf(stderr, "convcast: %s is given more than once (first as %s); it runs once\n",
                         d.folder.c_str(), d.first_given.c_str());

    std::vector<std::string> folders;
    if (options.shard) {
        for (const std::size_t p : batch::shard_positions(unique.folders.size(), *options.shard))
            folders.push_back(unique.folders[p]);
        if (!options.quiet)
            std::fprintf(stderr, "convcast: shard %d/%d: %zu of the %zu cases\n", options.shard->index,
                         options.shard->count, folders.size(), unique.folders.size());
    } else {
        folders = unique.folders;
    }

    unsigned workers = static_cast<unsigned>(options.workers);
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());

    const Progress::Mode mode = options.quiet              ? Progress::Mode::quiet
                                : ::isatty(STDERR_FILENO) ? Progress::Mode::bar
                                                          : Progress::Mode::lines;
    Progress progress(mode, folders.size());
    progress.start();
    const std::vector<batch::CaseResult> results =
        batch::run_cases(folders, workers, [&](std::size_t, const batch::CaseResult& c) { progress.case_done(c); });
    progress.finish();

    int status = batch::batch_exit_status(results);
    if (!options.quiet) {
        const std::string table = batch::summary_table(results);
        std::fwrite(table.data(), 1, table.size(), stdout);
        std::fflush(stdout);
    }
    if (!options.summary_path.empty()) {
        try {
            write_file_atomically(options.summary_path, *options.format == SummaryFormat::csv
                                                            ? batch::summary_csv(results)
                                                            : batch::summary_json(results));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast: the summary file was not written: %s\n", e.what());
            status = std::max(status, exit_code::file_error);
        }
    }
    return status;
}

}  // namespace convcast

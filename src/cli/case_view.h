#pragma once
// What the trace and plot commands share: their command line, the console
// lines of the run (as the plain run prints them) and the writing of the one
// extra file beside the run's own files.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "io/case_run.h"

namespace convcast {

struct ViewCommand {
    std::string_view name;            // "trace"
    std::string_view default_output;  // file name in the case folder
    std::string_view usage;           // the usage text, ending in a line end
    bool accepts_every = false;       // --every N
};

struct ViewArguments {
    std::filesystem::path case_dir = ".";
    std::filesystem::path output;  // as given after -o, else the default in the case folder
    int every = 1;
};

enum class ParseOutcome { run, help, bad_command_line };

// Reads `[CASE_DIR] [-o FILE]` (and `--every N` where accepted). A bad command
// line is reported on the console; the caller returns `command_line_status`.
[[nodiscard]] ParseOutcome parse_view_arguments(std::span<const std::string_view> args, const ViewCommand& command,
                                                ViewArguments& parsed);

inline constexpr int command_line_status = 1;

// The files that the run itself reads or writes in a case folder; the view
// file must be none of them.
[[nodiscard]] bool is_run_file(const std::filesystem::path& case_dir, const std::filesystem::path& output);

// Prints the run's notes, its message and the completion text as the plain run does.
void print_run_result(const RunResult& result);

// Whether the run went far enough to have a time-height history to show.
[[nodiscard]] inline bool run_has_history(const RunResult& result) {
    return result.outcome == RunOutcome::completed || result.outcome == RunOutcome::unstable;
}

// Writes the view file atomically and reports it; returns the exit status of
// the command (the run's status, or the file error's when the file cannot be written).
[[nodiscard]] int write_view_file(const std::filesystem::path& path, const std::string& bytes,
                                  const RunResult& result, std::string_view what);

// The case's name for titles: the last component of its folder.
[[nodiscard]] std::string case_name_of(const std::filesystem::path& case_dir);

}  // namespace convcast

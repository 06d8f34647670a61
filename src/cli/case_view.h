#pragma once
// What the trace and plot commands share: their command line, the console
// lines of the run (as the plain run prints them) and the writing of the one
// extra file beside the run's own files.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "io/case_run.h"

namespace convcast {

struct ViewCommand {
    cli::CommandText text;            // name "trace", its usage and help
    std::string_view default_output;  // file name in the case folder
    bool accepts_every = false;       // --every N
};

struct ViewArguments {
    std::filesystem::path case_dir = ".";
    std::filesystem::path output;  // as given after -o, else the default in the case folder
    int every = 1;
    SettingsChoice settings;  // --set, --settings, --surface
};

// Reads `[CASE_DIR] [-o FILE]` (and `--every N` where accepted) and the
// settings options (settings_options.h). Help and a bad
// command line are reported on the console; then the exit status to end the
// command with is returned, and nothing when the command is to run.
[[nodiscard]] std::optional<int> parse_view_arguments(std::span<const std::string_view> args,
                                                      const ViewCommand& command, ViewArguments& parsed);

// The files that the run itself reads or writes in a case folder; the view
// file must be none of them.
[[nodiscard]] bool is_run_file(const std::filesystem::path& case_dir, const std::filesystem::path& output);

// Prints the settings the choice changed, the run's notes, its message and
// the completion text as the plain run does.
void print_run_result(const RunResult& result, const SettingsChoice& choice = {});

// Whether the run went far enough to have a time-height history to show.
[[nodiscard]] inline bool run_has_history(const RunResult& result) {
    return result.outcome == RunOutcome::completed || result.outcome == RunOutcome::unstable;
}

// Writes the view file atomically and reports it; returns the exit status of
// the command (the run's status, or exit_code::file_error when the file cannot
// be written).
[[nodiscard]] int write_view_file(const std::filesystem::path& path, const std::string& bytes,
                                  const RunResult& result, std::string_view what);

// The case's name for titles: the last component of its folder.
[[nodiscard]] std::string case_name_of(const std::filesystem::path& case_dir);

}  // namespace convcast

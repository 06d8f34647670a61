/*
 * Settles where a view command may write before its case runs, then reports the run and writes
 * that one file. parse_view_arguments fills a ViewArguments and uses is_run_file to turn down an
 * output that would overwrite the run's own files. print_run_result and write_view_file both take
 * the finished RunResult: the first splits it between stderr and stdout, the second turns its
 * outcome into the exit status. No state is kept between calls.
 */
#include "cli/case_view.h"

#include <cstdio>
#include <exception>
#include <limits>

#include "common/exit_codes.h"
#include "cli/settings_options.h"
#include "common/text_output.h"
#include "files/files.h"
#include "io/run_record.h"

namespace convcast {

std::optional<int> parse_view_arguments(std::span<const std::string_view> args, const ViewCommand& command,
                                        ViewArguments& parsed) {
    bool have_output = false;
    cli::ArgumentParser parser(command.text);
    parser.option({"-o", "--output"}, "the name of the file to write", [&](const cli::OptionValue& v) {
        parsed.output = std::filesystem::path(v.text);
        have_output = true;
    });
    // Without accepts_every the parser is never told of --every, and parsed.every keeps the value
    // it came with.
    if (command.accepts_every)
        parser.whole_number({"--every"}, "the step interval of the trace", 1,
                            std::numeric_limits<int>::max(), parsed.every);
    cli::add_settings_options(parser, parsed.settings);
    parser.arguments("CASE_DIR", 1, [&](const cli::Argument& a) { parsed.case_dir = std::filesystem::path(a.text); });
    if (const std::optional<int> status = parser.parse_or_report(args)) return status;

    // The default can only be built after parsing, because it lies in the CASE_DIR just read.
    if (!have_output) parsed.output = parsed.case_dir / std::string(command.default_output);
    if (have_output) {
        std::filesystem::path folder = parsed.output.parent_path();
        // A bare name such as trace.csv has an empty parent path, which stands for the current
        // folder.
        if (folder.empty()) folder = ".";
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            return parser.usage_error("'-o " + parsed.output.string() + "': the folder " + folder.string() +
                                      " does not exist");
    }
    if (is_run_file(parsed.case_dir, parsed.output))
        return parser.usage_error("'-o " + parsed.output.string() +
                                  "' names a file of the run itself; choose another file name");
    if (parsed.settings.file) {
        std::error_code error;
        if (std::filesystem::weakly_canonical(parsed.output, error) ==
            std::filesystem::weakly_canonical(*parsed.settings.file, error))
            return parser.usage_error("'-o " + parsed.output.string() +
                                      "' names the settings file of the run; choose another file name");
    }
    return std::nullopt;
}

// Compares canonical paths, so ./x/../output.dat or a symbolic link to a run file is still
// recognised. weakly_canonical also accepts paths whose last parts do not exist yet, as is usual
// for an output.
bool is_run_file(const std::filesystem::path& case_dir, const std::filesystem::path& output) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(output, error);
    if (error) return false;
    for (const char* name :
         {"in_settings.dat", "input.dat", "output.dat", "error.log", "fort.99", "case.json", run_record_file_name}) {
        const std::filesystem::path run_file = std::filesystem::weakly_canonical(case_dir / name, error);
        if (!error && run_file == target) return true;
    }
    return false;
}

// Notes and the message go to stderr; the completion text goes to stdout, and only for a run that
// completed or became unstable.
void print_run_result(const RunResult& result, const SettingsChoice& choice) {
    cli::print_changed_settings(result, choice);
    for (const std::string& note : result.notes) std::fprintf(stderr, "convcast: note: %s\n", note.c_str());
    if (!result.message.empty()) std::fprintf(stderr, "convcast: %s\n", result.message.c_str());
    if (run_has_history(result)) std::printf("%s\n", completion_text);
}

int write_view_file(const std::filesystem::path& path, const std::string& bytes, const RunResult& result,
                    std::string_view what) {
    try {
        write_file_atomically(path, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: %s\n", e.what());
        return exit_code::file_error;
    }
    std::printf("convcast: %.*s written to %s\n", static_cast<int>(what.size()), what.data(), path.string().c_str());
    // A file written from an unstable run still ends with that run's status, not with plain
    // success.
    return exit_status(result.outcome);
}

std::string case_name_of(const std::filesystem::path& case_dir) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(case_dir, error);
    if (error) full = case_dir;
    // For "." the absolute path /a/b/. normalises to /a/b/, whose filename is empty; the parent
    // path /a/b then gives "b". The root folder has no name even so, and becomes "case".
    full = full.lexically_normal();
    if (full.filename().empty()) full = full.parent_path();
    const std::string name = full.filename().string();
    return name.empty() ? std::string("case") : name;
}

}  // namespace convcast

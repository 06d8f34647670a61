#include "cli/case_view.h"

#include <charconv>
#include <cstdio>
#include <exception>

#include "common/text_output.h"
#include "files/files.h"

namespace convcast {

namespace {

void bad_command_line(const ViewCommand& command, const std::string& message) {
    std::fprintf(stderr, "convcast: %.*s: %s\n", static_cast<int>(command.name.size()), command.name.data(),
                 message.c_str());
    std::fputs(std::string(command.usage).c_str(), stderr);
}

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q += text;
    q += '\'';
    return q;
}

}  // namespace

ParseOutcome parse_view_arguments(std::span<const std::string_view> args, const ViewCommand& command,
                                  ViewArguments& parsed) {
    bool have_case = false;
    bool have_output = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(std::string(command.usage).c_str(), stdout);
            return ParseOutcome::help;
        }
        if (arg == "-o" || (command.accepts_every && arg == "--every")) {
            if (i + 1 >= args.size()) {
                bad_command_line(command, quoted(arg) + " needs a value after it");
                return ParseOutcome::bad_command_line;
            }
            const std::string_view value = args[++i];
            if (arg == "-o") {
                if (value.empty()) {
                    bad_command_line(command, "'-o' is followed by an empty file name");
                    return ParseOutcome::bad_command_line;
                }
                parsed.output = std::filesystem::path(value);
                have_output = true;
            } else {
                int every = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), every);
                if (error != std::errc{} || end != value.data() + value.size() || every < 1) {
                    bad_command_line(command, "'--every' needs a whole number of steps of at least 1, found " +
                                                  quoted(value));
                    return ParseOutcome::bad_command_line;
                }
                parsed.every = every;
            }
            continue;
        }
        if (arg.size() > 1 && arg.front() == '-') {
            bad_command_line(command, "unknown option " + quoted(arg));
            return ParseOutcome::bad_command_line;
        }
        if (have_case) {
            bad_command_line(command, "one case folder expected, found a second one, " + quoted(arg));
            return ParseOutcome::bad_command_line;
        }
        parsed.case_dir = std::filesystem::path(arg);
        have_case = true;
    }
    if (!have_output) parsed.output = parsed.case_dir / std::string(command.default_output);
    if (have_output) {
        std::filesystem::path folder = parsed.output.parent_path();
        if (folder.empty()) folder = ".";
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            bad_command_line(command, "'-o " + parsed.output.string() + "': the folder " + folder.string() +
                                          " does not exist");
            return ParseOutcome::bad_command_line;
        }
    }
    if (is_run_file(parsed.case_dir, parsed.output)) {
        bad_command_line(command, "'-o " + parsed.output.string() +
                                      "' names a file of the run itself; choose another file name");
        return ParseOutcome::bad_command_line;
    }
    return ParseOutcome::run;
}

bool is_run_file(const std::filesystem::path& case_dir, const std::filesystem::path& output) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(output, error);
    if (error) return false;
    for (const char* name : {"in_settings.dat", "input.dat", "output.dat", "error.log", "fort.99"}) {
        const std::filesystem::path run_file = std::filesystem::weakly_canonical(case_dir / name, error);
        if (!error && run_file == target) return true;
    }
    return false;
}

void print_run_result(const RunResult& result) {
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
        return exit_status(RunOutcome::file_error);
    }
    std::printf("convcast: %.*s written to %s\n", static_cast<int>(what.size()), what.data(), path.string().c_str());
    return exit_status(result.outcome);
}

std::string case_name_of(const std::filesystem::path& case_dir) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(case_dir, error);
    if (error) full = case_dir;
    full = full.lexically_normal();
    if (full.filename().empty()) full = full.parent_path();
    const std::string name = full.filename().string();
    return name.empty() ? std::string("case") : name;
}

}  // namespace convcast

// convcast: a forecast of deep convection from one sounding.
// Without arguments it runs the case in the current folder; otherwise the
// first argument names the command.

#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "io/case_run.h"

namespace {

int plain_run() {
    const convcast::RunResult result = convcast::run_case(".");
    for (const std::string& note : result.notes) std::fprintf(stderr, "convcast: note: %s\n", note.c_str());
    if (!result.message.empty()) std::fprintf(stderr, "convcast: %s\n", result.message.c_str());
    if (result.outcome == convcast::RunOutcome::completed || result.outcome == convcast::RunOutcome::unstable)
        std::printf("%s\n", convcast::completion_text);
    return convcast::exit_status(result.outcome);
}

constexpr const char* usage_text =
    "usage: convcast                 run the case in the current folder\n"
    "       convcast import FILE [-o input.dat] [--top HPA] [--index N | --date YYYYMMDDHH]\n"
    "       convcast run CASE_DIR... [-j N] [--quiet] [--summary FILE] [--format csv|json]\n"
    "                    [--shard I/N] [--cases FILE|-]\n"
    "       convcast trace [CASE_DIR] [-o trace.csv] [--every N]\n"
    "       convcast plot [CASE_DIR] [-o case.svg]\n"
    "       convcast indices [CASE_DIR | FILE] [--json]\n"
    "       convcast help [COMMAND]  the options of a command, as 'convcast COMMAND --help'\n"
    "       convcast --version       the version of convcast\n";

struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string_view> args);
};

constexpr Command commands[] = {
    {"import", convcast::import_command},
    {"run", convcast::batch_command},
    {"trace", convcast::trace_command},
    {"plot", convcast::plot_command},
    {"indices", convcast::indices_command},
};

const Command* command_named(std::string_view name) {
    for (const Command& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

int unknown_command(std::string_view name) {
    std::fprintf(stderr, "convcast: unknown %s '%.*s'\n", name.starts_with("-") ? "option" : "command",
                 static_cast<int>(name.size()), name.data());
    std::fputs(usage_text, stderr);
    return convcast::exit_code::usage_error;
}

// convcast help [COMMAND]: the commands, or the help of one.
int help_command(std::span<const std::string_view> args) {
    static constexpr std::string_view help_option[] = {"--help"};
    std::optional<std::string_view> topic;
    convcast::cli::ArgumentParser parser({"help", "usage: convcast help [COMMAND]\n",
                                          "Shows the options of COMMAND (import, run, trace or plot), or without\n"
                                          "COMMAND the commands of convcast.\n"});
    parser.arguments("COMMAND", 1, [&](const convcast::cli::Argument& a) { topic = a.text; });
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    if (!topic) {
        std::fputs(usage_text, stdout);
        return convcast::exit_code::completed;
    }
    if (*topic == "help") return help_command(std::span<const std::string_view>(help_option));
    const Command* command = command_named(*topic);
    if (command == nullptr) return unknown_command(*topic);
    return command->run(std::span<const std::string_view>(help_option));
}

int version_command(std::span<const std::string_view> args) {
    convcast::cli::ArgumentParser parser({"--version", "usage: convcast --version\n", {}});
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    std::printf("convcast %s\n", CONVCAST_VERSION);
    return convcast::exit_code::completed;
}

int run_command(std::string_view name, std::span<const std::string_view> args) {
    if (name == "-h" || name == "--help" || name == "help") return help_command(args);
    if (name == "--version") return version_command(args);
    const Command* command = command_named(name);
    if (command == nullptr) return unknown_command(name);
    return command->run(args);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return plain_run();
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    try {
        return run_command(argv[1], args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: internal error: %s\n", e.what());
        return convcast::exit_code::internal_error;
    }
}

// The plain run: `convcast` in a case folder reads in_settings.dat and
// input.dat there and writes output.dat, error.log and fort.99; the settings
// options change values in memory for this run only.

#include <cstdio>
#include <optional>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/settings_options.h"
#include "io/case_run.h"

namespace convcast {

namespace {

// Runs the model on the current folder and reports the outcome on the console. The options, if
// there are any, are parsed into a RunOptions that run_case then receives; a parser that returns a
// status ends the command before anything is run. Notes and the message go to stderr, the
// completion line to stdout, and the outcome becomes the exit status. The help text is built once,
// on first use, and kept for the life of the process, so the reference handed to the parser stays
// valid.
const cli::CommandText& plain_run_text() {
    static const std::string help =
        std::string("Runs the case in the current folder: reads in_settings.dat and input.dat, writes\n"
                    "output.dat (the forecast), error.log and fort.99, and shows \"Расчет окончен.\"\n"
                    "when done.\n"
                    "\n") +
        std::string(cli::settings_options_help) +
        "  -h, --help        this text\n"
        "\n"
        "A run that makes no report renames the output.dat, case.svg and output.digest\n"
        "of an earlier run in the folder to NAME.old (NAME.old.2, ... when taken), so\n"
        "that no earlier forecast looks current; a note on the console says so.\n"
        "\n"
        "Exit status: 0 completed; 1 usage error (nothing run); 2 bad input; 3 completed,\n"
        "but the model state became non-finite; 4 a file could not be written; 5 internal\n"
        "error.\n";
    static const cli::CommandText text{
        "", "usage: convcast [--set NAME=VALUE ...] [--settings FILE] [--surface T,TD]\n", help};
    return text;
}

}  // namespace

int plain_run_command(std::span<const std::string_view> args) {
    RunOptions options;
    if (!args.empty()) {
        cli::ArgumentParser parser(plain_run_text());
        // The options are registered before parsing and tied to options.settings, the same object
        // that run_case and the printout of changed settings read afterwards.
        cli::add_settings_options(parser, options.settings);
        if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    }
    const RunResult result = run_case(".", options);
    cli::print_changed_settings(result, options.settings);
    for (const std::string& note : result.notes) std::fprintf(stderr, "convcast: note: %s\n", note.c_str());
    if (!result.message.empty()) std::fprintf(stderr, "convcast: %s\n", result.message.c_str());
    // An unstable run also reached its end, so it prints the completion line too; its exit status
    // is what tells a script the two apart.
    if (result.outcome == RunOutcome::completed || result.outcome == RunOutcome::unstable)
        std::printf("%s\n", completion_text);
    return exit_status(result.outcome);
}

}  // namespace convcast

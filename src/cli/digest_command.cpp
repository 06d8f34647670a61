// convcast digest: the plain run of a case folder, and beside its files the
// digest of the whole model state (state_digest.h): the same on every machine
// that computes the same bits.

#include <cstdio>
#include <optional>
#include <string>

#include "cli/case_view.h"
#include "cli/commands.h"
#include "cli/settings_options.h"
#include "io/case_run.h"
#include "tools/digest/state_digest.h"

namespace convcast {

namespace {

// Both locals are static, so the returned reference stays valid after the call. help must stay
// declared before command, which is built from it on the first call.
const ViewCommand& digest_view() {
    static const std::string help =
        std::string("Runs the case in CASE_DIR (default: the current folder) exactly as the plain run,\n"
                    "prints a 64-bit digest of the whole model state after every step (every level\n"
                    "of every table, every scalar, the running forecast), and writes it to FILE.\n"
                    "Two runs with one digest computed the same state bit for bit: compare the\n"
                    "digests of two machines, builds or the browser page, where the report's\n"
                    "decimals would hide a difference in the last bit.\n"
                    "\n"
                    "  -o FILE, --output FILE  the file to write (default: CASE_DIR/state_digest.txt);\n"
                    "                    a relative name is taken from the current folder, and it\n"
                    "                    may not name one of the run's own files\n") +
        std::string(cli::settings_options_help) +
        "  -h, --help        this text\n"
        "\n"
        "Exit status: 0 completed; 1 usage error (nothing run); 2 bad input (no digest);\n"
        "3 completed, but the model state became non-finite (the digest is written);\n"
        "4 a file could not be written; 5 internal error.\n";
    static const ViewCommand command{
        {"digest",
         "usage: convcast digest [CASE_DIR] [-o FILE] [--set NAME=VALUE ...] [--settings FILE]\n"
         "                       [--surface T,TD]\n",
         help},
        "state_digest.txt",
        false};
    return command;
}

}  // namespace

// Runs the case with an observer that feeds the digest, then prints and saves the result. The
// steps depend on their order: record during the run, finish once after it, and only then value.
int digest_command(std::span<const std::string_view> args) {
    ViewArguments arguments;
    if (const std::optional<int> status = parse_view_arguments(args, digest_view(), arguments)) return *status;

    RunDigest digest;
    RunOptions options;
    options.settings = arguments.settings;
    // The lambda captures digest by reference, so digest has to outlive run_case; both are locals
    // of this function, which guarantees it.
    options.observer = [&](const ModelColumn& column, const ForecastSummary& summary) {
        digest.record(column, summary);
    };

    const RunResult result = run_case(arguments.case_dir, options);
    print_run_result(result, arguments.settings);
    // Bad input leaves no model history to digest, so the command ends here with the run's status
    // and writes no digest file. An unstable run passes this test and gets its digest.
    if (!run_has_history(result)) return exit_status(result.outcome);
    // The forecast summary and the freezing level are taken from the finished result, so they can
    // enter the digest only after run_case has returned.
    digest.finish(result.summary, result.freezing_level_km);
    // One string serves both the console and the file, so the two cannot differ.
    const std::string text = digest_text(digest.value());
    std::printf("state digest: %s", text.c_str());
    return write_view_file(arguments.output, text, result, "state digest");
}

}  // namespace convcast

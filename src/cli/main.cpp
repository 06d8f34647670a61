// convcast: a forecast of deep convection from one sounding.
// Without arguments it runs the case in the current folder.

#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/commands.h"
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

void usage(std::FILE* out) {
    std::fputs("usage: convcast                 run the case in the current folder\n"
               "       convcast import FILE [-o input.dat] [--top HPA] [--index N | --date YYYYMMDDHH]\n"
               "       convcast run CASE_DIR... [-j N] [--quiet] [--summary FILE] [--format csv|json]\n"
               "                    [--shard I/N] [--cases FILE|-]\n"
               "       convcast trace [CASE_DIR] [-o trace.csv] [--every N]\n"
               "       convcast plot [CASE_DIR] [-o case.svg]\n"
               "Each command explains its options with --help.\n",
               out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return plain_run();
    const std::string_view command = argv[1];
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    if (command == "import") return convcast::import_command(args);
    if (command == "run") return convcast::batch_command(args);
    if (command == "trace") return convcast::trace_command(args);
    if (command == "plot") return convcast::plot_command(args);
    if (command == "-h" || command == "--help" || command == "help") {
        usage(stdout);
        return 0;
    }
    std::fprintf(stderr, "convcast: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 1;
}

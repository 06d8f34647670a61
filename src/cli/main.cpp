// convcast: a forecast of deep convection from one sounding.
// Without arguments it runs the case in the current folder; otherwise the
// first argument names the command.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"

namespace {

// Turns the command line into one call of a command's function and hands its return value back as
// the exit status of the process. main drops the program's name and starts the plain run when
// nothing is left; otherwise run_command tries the first word as help, version, an option of the
// plain run, a name in the table and last a folder, and the first match wins. The words travel as
// views into argv, without copies. A std::exception that escapes a command ends in main as the
// internal error status.
constexpr const char* usage_text =
    "usage: convcast                 run the case in the current folder: reads in_settings.dat\n"
    "                                (the 53 settings) and input.dat (the sounding: pressure hPa,\n"
    "                                temperature C, dew point C a line, lowest level first),\n"
    "                                writes output.dat (the forecast), error.log and fort.99\n"
    "\n"
    "First steps:\n"
    "  convcast init CASE --from SOUNDING   a case folder with the default settings and the\n"
    "                                       sounding imported (a Wyoming page, IGRA2, ...)\n"
    "  cd CASE && convcast                  run it (add --surface T,TD for the afternoon's\n"
    "                                       temperature and dew point at the ground)\n"
    "  convcast plot                        draw the run on one page: case.svg\n"
    "\n"
    "Commands:\n"
    "       convcast [--set NAME=VALUE ...] [--settings FILE] [--surface T,TD]\n"
    "                                the plain run with settings changed for this run only\n"
    "       convcast init [CASE_DIR] [--from SOURCE [--index N | --date YYYYMMDDHH]] [--set NAME=VALUE ...]\n"
    "                     [--force]\n"
    "       convcast settings [FILE]  the values of a settings file by name, with units\n"
    "       convcast import FILE [-o input.dat] [--top HPA] [--index N | --date YYYYMMDDHH]\n"
    "       convcast run CASE_DIR... [-j N] [--quiet] [--summary FILE] [--format csv|json]\n"
    "                    [--shard I/N] [--cases FILE|-] [--vary NAME=A:B:STEP ...] [--skip-done]\n"
    "       convcast series DIR... [-o meteogram.svg] [--summary FILE]  the forecast hours of a model run\n"
    "       convcast trace [CASE_DIR] [-o trace.csv] [--every N]\n"
    "       convcast plot [CASE_DIR] [-o case.svg]   (also: convcast CASE_DIR)\n"
    "       convcast indices [CASE_DIR | FILE] [--json] [--set NAME=VALUE ...] [--surface T,TD]\n"
    "       convcast grid FILE -o OUT.nc [--region LAT0,LAT1,LON0,LON1] [--step N] [--time TIME] [-j N]\n"
    "                     [--map FILE.svg]   the model on every column of a GRIB or netCDF field\n"
    "       convcast digest [CASE_DIR]  a digest of the run's whole model state, to compare machines\n"
    "       convcast verify SUMMARY --observed OBS.csv --event COND [--forecast WHAT ...]\n"
    "                                the forecasts of a summary scored against observed events\n"
    "       convcast help [COMMAND]  the options of a command, as 'convcast COMMAND --help'\n"
    "       convcast --version       the version of convcast\n";

// One row of the table: run gets the words after the command's name, without the name itself, and
// returns the exit status.
struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string_view> args);
};

// The commands by name, as `convcast NAME ...` and `convcast help NAME` find them.
constexpr Command commands[] = {
    {"init", convcast::init_command},
    {"settings", convcast::settings_command},
    {"import", convcast::import_command},
    {"run", convcast::batch_command},
    {"trace", convcast::trace_command},
    {"digest", convcast::digest_command},
    {"plot", convcast::plot_command},
    {"indices", convcast::indices_command},
    {"series", convcast::series_command},
    {"verify", convcast::verify_command},
    {"grid", convcast::grid_command},
};

// The options of the plain run: `convcast --surface 33,12` is the plain run.
bool is_plain_run_option(std::string_view arg) {
    // An option matches as a whole word or with its value after '='. '--set=A=1' matches '--set',
    // since the character at index 5 is '='; '--settings=f' fails there, where it has 't', and
    // matches on the next turn. The size is compared first because indexing a string_view past its
    // end is undefined.
    for (const std::string_view option : {"--set", "--settings", "--surface"})
        if (arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '='))
            return true;
    // Any other word, '-h' included, is left to run_command.
    return false;
}

// Compares whole names, case included, and returns a pointer into the constant table, which stays
// valid for the whole run, or nullptr when no row matches. Both run_command and help_command look
// names up here, so a new row serves both.
const Command* command_named(std::string_view name) {
    for (const Command& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

int unknown_command(std::string_view name) {
    // The precision in '%.*s' bounds the print to the view's length, since a string_view need not
    // end in a null character; printf takes that precision as an int, hence the cast.
    std::fprintf(stderr, "convcast: unknown %s '%.*s'\n", name.starts_with("-") ? "option" : "command",
                 static_cast<int>(name.size()), name.data());
    // The usage goes to stderr here and to stdout in help_command, where it is the output that was
    // asked for.
    std::fputs(usage_text, stderr);
    return convcast::exit_code::usage_error;
}

// convcast help [COMMAND]: the commands, or the help of one.
int help_command(std::span<const std::string_view> args) {
    // The argument list handed on when help is asked for by topic. It is static, so the spans made
    // from it below never outlive it.
    static constexpr std::string_view help_option[] = {"--help"};
    // Set by the callback below while the parser runs; it stays empty when no COMMAND is given,
    // which selects the general usage.
    std::optional<std::string_view> topic;
    convcast::cli::ArgumentParser parser({"help", "usage: convcast help [COMMAND]\n",
                                          "Shows the options of COMMAND (init, settings, import, run, series, trace,\n"
                                          "plot, indices, grid, digest or verify), or without COMMAND the commands of\n"
                                          "convcast.\n"});
    // At most one topic is declared; the callback writes to the local topic by reference, so
    // parsing has to happen inside this function.
    parser.arguments("COMMAND", 1, [&](const convcast::cli::Argument& a) { topic = a.text; });
    // A status from the parser means that the command ends here with it; an empty optional means
    // go on.
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    if (!topic) {
        std::fputs(usage_text, stdout);
        return convcast::exit_code::completed;
    }
    // 'help' has no row in the table, so it is answered before the lookup, which would report it
    // as unknown. The inner call gets '--help' and not 'help', so it does not come back to this
    // branch.
    if (*topic == "help") return help_command(std::span<const std::string_view>(help_option));
    const Command* command = command_named(*topic);
    if (command == nullptr) return unknown_command(*topic);
    // The command prints its own help, just as for 'convcast plot --help', so each help text is
    // kept only beside its command.
    return command->run(std::span<const std::string_view>(help_option));
}

int version_command(std::span<const std::string_view> args) {
    // No option or argument is declared; the parser is here so that words after '--version' are
    // looked at rather than silently dropped.
    convcast::cli::ArgumentParser parser({"--version", "usage: convcast --version\n", {}});
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    std::printf("convcast %s\n", CONVCAST_VERSION);
    return convcast::exit_code::completed;
}

// `all` is the whole command line after the program's name, its first the command.
int run_command(std::span<const std::string_view> all) {
    // Needs at least one word, because front() of an empty span is undefined; main sees to that.
    // With a single word, subspan(1) is simply empty.
    const std::string_view name = all.front();
    const std::span<const std::string_view> args = all.subspan(1);
    if (name == "-h" || name == "--help" || name == "help") return help_command(args);
    if (name == "--version") return version_command(args);
    // Passes the whole line, not args: in '--surface 33,12' the first word is itself an option,
    // and without it '33,12' would stand alone.
    if (is_plain_run_option(name)) return convcast::plain_run_command(all);
    // The table is asked before the disk, so a command's name wins over a folder of the same name:
    // 'convcast run' is the command, while 'convcast ./run' can reach the folder.
    const Command* command = command_named(name);
    if (command != nullptr) return command->run(args);
    // `convcast CASE_DIR` draws the case, as `convcast plot CASE_DIR`.
    std::error_code error;
    // The overload with an error code returns false instead of throwing when the path can't be
    // examined, so a misspelt command falls through to the usage message. Words that begin with
    // '-' are never tried as folders.
    if (!name.starts_with("-") && std::filesystem::is_directory(std::filesystem::path(name), error))
        return convcast::plot_command(all);
    return unknown_command(name);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Also keeps argv + 1 below from being formed when argc is 0.
        if (argc < 2) return convcast::plain_run_command({});
        // The vector owns only the views; it has to live until run_command returns, as the
        // commands receive spans over it.
        const std::vector<std::string_view> all(argv + 1, argv + argc);
        return run_command(all);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convcast: internal error: %s\n", e.what());
        return convcast::exit_code::internal_error;
    }
}

// The program's own words beside the commands: its version, its usage and
// the help of each command.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "program.h"

namespace convcast {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ProgramRun;
using testing::run_program;
using testing::ScratchDir;

// Runs the program for its version, its help and command lines it must refuse, and compares the
// exit status and both output streams. Help goes to stdout with status 0 and reads the same
// whichever way it is asked for, while a refusal leaves stdout empty, ends with status 1 and puts
// its message and then the usage on stderr. Each run works in a scratch folder, so no case files
// are needed.
TEST(Program, PrintsItsVersion) {
    ScratchDir dir;
    const ProgramRun run = run_program(dir.path(), {"--version"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("convcast ") + CONVCAST_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(Program, HelpListsTheCommands) {
    ScratchDir dir;
    const ProgramRun help = run_program(dir.path(), {"help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, StartsWith("usage: convcast "));
    // These are the starts of the usage lines, so the options behind them can change without
    // touching this list.
    for (const char* line : {"convcast init [CASE_DIR]", "convcast settings [FILE]", "convcast import FILE",
                             "convcast run CASE_DIR...", "convcast trace [CASE_DIR]", "convcast digest [CASE_DIR]",
                             "convcast plot [CASE_DIR]", "convcast help [COMMAND]", "convcast --version"})
        EXPECT_THAT(help.out, HasSubstr(line));
    for (const char* same : {"-h", "--help"}) {
        const ProgramRun run = run_program(dir.path(), {same}, dir.path());
        EXPECT_EQ(run.status, 0) << same;
        EXPECT_EQ(run.out, help.out) << same;
    }
}

TEST(Program, HelpOfACommandIsWhatItsHelpOptionPrints) {
    ScratchDir dir;
    // command is a std::string, not a const char*, so that it can be joined with the literals
    // below.
    for (const std::string command : {"init", "settings", "import", "run", "trace", "plot", "indices", "digest"}) {
        SCOPED_TRACE(command);
        const ProgramRun help = run_program(dir.path(), {"help", command}, dir.path());
        const ProgramRun option = run_program(dir.path(), {command, "--help"}, dir.path());
        EXPECT_EQ(help.status, 0);
        // The space after the name keeps a longer command name with the same beginning from
        // matching.
        EXPECT_THAT(help.out, StartsWith("usage: convcast " + command + " "));
        EXPECT_THAT(help.out, HasSubstr("-h, --help"));
        EXPECT_THAT(help.out, HasSubstr("\nExit status: 0 "));
        EXPECT_EQ(help.out, option.out);
        EXPECT_EQ(help.err, "");
    }
    // help stands apart from the loop, with its whole usage line checked, line break included.
    const ProgramRun itself = run_program(dir.path(), {"help", "help"}, dir.path());
    EXPECT_EQ(itself.status, 0);
    EXPECT_THAT(itself.out, StartsWith("usage: convcast help [COMMAND]\n"));
}

TEST(Program, RefusesWhatItDoesNotKnowWithStatusOne) {
    ScratchDir dir;
    // "help forecast" is reported by the program itself and followed by the general usage, while
    // too many words after help are reported by "convcast help" with that command's own usage.
    const struct {
        std::vector<std::string> args;
        const char* message;  // the first line on stderr
        const char* usage;    // the start of the usage that follows it
    } cases[] = {
        {{"forecast"}, "convcast: unknown command 'forecast'", "usage: convcast "},
        {{"--verbose"}, "convcast: unknown option '--verbose'", "usage: convcast "},
        {{"help", "forecast"}, "convcast: unknown command 'forecast'", "usage: convcast "},
        {{"help", "run", "trace"}, "convcast help: one COMMAND expected, found a second one, 'trace'",
         "usage: convcast help [COMMAND]\n"},
        {{"--version", "now"}, "convcast --version: unexpected argument 'now'", "usage: convcast --version\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ProgramRun run = run_program(dir.path(), c.args, dir.path());
        EXPECT_EQ(run.status, 1);
        // Nothing may reach stdout on a refusal, or a program reading it through a pipe would take
        // the usage for results.
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, StartsWith(std::string(c.message) + "\n" + c.usage));
    }
}

}  // namespace
}  // namespace convcast

// Outputs named by the user as the program writes them: '-' for standard
// output, links, FIFOs and links to the program's own standard output, and
// what cannot be written refused by name. The tests make their own links and
// FIFOs in a scratch folder: nothing of the system's (/dev) is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "program.h"
#include "test_support.h"

namespace convcast::testing {
namespace {

namespace fs = std::filesystem;

const fs::path denver = soundings_dir() / "den_20160730_12z";

// A case folder "case" in `dir`: the example's settings and the Denver sounding.
void make_case(const ScratchDir& dir) {
    fs::create_directories(dir / "case");
    fs::copy_file(example_case() / "in_settings.dat", dir / "case" / "in_settings.dat");
    fs::copy_file(denver / "input.dat", dir / "case" / "input.dat");
}

std::string line_of(const std::string& command) { return shell_quoted(convcast_binary().string()) + " " + command; }

TEST(StandardOutput, ImportWritesTheSoundingAloneOnStdout) {
    const struct {
        const char* name;
        std::string line;  // run in the scratch folder, which holds source.json and a link "stdout-link"
    } cases[] = {
        {"-o -", "import source.json -o -"},
        {"stdin to stdout", "import - -o - < source.json"},
        {"a link to the program's standard output", "import source.json -o stdout-link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directories(dir / "console");
        fs::copy_file(denver / "source.json", dir / "source.json");
        fs::create_symlink("/proc/self/fd/1", dir / "stdout-link");
        const ProgramRun o = run_program_line(dir.path(), c.line, dir / "console");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.out == slurp(denver / "input.dat")) << o.out.substr(0, 200);
        EXPECT_NE(o.err.find(" written to "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(": its 32 winds are not written: wind.dat goes beside an output file, and the output is "
                             "standard output\n"),
                  std::string::npos)
            << o.err;
        EXPECT_TRUE(fs::is_symlink(dir / "stdout-link"));
        for (const char* file : {"input.dat", "wind.dat", "case.json"}) EXPECT_FALSE(fs::exists(dir / file)) << file;
    }
}

// The same summary, byte for byte, in a file, on stdout ('-' and a link to
// the program's stdout: without the table) and through a FIFO (written once,
// at the end, so that its reader gets one whole summary).
TEST(StandardOutput, TheRunSummaryOnStdoutOrAFifoIsTheFilesBytes) {
    ScratchDir dir;
    make_case(dir);
    fs::create_directories(dir / "console");
    ProgramRun o = run_program(dir.path(), {"run", "case", "--summary", "summary.csv"}, dir / "console");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string summary = slurp(dir / "summary.csv");
    ASSERT_EQ(summary.rfind("case,cloud_top_km,", 0), 0u) << summary;
    ASSERT_NE(o.out, summary) << "the table, by default";

    fs::create_symlink("/proc/self/fd/1", dir / "stdout-link");
    for (const char* target : {"-", "stdout-link"}) {
        SCOPED_TRACE(target);
        o = run_program(dir.path(), {"run", "case", "--summary", target, "--format", "csv"}, dir / "console");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, summary);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "stdout-link"));

    ASSERT_EQ(::mkfifo((dir / "summary.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::link((dir / "summary.fifo").c_str(), (dir / "twin").c_str()), 0);
    // cat reads the FIFO; should the FIFO be replaced, opening its twin lets cat go.
    o = run_captured("cd " + shell_quoted(dir.path().string()) + " && { cat summary.fifo > got.csv & " +
                         line_of("run case -q --summary summary.fifo --format csv") + "; status=$?; : 3<>twin; wait; " +
                         "exit $status; }",
                     dir / "console");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(fs::is_fifo(dir / "summary.fifo"));
    EXPECT_EQ(slurp(dir / "got.csv"), summary);
}

TEST(OutputRefused, AFolderIsNamedAndNothingIsWrittenOrRun) {
    ScratchDir dir;
    make_case(dir);
    fs::create_directories(dir / "console");
    fs::create_directories(dir / "folder.csv");
    fs::copy_file(denver / "source.json", dir / "source.json");
    const std::string refusal = "folder.csv: a folder; expected a file, a link to one, a FIFO or a character device\n";

    ProgramRun o = run_program(dir.path(), {"import", "source.json", "-o", "folder.csv"}, dir / "console");
    EXPECT_EQ(o.status, 4);
    EXPECT_NE(o.err.find("convcast: " + refusal), std::string::npos) << o.err;

    o = run_program(dir.path(), {"run", "case", "--summary", "folder.csv"}, dir / "console");
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.err, "convcast: the summary file cannot be written, so nothing is run: " + refusal);
    EXPECT_FALSE(fs::exists(dir / "case" / "output.dat"));
    EXPECT_TRUE(fs::is_empty(dir / "folder.csv"));
    EXPECT_FALSE(fs::exists(dir / "wind.dat"));
}

// '-' reads standard input where one input is read once; the settings file,
// which each run reads by its name, is not taken from there.
TEST(StandardInput, ReadWhereOneInputIsReadOnceAndRefusedForTheSettings) {
    ScratchDir dir;
    make_case(dir);
    fs::create_directories(dir / "console");
    fs::copy_file(denver / "source.json", dir / "source.json");
    testing::spit(dir / "mine.dat", "# my settings\n");

    ProgramRun o = run_program_line(dir.path(), "init fresh --from - < source.json", dir / "console");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "fresh" / "input.dat"), slurp(denver / "input.dat"));
    EXPECT_NE(o.err.find("convcast: standard input: 47 levels (IEM RAOB JSON, "), std::string::npos) << o.err;

    o = run_program_line(dir.path(), "import source.json --all --into cases --settings - < mine.dat", dir / "console");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "cases" / "KDEN_2016073012" / "in_settings.dat"), "# my settings\n");

    const struct {
        const char* line;
        const char* message;
    } refused[] = {
        {"import - --all --into more --settings - < source.json",
         "FILE and --settings are both '-': standard input holds one of them"},
        {"run case --settings - < mine.dat", "--settings '-': the settings are not read from standard input"},
        {"plot case --settings - < mine.dat", "--settings '-': the settings are not read from standard input"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        o = run_program_line(dir.path(), r.line, dir / "console");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(dir / "more"));
    EXPECT_FALSE(fs::exists(dir / "case" / "output.dat"));
}

}  // namespace
}  // namespace convcast::testing

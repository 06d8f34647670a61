// convcast import as a user runs it: output file, messages, exit statuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "test_support.h"

namespace convcast {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::soundings_dir;
using testing::spit;

struct Outcome {
    int status;
    std::string err;
};

// Runs "convcast import ARGS" in `folder`, stderr kept.
Outcome run_import(const std::filesystem::path& folder, const std::string& args) {
    const std::string command = "cd '" + folder.string() + "' && '" + testing::convcast_binary().string() +
                                "' import " + args + " 2> stderr.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(folder / "stderr.txt")};
}

std::string quoted(const std::filesystem::path& p) {
    std::string out = "'";
    out += p.string();
    out += '\'';
    return out;
}

TEST(ImportCommand, WritesInputDatInTheCurrentFolderAndReportsLeftOutLevels) {
    ScratchDir dir;
    const std::filesystem::path case_dir = soundings_dir() / "tfx_19960627_00z";
    const Outcome o = run_import(dir.path(), quoted(case_dir / "source.txt"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "input.dat"), slurp(case_dir / "input.dat"));
    const std::string source = (case_dir / "source.txt").string();
    EXPECT_NE(o.err.find("convcast: " + source + ": line 7 to line 8: 2 levels left out: no temperature, no dew point\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("convcast: " + source + ": line 73: level left out: pressure 165.00 not below 165.00 of line 72\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("line 90 to line 122: 33 levels left out: above the top, 100 hPa\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("78 levels (SPC %RAW%, TFX 960627/0000) written to input.dat\n"), std::string::npos) << o.err;
}

TEST(ImportCommand, OptionsChooseOutputTopAndSounding) {
    ScratchDir dir;
    spit(dir / "two.csv", "p,t,td\n1000,20,10\n850,10,5\n700,0,-5\n");
    Outcome o = run_import(dir.path(), "two.csv -o out.dat --top 800");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "out.dat"), "1000 20 10\n850 10 5\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "input.dat"));

    o = run_import(dir.path(), "--index 2 two.csv");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "convcast: two.csv: sounding 2 asked for, but a CSV file holds one sounding\n");
}

TEST(ImportCommand, FailedImportLeavesTheExistingOutputUntouched) {
    ScratchDir dir;
    const std::string previous = "1000 20 10\n900 15 5\n";
    const struct {
        const char* file;
        std::string content;
        const char* message;
    } bad[] = {
        {"cut.txt",
         "%TITLE%\n OUN\n\n   LEVEL       HGHT       TEMP       DWPT       WDIR       WSPD\n%RAW%\n"
         " 1000.00,    100.00,  20.00,  10.00,  0.00,  0.00\n  900.00,   1000.00,",
         "convcast: cut.txt: line 7: found 3 comma-separated values, expected 6"},
        {"noise.bin", std::string("\0\x13\x37garbage", 10), "convcast: noise.bin: line 1: found \"\\x00\\x137garbage\""},
        {"header.csv", "pressure,temperature\n1000,20\n",
         "convcast: header.csv: line 1: the header names no dew point column"},
    };
    for (const auto& b : bad) {
        spit(dir / "input.dat", previous);
        spit(dir / b.file, b.content);
        const Outcome o = run_import(dir.path(), b.file);
        EXPECT_EQ(o.status, 2) << b.file << ": " << o.err;
        EXPECT_EQ(o.err.rfind(b.message, 0), 0u) << o.err;
        EXPECT_EQ(slurp(dir / "input.dat"), previous) << b.file;
    }
    // Nothing but input.dat and the sources: no temporary file left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 5);  // input.dat, stderr.txt and the three sources
}

TEST(ImportCommand, OptionsTakeTheirValueInlineAndDoubleDashEndsThem) {
    ScratchDir dir;
    spit(dir / "-odd.csv", "p,t,td\n1000,20,10\n850,10,5\n700,0,-5\n");
    const Outcome o = run_import(dir.path(), "--output=out.dat --top=800 -- -odd.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "out.dat"), "1000 20 10\n850 10 5\n");
    EXPECT_NE(o.err.find("convcast: -odd.csv: 2 levels (CSV) written to out.dat\n"), std::string::npos) << o.err;
}

TEST(ImportCommand, UsageErrorsExitWithOne) {
    ScratchDir dir;
    spit(dir / "input.dat", "p,t,td\n1000,20,10\n900,15,5\n");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "the FILE to import is missing"},
        {"input.dat --frobnicate", "unknown option '--frobnicate'"},
        {"input.dat --top", "--top needs a value: a pressure in hPa above 0"},
        {"input.dat --top -5", "--top '-5': expected a pressure in hPa above 0"},
        {"input.dat --top=50hPa", "--top '50hPa': expected a pressure in hPa above 0"},
        {"input.dat --index 0", "--index '0': expected the number of the sounding in the file, a whole number of"},
        {"input.dat --date 2010-06-01", "--date '2010-06-01': expected the date and hour as YYYYMMDDHH"},
        {"input.dat -o ''", "-o '': expected the name of the file to write"},
        {"input.dat --index 1 --date 2010060112", "with --index or with --date, not both"},
        {"input.dat other.dat", "one FILE expected, found a second one, 'other.dat'"},
        {"input.dat", "'input.dat' is the file being imported"},
        {"./input.dat -o input.dat", "'input.dat' is the file being imported"},
    };
    for (const auto& c : cases) {
        const Outcome o = run_import(dir.path(), c.args);
        EXPECT_EQ(o.status, 1) << c.args;
        EXPECT_EQ(o.err.rfind("convcast import: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find("\nusage: convcast import FILE"), std::string::npos) << o.err;
    }
    EXPECT_EQ(slurp(dir / "input.dat"), "p,t,td\n1000,20,10\n900,15,5\n");

    const Outcome help = run_import(dir.path(), "--help > help.txt");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(slurp(dir / "help.txt").rfind("usage: convcast import FILE", 0), 0u);
}

TEST(ImportCommand, SourceThatCannotBeReadExitsWithTwoAndOutputThatCannotBeWrittenWithFour) {
    ScratchDir dir;
    spit(dir / "two.csv", "p,t,td\n1000,20,10\n850,10,5\n");

    const Outcome missing = run_import(dir.path(), "absent.txt");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("convcast: ", 0), 0u);
    EXPECT_NE(missing.err.find("absent.txt"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "input.dat"));

    const Outcome unwritable = run_import(dir.path(), "two.csv -o no_folder/input.dat");
    EXPECT_EQ(unwritable.status, 4) << unwritable.err;
    EXPECT_EQ(unwritable.err.rfind("convcast: ", 0), 0u) << unwritable.err;
    EXPECT_NE(unwritable.err.find("no_folder/input.dat"), std::string::npos) << unwritable.err;
    EXPECT_EQ(unwritable.err.find("written to"), std::string::npos) << unwritable.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "no_folder"));
}

}  // namespace
}  // namespace convcast

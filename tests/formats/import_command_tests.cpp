// convcast import as a user runs it: output file, messages, exit statuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "formats/import.h"
#include "io/case_info.h"
#include "io/case_run.h"
#include "program.h"
#include "test_support.h"

namespace convcast {
namespace {

using testing::ProgramRun;
using testing::ScratchDir;
using testing::shell_quoted;
using testing::slurp;
using testing::soundings_dir;
using testing::spit;

// Runs "convcast import ARGS" in `folder`; the console output is kept in
// `folder`/console, out of the way of the files that the import writes.
ProgramRun run_import(const std::filesystem::path& folder, const std::string& args) {
    // The folder has to exist before the program's output is sent there. create_directories
    // accepts one that is already present, so a test may call this several times in one scratch
    // folder.
    const std::filesystem::path console = folder / "console";
    std::filesystem::create_directories(console);
    // `args` goes into the command line as it stands. That lets tests add redirections such as ">
    // list.txt" or "< down.csv", and it obliges them to put any path that may hold spaces through
    // shell_quoted first.
    return testing::run_program_line(folder, "import " + args, console);
}

// No -o and no --top here, so the run falls back on its defaults: input.dat in the working folder
// and a top of 100 hPa. Each message is searched for on its own, which leaves room for others
// between them.
TEST(ImportCommand, WritesInputDatInTheCurrentFolderAndReportsLeftOutLevels) {
    ScratchDir dir;
    const std::filesystem::path case_dir = soundings_dir() / "tfx_19960627_00z";
    const ProgramRun o = run_import(dir.path(), shell_quoted((case_dir / "source.txt").string()));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "input.dat"), slurp(case_dir / "input.dat"));
    const std::string source = (case_dir / "source.txt").string();
    // Messages name the source by the path given on the command line. The line range includes both
    // ends: 7 to 8 is 2 levels.
    EXPECT_NE(o.err.find("convcast: " + source + ": line 7 to line 8: 2 levels left out: no temperature, no dew point\n"),
              std::string::npos)
        << o.err;
    // Pressure must fall strictly from one level to the next, so a level that repeats the pressure
    // before it (165.00 after 165.00) is dropped and the earlier one stays.
    EXPECT_NE(o.err.find("convcast: " + source + ": line 73: level left out: pressure 165.00 not below 165.00 of line 72\n"),
              std::string::npos)
        << o.err;
    // Again both ends count: 122 - 90 + 1 = 33 levels.
    EXPECT_NE(o.err.find("line 90 to line 122: 33 levels left out: above the top, 100 hPa\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("78 levels (SPC %RAW%, TFX 960627/0000) written to input.dat\n"), std::string::npos) << o.err;
}

TEST(ImportCommand, OptionsChooseOutputTopAndSounding) {
    ScratchDir dir;
    spit(dir / "two.csv", "p,t,td\n1000,20,10\n850,10,5\n700,0,-5\n");
    // Of the levels 1000, 850 and 700 hPa, a top of 800 keeps the first two; 700 lies above it and
    // is dropped.
    ProgramRun o = run_import(dir.path(), "two.csv -o out.dat --top 800");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "out.dat"), "1000 20 10\n850 10 5\n");
    // The name given with -o replaces the default one, so no input.dat appears beside out.dat.
    EXPECT_FALSE(std::filesystem::exists(dir / "input.dat"));

    // The option stands before the file name this time, and the order must not matter. The whole
    // error text is compared, so any extra message would fail the test.
    o = run_import(dir.path(), "--index 2 two.csv");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "convcast: two.csv: sounding 2 asked for, but a CSV file holds one sounding\n");
}

TEST(ImportCommand, FailedImportLeavesTheExistingOutputUntouched) {
    ScratchDir dir;
    const std::string previous = "1000 20 10\n900 15 5\n";
    // `content` is a std::string because noise.bin starts with a NUL byte. Its length of 10 is
    // passed explicitly (three escaped bytes and the seven letters of "garbage"); without it the
    // string would end at the NUL and be empty. The byte \x37 is the character 7, hence
    // "\x137garbage" in the expected message: an escaped \x13 followed by a plain 7.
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
        // Written anew on every pass, so that damage done by one bad source is not carried into
        // the check of the next.
        spit(dir / "input.dat", previous);
        spit(dir / b.file, b.content);
        const ProgramRun o = run_import(dir.path(), b.file);
        EXPECT_EQ(o.status, 2) << b.file << ": " << o.err;
        // rfind with position 0 can match at the very start and nowhere else, which makes this a
        // "starts with" test. The same idiom is used in the tests below.
        EXPECT_EQ(o.err.rfind(b.message, 0), 0u) << o.err;
        EXPECT_EQ(slurp(dir / "input.dat"), previous) << b.file;
    }
    // Nothing but input.dat and the sources: no temporary file left behind.
    int files = 0;
    // The iterator does not descend into subfolders, so the console folder counts as one entry
    // whatever it holds. Counting after the loop covers what all three failed runs may have left.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 5);  // input.dat, the console folder and the three sources
}

TEST(ImportCommand, OptionsTakeTheirValueInlineAndDoubleDashEndsThem) {
    ScratchDir dir;
    spit(dir / "-odd.csv", "p,t,td\n1000,20,10\n850,10,5\n700,0,-5\n");
    // Without the "--" the leading dash of -odd.csv would make it look like an option. The values
    // of --output and --top are joined on with "=", the form that the previous tests do not use.
    const ProgramRun o = run_import(dir.path(), "--output=out.dat --top=800 -- -odd.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "out.dat"), "1000 20 10\n850 10 5\n");
    // A CSV file names no station or time, so the summary gives the format alone in its brackets.
    // The 2 levels are those left by the top of 800 hPa.
    EXPECT_NE(o.err.find("convcast: -odd.csv: 2 levels (CSV) written to out.dat\n"), std::string::npos) << o.err;
}

TEST(ImportCommand, UsageErrorsExitWithOne) {
    ScratchDir dir;
    // The source bears the default output name on purpose: importing it without -o would make the
    // program write over the file it is reading. The last two cases below depend on this.
    spit(dir / "input.dat", "p,t,td\n1000,20,10\n900,15,5\n");
    // Some rows differ from their neighbours in one detail: "--top" ends the line and has no value
    // at all, while in "--top -5" the next word is taken as the value despite its dash and is then
    // refused as a number. "./input.dat" and "input.dat" are two spellings of one file, and the
    // clash must still be seen.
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
        const ProgramRun o = run_import(dir.path(), c.args);
        // Status 1 stands for a wrong command line. Trouble with the contents of the source gives
        // 2 and an output that cannot be written gives 4, as other tests here check.
        EXPECT_EQ(o.status, 1) << c.args;
        // Usage errors start with "convcast import: ", unlike the "convcast: " of messages about a
        // source or an output, and the usage text follows on a new line.
        EXPECT_EQ(o.err.rfind("convcast import: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find("\nusage: convcast import FILE"), std::string::npos) << o.err;
    }
    // Checked once after all the cases: none of the refused commands may have touched the source,
    // not even those that name it as the output.
    EXPECT_EQ(slurp(dir / "input.dat"), "p,t,td\n1000,20,10\n900,15,5\n");

    // Help that was asked for is a success: it goes to standard output, caught here by the
    // redirection, and standard error stays empty. After a usage error the same text goes to
    // standard error instead.
    const ProgramRun help = run_import(dir.path(), "--help > help.txt");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(slurp(dir / "help.txt").rfind("usage: convcast import FILE", 0), 0u);
}

TEST(ImportCommand, SourceThatCannotBeReadExitsWithTwoAndOutputThatCannotBeWrittenWithFour) {
    ScratchDir dir;
    spit(dir / "two.csv", "p,t,td\n1000,20,10\n850,10,5\n");

    const ProgramRun missing = run_import(dir.path(), "absent.txt");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("convcast: ", 0), 0u);
    EXPECT_NE(missing.err.find("absent.txt"), std::string::npos) << missing.err;
    // An unreadable source must not leave an empty or partial output behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "input.dat"));

    // The source is good, so the failure can come from the output alone. The parent folder is not
    // created on the user's behalf, and the closing "written to" message must not appear.
    const ProgramRun unwritable = run_import(dir.path(), "two.csv -o no_folder/input.dat");
    EXPECT_EQ(unwritable.status, 4) << unwritable.err;
    EXPECT_EQ(unwritable.err.rfind("convcast: ", 0), 0u) << unwritable.err;
    EXPECT_NE(unwritable.err.find("no_folder/input.dat"), std::string::npos) << unwritable.err;
    EXPECT_EQ(unwritable.err.find("written to"), std::string::npos) << unwritable.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "no_folder"));
}

// Gives tests/data itself, despite the name, so paths to the format samples still have to add
// "formats".
std::filesystem::path formats_data() { return testing::source_dir() / "tests" / "data"; }

// getline drops the newline and reports no extra line after a final one: "a\nb\n" gives two
// entries, and an empty text gives none. The size can therefore be compared directly with a number
// of rows.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Multi-sounding files of each kind; IGRA2 and IEM JSON made of stored ones,
// as those formats allow.
struct SplitCase {
    const char* file;  // written into the scratch folder when `content` is set
    std::string content;
    // Used in place, without copying, when `content` is empty.
    std::filesystem::path stored;
    int soundings;
    // Expected name of one folder, station and time joined by an underscore. The test looks for it
    // anywhere in the list, so it need not sort first.
    const char* first_folder;
    // Such a case is passed over when bufr_supported() says no.
    bool needs_bufr;
};

std::vector<SplitCase> split_cases() {
    const std::string igra2 = slurp(soundings_dir() / "brw_20100601_12z" / "extracted.txt");
    // Cuts out what lies between the first '[' and the last ']', so that nested arrays do not end
    // it early. For {"profiles": [{x}]} the brackets are at 13 and 17, and the 17 - 13 - 1 = 3
    // characters from 14 on are {x}. The document must contain both brackets, with the array of
    // profiles as the outermost one.
    const auto inner = [](const std::string& doc) {
        return doc.substr(doc.find('[') + 1, doc.rfind(']') - doc.find('[') - 1);
    };
    const std::string json = "{\"profiles\": [" + inner(slurp(soundings_dir() / "oun_20110414_18z" / "extracted.json")) +
                             ", " + inner(slurp(soundings_dir() / "den_20160730_12z" / "source.json")) + "]}\n";
    // The doubled IGRA2 text holds two soundings of the same station and time, so their folder
    // names collide and both must still be written. In the TEMP case the folder name has just day
    // and hour (0500), in line with the "day 05 00Z" that --list prints for that file.
    return {
        {"igra2.txt", igra2 + igra2, {}, 2, "USM00070026_2010060112", false},
        {"raob.json", json, {}, 2, "KOUN_2011041418", false},
        {"", {}, formats_data() / "wyoming-indices" / "94610_2014_07_0100_3112", 62, "94610_2014070100", false},
        {"", {}, formats_data() / "formats" / "temp" / "A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt", 7,
         "47401_0500", false},
        {"", {}, formats_data() / "formats" / "bufr" / "IUSD40_OKLI.bufr", 4, "11520_2007112018", true},
    };
}

// Compares two routes to the same data: one run with --all, then one run with --index for each N.
// The results must agree as a set, whatever folder each sounding landed in.
TEST(ImportAllCommand, EachFolderHoldsWhatIndexNGives) {
    for (const SplitCase& c : split_cases()) {
        if (c.needs_bufr && !bufr_supported()) continue;
        ScratchDir dir;
        std::filesystem::path file = c.stored;
        if (!c.content.empty()) {
            file = dir / c.file;
            spit(file, c.content);
        }
        SCOPED_TRACE(file.filename().string());
        const ProgramRun o = run_import(dir.path(), shell_quoted(file.string()) + " --all --into cases");
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> folders;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "cases"))
            folders.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting makes folders[0] below the same on
        // every run.
        std::sort(folders.begin(), folders.end());
        // Has to stop the test on a mismatch, because folders[0] is read further down and needs at
        // least one entry.
        ASSERT_EQ(folders.size(), static_cast<std::size_t>(c.soundings));
        EXPECT_NE(std::find(folders.begin(), folders.end(), c.first_folder), folders.end()) << c.first_folder;

        // The folders hold, between them, the N-th sounding for every N.
        std::vector<std::string> written, chosen;
        for (const std::string& f : folders) {
            const std::filesystem::path folder = dir / "cases" / f;
            written.push_back(slurp(folder / "input.dat"));
            // Every folder gets the same settings, so each is held against the first.
            EXPECT_EQ(slurp(folder / "in_settings.dat"), slurp(dir / "cases" / folders[0] / "in_settings.dat"));
            const CaseInfo info = read_case_info(slurp(folder / "case.json"));
            // The program was given a path, but case.json records the bare file name.
            EXPECT_EQ(info.source, file.filename().string());
            EXPECT_FALSE(info.station.empty());
        }
        // Soundings are numbered from 1. The reference files go beside the cases folder, not into
        // it, so they cannot be mistaken for its contents.
        for (int n = 1; n <= c.soundings; ++n) {
            const std::string ref = "ref" + std::to_string(n) + ".dat";
            const ProgramRun one =
                run_import(dir.path(), shell_quoted(file.string()) + " --index " + std::to_string(n) + " -o " + ref);
            ASSERT_EQ(one.status, 0) << one.err;
            chosen.push_back(slurp(dir / ref));
        }
        // Folder names do not follow the order in the file, hence the sorting of both lists before
        // they are compared. Repeats still count: the two equal IGRA2 soundings must occur twice
        // on each side.
        std::sort(written.begin(), written.end());
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(written, chosen);
    }
}

TEST(ImportAllCommand, NamesMeetWithSuffixesAndCaseJsonTellsWhatWasLeftOut) {
    ScratchDir dir;
    const std::string igra2 = slurp(soundings_dir() / "brw_20100601_12z" / "extracted.txt");
    // Three copies of one sounding want the same folder name. The first gets it bare, the next two
    // get _2 and _3, and none may overwrite another.
    spit(dir / "igra2.txt", igra2 + igra2 + igra2);
    spit(dir / "mine.dat", "# my settings\n");
    const ProgramRun o = run_import(dir.path(), "igra2.txt --all --into cases --settings mine.dat");
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* name : {"USM00070026_2010060112", "USM00070026_2010060112_2", "USM00070026_2010060112_3"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path folder = dir / "cases" / name;
        EXPECT_EQ(slurp(folder / "input.dat"), slurp(soundings_dir() / "brw_20100601_12z" / "input.dat"));
        EXPECT_EQ(slurp(folder / "in_settings.dat"), "# my settings\n");
        const std::string json = slurp(folder / "case.json");
        const CaseInfo info = read_case_info(json);
        EXPECT_EQ(info.station, "USM00070026");
        EXPECT_EQ(info.time, "2010-06-01T12:00Z");
        EXPECT_EQ(info.source, "igra2.txt");
        EXPECT_EQ(info.description, "USM00070026 2010-06-01 12Z");
        // The raw text is searched here, since these checks concern keys and their order. The
        // searches stop before the counts, so the numbers themselves are not checked.
        EXPECT_NE(json.find("\"left_out\": {\"count\": "), std::string::npos) << json;
        EXPECT_NE(json.find("\"top_hpa\": 100, \"reasons\": {\"missing_value\": "), std::string::npos) << json;
    }
    // The default settings are those 'convcast init' writes.
    ScratchDir other;
    spit(other / "igra2.txt", igra2);
    ASSERT_EQ(run_import(other.path(), "igra2.txt --all --into cases").status, 0);
    // The console folder already exists: run_import made it for the run just above.
    ASSERT_EQ(testing::run_program(other.path(), {"init", "fresh"}, other / "console").status, 0);
    EXPECT_EQ(slurp(other / "cases" / "USM00070026_2010060112" / "in_settings.dat"),
              slurp(other / "fresh" / "in_settings.dat"));
}

TEST(ImportAllCommand, RefusesToOverwriteWithoutForceAndSkipsUnusableSoundings) {
    ScratchDir dir;
    const std::string igra2 = slurp(soundings_dir() / "brw_20100601_12z" / "extracted.txt");
    const std::size_t second_line = igra2.find('\n') + 1;
    // Keeps the header line and the first level line, including the newline that ends it.
    std::string one_level = igra2.substr(0, igra2.find('\n', second_line) + 1);
    // IGRA2 is a fixed-column format, so each replacement must be as wide as what it replaces.
    // Offset 32 holds the number of levels, which has to agree with the single level line left;
    // offset 13 holds the year, and 2011 gives this sounding a folder name of its own.
    one_level.replace(32, 4, "   1");
    one_level.replace(13, 4, "2011");
    spit(dir / "igra2.txt", igra2 + one_level);
    ProgramRun o = run_import(dir.path(), "igra2.txt --all --into cases");
    // A skipped sounding does not fail the run as long as another one can be used.
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("convcast: igra2.txt: sounding 2 (USM00070026 2011-06-01 12Z): skipped: 1 level with "
                         "pressure, temperature and dew point at or below the top (100 hPa); a sounding needs at least 2\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("1 of 2 soundings (IGRA2) written into cases, 1 skipped\n"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "cases" / "USM00070026_2011060112"));

    // A marker text that no import would write, so the checks below can tell a file left alone
    // from one written again.
    spit(dir / "cases" / "USM00070026_2010060112" / "input.dat", "mine\n");
    o = run_import(dir.path(), "igra2.txt --all --into cases");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("--force overwrites them"), std::string::npos) << o.err;
    EXPECT_EQ(slurp(dir / "cases" / "USM00070026_2010060112" / "input.dat"), "mine\n");
    o = run_import(dir.path(), "igra2.txt --all --into cases --force");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "cases" / "USM00070026_2010060112" / "input.dat"),
              slurp(soundings_dir() / "brw_20100601_12z" / "input.dat"));

    // None usable: status 2, nothing written.
    spit(dir / "short.txt", one_level + one_level);
    o = run_import(dir.path(), "short.txt --all --into none");
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("none of its 2 soundings can be used; nothing written"), std::string::npos) << o.err;
    // Even the target folder is not created when there is nothing to put in it.
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST(ImportAllCommand, ListPrintsOneAlignedLineASounding) {
    // The number column is as wide as the largest number needs: with 59 soundings the first row
    // starts " 1", with 7 it starts "1". The last figure in a row is the count of usable levels,
    // so the 78 for TFX is the same 78 that a plain import reports.
    const struct {
        std::filesystem::path file;
        std::size_t soundings;
        const char* first_row;
        bool needs_bufr;
    } cases[] = {
        {formats_data() / "wyoming-indices" / "94610_2014_01_0100_3112", 59, " 1  94610    2014-01-01 00Z      34", false},
        {formats_data() / "formats" / "temp" / "A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt", 7,
         "1  47401    day 05 00Z       7", false},
        {formats_data() / "formats" / "bufr" / "IUSD40_OKLI.bufr", 4, "1  11520    2007-11-20 18Z      60", true},
        {soundings_dir() / "tfx_19960627_00z" / "source.txt", 1, "1  TFX      1996-06-27 00Z      78", false},
    };
    for (const auto& c : cases) {
        if (c.needs_bufr && !bufr_supported()) continue;
        SCOPED_TRACE(c.file.filename().string());
        ScratchDir dir;
        const ProgramRun o = run_import(dir.path(), shell_quoted(c.file.string()) + " --list > list.txt");
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<std::string> lines = lines_of(slurp(dir / "list.txt"));
        // One more line than soundings, for the header. The check also guards lines[0] and
        // lines[1] below.
        ASSERT_EQ(lines.size(), c.soundings + 1);
        EXPECT_NE(lines[0].find("station"), std::string::npos);
        EXPECT_EQ(lines[1], c.first_row);
        // Equal length of all lines, header included, stands in for a check that the columns line
        // up.
        for (const std::string& line : lines) EXPECT_EQ(line.size(), lines[0].size()) << line;
    }
    // With --top the counts follow.
    ScratchDir dir;
    const std::filesystem::path spc = soundings_dir() / "tfx_19960627_00z" / "source.txt";
    ASSERT_EQ(run_import(dir.path(), shell_quoted(spc.string()) + " --list --top 500 > list.txt").status, 0);
    const ProgramRun cut = run_import(dir.path(), shell_quoted(spc.string()) + " --top 500 -o cut.dat");
    ASSERT_EQ(cut.status, 0);
    // input.dat files have one line per level, so the lines of cut.dat give the expected count.
    // The six spaces before it fit a count of two digits; the column is aligned to the right and
    // would have seven before a single digit.
    EXPECT_EQ(lines_of(slurp(dir / "list.txt"))[1],
              "1  TFX      1996-06-27 00Z      " + std::to_string(lines_of(slurp(dir / "cut.dat")).size()));
}

TEST(ImportCommand, StandardInputNotesAndUsageOfTheNewOptions) {
    ScratchDir dir;
    const std::filesystem::path case_dir = soundings_dir() / "oun_19990504_00z";
    // "-" as the FILE means standard input, fed here by the redirection. Messages then say
    // "standard input" where the file name would stand.
    ProgramRun o = run_import(dir.path(), "- < " + shell_quoted((case_dir / "source.txt").string()));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "input.dat"), slurp(case_dir / "input.dat"));
    EXPECT_NE(o.err.find("convcast: standard input: "), std::string::npos) << o.err;

    // Listed from the top down, 500 hPa before 1000. The levels must be turned round before the
    // check for falling pressure, which would otherwise drop the second one.
    spit(dir / "down.csv", "p,t,td\n500,-10,-20\n1000,20,10\n");
    o = run_import(dir.path(), "- -o down.dat < down.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(dir / "down.dat"), "1000 20 10\n500 -10 -20\n");
    EXPECT_NE(o.err.find("convcast: standard input: note: the pressures rise down the file: the sounding is listed "
                         "from the top down; its levels are read from the last line up, lowest first\n"),
              std::string::npos)
        << o.err;

    spit(dir / "pa.csv", "pressure,temperature,dewpoint\n100840,20,10\n85000,10,5\n");
    o = run_import(dir.path(), "pa.csv -o pa.dat");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("convcast: pa.csv: line 2: column \"pressure\" holds 100840"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\"pressure_Pa\" or \"pressure (Pa)\""), std::string::npos) << o.err;

    // pa.csv has just been shown to fail with status 2. Status 1 in these cases therefore tells
    // that the options were judged first, not the contents of the file.
    const struct {
        const char* args;
        const char* message;
    } usage[] = {
        {"pa.csv --all", "--all needs --into DIR"},
        {"pa.csv --list --all", "--list and --all do not go together"},
        {"pa.csv --list --index 2", "--list takes every sounding of the file"},
        {"pa.csv --all --into x -o y", "--all takes every sounding of the file"},
        {"pa.csv --force", "--into, --settings and --force go with --all"},
    };
    for (const auto& u : usage) {
        o = run_import(dir.path(), u.args);
        EXPECT_EQ(o.status, 1) << u.args;
        EXPECT_NE(o.err.find(u.message), std::string::npos) << u.args << ": " << o.err;
    }
}

// A case folder made from Denver gets the Oklahoma City sounding with -o: its
// case.json names the new sounding (its run, summary and plot say so), keeps
// the key a person added and loses the elevation the new source does not give.
TEST(ImportIntoACaseFolder, CaseJsonNamesTheNewSoundingAndKeepsTheKeysAPersonAdded) {
    ScratchDir dir;
    const std::filesystem::path denver = soundings_dir() / "den_20160730_12z";
    const std::filesystem::path norman = soundings_dir() / "oun_20110414_18z";
    // Working on copies in the scratch folder keeps the names in messages and in the "source" key
    // short and the same on every machine.
    std::filesystem::copy_file(denver / "source.json", dir / "source.json");
    std::filesystem::copy_file(norman / "extracted.json", dir / "extracted.json");
    ASSERT_EQ(run_import(dir.path(), "source.json --all --into cases").status, 0);
    const std::filesystem::path folder = dir / "cases" / "KDEN_2016073012";
    ASSERT_EQ(read_case_info(slurp(folder / "case.json")).station, "KDEN");
    // Stands for a case.json edited by hand: elevation_m is a key the program knows, notes one it
    // does not. The import below must treat the two differently.
    spit(folder / "case.json", "{\"station\": \"KDEN\", \"time\": \"2016-07-30T12:00Z\", \"elevation_m\": 1611,\n"
                               " \"notes\": [\"hail at 14Z\", {\"by\": \"me\"}], \"source\": \"source.json\"}\n");

    ProgramRun o = run_import(dir.path(), "extracted.json -o cases/KDEN_2016073012/input.dat");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("convcast: extracted.json: cases/KDEN_2016073012/case.json updated\n"), std::string::npos)
        << o.err;
    EXPECT_EQ(slurp(folder / "input.dat"), slurp(norman / "input.dat"));
    // The keys the program knows come first, and the unknown one is carried over at the end with
    // its nested value intact. elevation_m is gone, because keeping it would give Denver's 1611 m
    // to another station. The reasons add up to the count: 33 + 10 = 43.
    const std::string updated =
        "{\n"
        "  \"station\": \"KOUN\",\n"
        "  \"time\": \"2011-04-14T18:00Z\",\n"
        "  \"source\": \"extracted.json\",\n"
        "  \"description\": \"KOUN 2011-04-14T18:00:00Z\",\n"
        "  \"left_out\": {\"count\": 43, \"top_hpa\": 100, \"reasons\": {\"missing_value\": 33, \"above_top\": 10}},\n"
        "  \"notes\": [\"hail at 14Z\", {\"by\": \"me\"}]\n"
        "}\n";
    EXPECT_EQ(slurp(folder / "case.json"), updated);
    std::vector<std::string> notes;
    const std::optional<CaseInfo> info = load_case_info(folder, notes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->station, "KOUN");
    EXPECT_EQ(info->time, "2011-04-14T18:00Z");
    EXPECT_FALSE(info->elevation_m);
    // Runs the case to see that the new name reaches the results too. The summary goes to standard
    // output as CSV and is read back from there.
    o = testing::run_program(dir.path(), {"run", "cases/KDEN_2016073012", "-q", "--summary", "-", "--format", "csv"},
                             dir / "console");
    ASSERT_EQ(o.status, 0) << o.err;
    const testing::CsvTable summary = testing::read_csv(o.out);
    ASSERT_EQ(summary.rows.size(), 1u) << o.out;
    EXPECT_EQ(summary.at(0, "station"), "KOUN");
    EXPECT_EQ(summary.at(0, "time"), "2011-04-14T18:00Z");

    // Another name than input.dat, and standard output, leave case.json alone.
    ASSERT_EQ(run_import(dir.path(), "source.json -o cases/KDEN_2016073012/denver.dat").status, 0);
    // Runs inside the case folder itself, so the source is two levels up. The console output goes
    // to the outer folder as before, which keeps it out of the case.
    ASSERT_EQ(testing::run_program_line(folder, "import ../../source.json -o -", dir / "console").status, 0);
    EXPECT_EQ(slurp(folder / "case.json"), updated);

    // A case.json that cannot be read stops the import: nothing is written.
    const std::string broken = "{\"station\": \"KDEN\",\n";
    spit(folder / "case.json", broken);
    o = run_import(dir.path(), "source.json -o cases/KDEN_2016073012/input.dat");
    // The same status as for an output that cannot be written, although the source itself is fine.
    EXPECT_EQ(o.status, 4);
    EXPECT_NE(o.err.find("convcast: cases/KDEN_2016073012/case.json: line 2: found the end of the file, expected a "
                         "key in double quotes; it names the sounding of this case folder and is left as it is, and "
                         "nothing is written: mend it or remove it\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(slurp(folder / "case.json"), broken);
    // Still the sounding from the earlier import, so case.json has to be read before input.dat is
    // replaced. With the order reversed, the folder would hold Denver's levels under a case.json
    // that could not be updated.
    EXPECT_EQ(slurp(folder / "input.dat"), slurp(norman / "input.dat"));

    // A folder without case.json gets one.
    std::filesystem::create_directories(dir / "fresh");
    o = run_import(dir.path(), "extracted.json -o fresh/input.dat");
    ASSERT_EQ(o.status, 0) << o.err;
    // The message says "written" for a new case.json and "updated" for one that was there.
    EXPECT_NE(o.err.find("convcast: extracted.json: fresh/case.json written\n"), std::string::npos) << o.err;
    // Expected text made from `updated`: cut before the comma that leads to "notes", then closed
    // again with a newline and brace. A new file thus has the same keys in the same order, less
    // the one a person added.
    EXPECT_EQ(slurp(dir / "fresh" / "case.json"), updated.substr(0, updated.find(",\n  \"notes\"")) + "\n}\n");
}

}  // namespace
}  // namespace convcast

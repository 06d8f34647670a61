// 'convcast run CASE_DIR...' as a whole: real soundings run side by side give
// the plain run's files byte for byte, a bad case stops no other, and the
// summary, the shards and the exit status come out as documented.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_output.h"
#include "program.h"
#include "readers.h"
#include "common/number_reader.h"
#include "forecast/settings_text.h"
#include "indices/indices.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast::testing {
namespace {

namespace fs = std::filesystem;

// `convcast ARGS` in `folder`, stdout and stderr into files there; the exit status.
int convcast_in(const fs::path& folder, const std::string& args) {
    // The batch folder is also the capture folder, so stdout.txt and stderr.txt lie beside the
    // cases and are overwritten by the next call. The shell reads `args`, which lets a test quote
    // words or redirect input.
    return run_program_line(folder, args, folder).status;
}

// Only text closed by a newline counts as a line: "a\nb" gives just "a". A carriage return stays
// at the end of its line, and callers that mind it remove it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The values of output.dat as the report prints them (the report is the reference).
struct ReportValues {
    // Kept as printed text, not numbers, so they can be compared with summary cells character by
    // character. A hail layer missing from the report leaves its strings empty.
    std::string top, thickness, updraft;
    std::string dangerous_bottom, dangerous_top, severe_bottom, severe_top;
    std::string thunderstorm;
};

// Takes what stands between the last ": " and the last blank, so a line ending in ":   14.0 км"
// gives "14.0". The line must have both a colon and a unit; if only blanks lie between them,
// substr throws std::out_of_range.
std::string number_before_unit(const std::string& line) {
    const std::size_t colon = line.rfind(": ");
    const std::size_t unit = line.rfind(' ');
    std::string number = line.substr(colon + 1, unit - colon - 1);
    return number.substr(number.find_first_not_of(' '));
}

ReportValues report_values(const fs::path& output_dat) {
    std::vector<std::string> lines;
    // The report is CP1251 while the literals below are UTF-8, so it is converted before any
    // comparison.
    for (std::string& line : lines_of(cp1251_to_utf8(slurp(output_dat)))) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    ReportValues v;
    v.top = number_before_unit(lines.at(0));
    v.thickness = number_before_unit(lines.at(2));
    v.updraft = number_before_unit(lines.at(4));
    // Stopping one line early keeps lines[i + 1] valid for a heading.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != "Слой опасного града:" && lines[i] != "Слой особо опасного града:") continue;
        std::istringstream layer(lines[i + 1]);  // "  5.6  -   14.0 км"
        std::string bottom, dash, top;
        layer >> bottom >> dash >> top;
        (lines[i] == "Слой опасного града:" ? v.dangerous_bottom : v.severe_bottom) = bottom;
        (lines[i] == "Слой опасного града:" ? v.dangerous_top : v.severe_top) = top;
    }
    v.thunderstorm = lines.back() == "Гроза прогнозируется." ? "yes" : "no";
    return v;
}

// The files compared between a batch case and its plain run.
const char* const case_files[] = {"error.log", "fort.99", "output.dat"};

// The soundings of the batch: strong hail, no cloud, shallow cloud, winter hail.
const char* const soundings[] = {"oun_19970617_00z", "bna_20021111_00z", "boi_20101209_12z", "lzk_19990122_00z"};

// A batch folder: the real cases a, b, c, d, a case whose pressures are out of
// order, and for each the same case run by the plain program in ref/.
class BatchRun : public ::testing::Test {
protected:
    // Each case is made twice, once for the batch and once under ref/, so the batch cannot touch
    // the files it is compared with. The order of `names` pairs a to d with `soundings`.
    void SetUp() override {
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            make_case(dir_ / names[i], soundings[i]);
            make_case(dir_ / "ref" / names[i], soundings[i]);
        }
        for (const fs::path& bad : {dir_ / "bad", dir_ / "ref" / "bad"}) {
            make_case(bad, "oun_19970617_00z");
            std::vector<std::string> levels = lines_of(slurp(bad / "input.dat"));
            // Exchanging the third and fourth lines breaks the falling order of pressure, which
            // makes the sounding unusable but leaves the file readable.
            std::swap(levels.at(2), levels.at(3));
            std::string text;
            for (const std::string& level : levels) text += level + "\n";
            spit(bad / "input.dat", text);
        }
        // The reference runs come first and must end as expected: 2 for the bad case, 0 for the
        // others. Their console output goes to ref/ itself, not into a case folder. A failure here
        // is fatal, so the test body is not run against a broken reference.
        for (const char* name : {"a", "b", "c", "d", "bad"})
            ASSERT_EQ(run_program(dir_ / "ref" / name, {}, dir_ / "ref").status, std::string(name) == "bad" ? 2 : 0)
                << name;
    }

    // A file must exist in both folders or in neither, so one that the plain run does not write
    // may not appear in the batch either. The bytes are compared inside EXPECT_TRUE to keep whole
    // files out of the failure message.
    void expect_same_files_as_plain_run(const std::string& name) {
        for (const char* file : case_files) {
            SCOPED_TRACE(name + "/" + file);
            const fs::path got = dir_ / name / file, want = dir_ / "ref" / name / file;
            ASSERT_EQ(fs::exists(got), fs::exists(want));
            if (fs::exists(want)) {
                EXPECT_TRUE(slurp(got) == slurp(want)) << "the bytes differ";
            }
        }
    }

    // GoogleTest builds a new fixture object for each test, so every test gets its own folder and
    // fresh reference runs.
    ScratchDir dir_;
};

TEST_F(BatchRun, EveryCaseWritesThePlainRunsBytesAndTheSummaryHoldsItsRow) {
    const int status = convcast_in(dir_.path(), "run a b bad c missing ./a/ d -j 3 --summary summary.csv");
    EXPECT_EQ(status, 2) << slurp(dir_ / "stderr.txt");  // input errors; the others completed
    for (const char* name : {"a", "b", "c", "d", "bad"}) expect_same_files_as_plain_run(name);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    const auto rows = parse_csv(slurp(dir_ / "summary.csv"));
    const std::vector<std::string> order = {"a", "b", "bad", "c", "missing", "d"};  // ./a/ runs once, as a
    ASSERT_EQ(rows.size(), order.size() + 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::vector<std::string> row = rows[i + 1];
        SCOPED_TRACE(order[i]);
        ASSERT_EQ(row.size(), 24u);
        EXPECT_EQ(row[0], order[i]);
        if (order[i] == "bad" || order[i] == "missing") {
            EXPECT_EQ(row[20], "2");
            EXPECT_EQ(row[21], "input error");
            EXPECT_EQ(row[1], "");
            EXPECT_NE(row[22].find(order[i] == "bad" ? "input.dat: the sounding is unusable" : "missing: no such folder"),
                      std::string::npos)
                << row[22];
            continue;
        }
        const ReportValues report = report_values(dir_ / order[i] / "output.dat");
        std::vector<std::string> expected = {order[i],          report.top,           report.thickness,
                                             report.updraft,    report.dangerous_bottom, report.dangerous_top,
                                             report.severe_bottom, report.severe_top};
        // The sounding's indices as the indices give them, rounded as the summary writes them.
        const Settings settings = read_settings(slurp(dir_ / order[i] / "in_settings.dat"));
        const IndicesReport ix = indices_report(read_sounding_levels(slurp(dir_ / order[i] / "input.dat")), &settings);
        const Indices& used = ix.adjusted ? *ix.adjusted : static_cast<const Indices&>(ix);
        const auto text = [](const std::optional<double>& v, int decimals) {
            return v ? fixed_text(*v, decimals) : std::string();
        };
        for (const auto& [value, decimals] : std::vector<std::pair<std::optional<double>, int>>{
                 {used.mixed_layer.cape_jkg, 0}, {used.mixed_layer.cin_jkg, 0}, {used.most_unstable.cape_jkg, 0},
                 {used.most_unstable.cin_jkg, 0}, {used.mixed_layer.lcl_height_m, 0},
                 {used.mixed_layer.lfc_height_m, 0}, {used.mixed_layer.el_height_m, 0}, {used.lifted_index, 1},
                 {used.k_index, 1}, {used.totals_totals, 1}, {used.precipitable_water_mm, 1}})
            expected.push_back(text(value, decimals));
        expected.insert(expected.end(), {report.thunderstorm, "0", "completed", ""});
        // The notes: the Boise winter sounding (c) ends at 606 hPa, far below the model's top.
        const std::string notes = row.back();
        row.pop_back();
        EXPECT_EQ(row, expected);
        if (order[i] == "c")
            EXPECT_EQ(notes.rfind("input.dat: the sounding ends at 3.29 km (606 hPa), below the model's top at "
                                  "16.00 km", 0), 0u) << notes;
        else
            EXPECT_EQ(notes, "");
        EXPECT_FALSE(row[8].empty()) << "every observed sounding has a mixed-layer CAPE";
    }
    EXPECT_EQ(rows[1][4], "5.6");  // the fixture has what it claims: a hail case and a dry one
    EXPECT_EQ(rows[2][4], "");

    // stderr is no terminal here: one line per case, and the duplicate is named.
    const std::string progress = slurp(dir_ / "stderr.txt");
    EXPECT_NE(progress.find("convcast: ./a/ is given more than once (first as a); it runs once"), std::string::npos)
        << progress;
    for (const char* done : {"[1/6] ", "[6/6] "}) EXPECT_NE(progress.find(done), std::string::npos) << progress;
    EXPECT_EQ(progress.find("[7/"), std::string::npos) << progress;
    EXPECT_NE(progress.find("] bad: input error: input.dat:"), std::string::npos) << progress;
    for (const std::string& line : lines_of(progress)) EXPECT_EQ(line.rfind("convcast: ", 0), 0u) << line;

    // The readable table: a header and the rows in the order given.
    const std::vector<std::string> table = lines_of(slurp(dir_ / "stdout.txt"));
    ASSERT_EQ(table.size(), order.size() + 2);  // two header lines: names, then units
    EXPECT_EQ(table[0].rfind("case ", 0), 0u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(table[i + 2].rfind(order[i] + " ", 0), 0u) << table[i + 2];
}

// Splits one case list over two shards and checks that together they cover it. Shard 1 takes the
// 1st, 3rd and 5th case and shard 2 the others, so both failing cases fall to shard 1.
TEST_F(BatchRun, CaseFileShardQuietAndJson) {
    // The comment and the blank line are not cases, and the carriage return after bad must not
    // become part of its name. Six cases remain; counting the skipped lines would shift the
    // shards.
    spit(dir_ / "cases.txt", "# the network\na\nb\n\nbad\r\nc\nmissing\nd\n");
    // Shard 1/2 of a, b, bad, c, missing, d: a, bad, missing.
    const int status = convcast_in(dir_.path(), "run --cases cases.txt -q --shard 1/2 -j2 --summary out.json");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(slurp(dir_ / "stdout.txt"), "");
    const std::vector<std::string> errors = lines_of(slurp(dir_ / "stderr.txt"));
    // With -q only bad and missing may speak, one line each. Two jobs run at once, so the count is
    // checked and not the order.
    ASSERT_EQ(errors.size(), 2u) << slurp(dir_ / "stderr.txt");  // only the errors, in no fixed order
    EXPECT_FALSE(fs::exists(dir_ / "b" / "output.dat"));  // other shards' cases are left alone
    expect_same_files_as_plain_run("a");
    expect_same_files_as_plain_run("bad");

    const Json doc = JsonReader::parse(slurp(dir_ / "out.json"));
    const Json& cases = doc["cases"];
    ASSERT_EQ(cases.items.size(), 3u);
    EXPECT_EQ(cases.items[0]["case"].text, "a");
    EXPECT_EQ(cases.items[1]["case"].text, "bad");
    EXPECT_EQ(cases.items[2]["case"].text, "missing");
    const ReportValues a = report_values(dir_ / "a" / "output.dat");
    // The report's text is parsed to a number here because JSON holds the value as a number, not
    // as a string.
    EXPECT_DOUBLE_EQ(cases.items[0]["cloud_top_km"].number, std::stod(a.top));
    EXPECT_DOUBLE_EQ(cases.items[0]["updraft_ms"].number, std::stod(a.updraft));
    EXPECT_DOUBLE_EQ(cases.items[0]["especially_dangerous_hail_top_km"].number,
                     std::stod(a.severe_top));
    EXPECT_TRUE(cases.items[0]["thunderstorm"].boolean);
    EXPECT_EQ(cases.items[1]["exit_status"].number, 2);
    // A case without results has null here, where the CSV has an empty cell.
    EXPECT_EQ(cases.items[2]["cloud_top_km"].type, Json::Type::null);

    // Shard 2/2 takes the rest; the case list comes from stdin this time.
    EXPECT_EQ(convcast_in(dir_.path(), "run --cases - --shard 2/2 -q --summary rest.csv < cases.txt"), 0);
    const auto rest = parse_csv(slurp(dir_ / "rest.csv"));
    // A header and three cases. The status of this run is 0 although the list names bad and
    // missing, because a shard answers only for its own cases.
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[1][0], "b");
    EXPECT_EQ(rest[2][0], "c");
    EXPECT_EQ(rest[3][0], "d");
    for (const char* name : {"b", "c", "d"}) expect_same_files_as_plain_run(name);
}

// Every faulty command line must end with status 1 and a message followed by the usage text,
// before any case is run. Folder a holds a complete case, so the absence of its error.log shows
// that nothing started.
TEST(BatchCommand, UsageErrorsRunNothingAndLeaveTheSummaryFileAlone) {
    ScratchDir dir;
    make_case(dir / "a", "oun_19970617_00z");
    spit(dir / "summary.csv", "kept\n");
    // Each pair is the command line and a part of the message it must give. The shell removes the
    // quotes in `run a ''`, so the program receives an empty argument. Values are tried detached,
    // attached as in -jx, and after an equals sign.
    const std::pair<const char*, const char*> cases[] = {
        {"run a --shard 0/2 --summary summary.csv", "--shard '0/2': the shard number I must be from 1 to 2"},
        {"run a --shard 3 --summary summary.csv", "--shard '3': expected I/N"},
        {"run a -j 0 --summary summary.csv", "-j '0': expected the number of cases to run at a time"},
        {"run a -jx --summary summary.csv", "-j 'x': expected"},
        {"run a --summary summary.txt", "--summary summary.txt: cannot tell the format from the extension"},
        {"run a --format xml --summary summary.csv", "--format 'xml': expected csv or json"},
        {"run a --format csv", "--format: no summary file given"},
        {"run a --bogus --summary summary.csv", "unknown option '--bogus'"},
        {"run --summary summary.csv", "no case folder given"},
        {"run --cases no_list.txt --summary summary.csv", "no_list.txt"},
        {"run a --summary", "--summary needs a value: the name of the summary file"},
        {"run a --summary=", "--summary '': expected the name of the summary file"},
        {"run a --jobs=4097 --summary summary.csv", "--jobs '4097': expected the number of cases to run at a time"},
        {"run a --quiet=yes --summary summary.csv", "--quiet takes no value, found '--quiet=yes'"},
        {"run a - --summary summary.csv", "'-' is not a case folder; use --cases - to read the folders from stdin"},
        {"run a '' --summary summary.csv", "an empty CASE_DIR was given"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(convcast_in(dir.path(), args), 1);
        const std::string err = slurp(dir / "stderr.txt");
        EXPECT_EQ(err.rfind("convcast run: ", 0), 0u) << err;
        EXPECT_NE(err.find("\nusage: convcast run CASE_DIR..."), std::string::npos) << err;
        EXPECT_NE(err.find(message), std::string::npos) << err;
        // The known content shows that a refused command neither truncates nor replaces an
        // existing summary.
        EXPECT_EQ(slurp(dir / "summary.csv"), "kept\n");
        EXPECT_FALSE(fs::exists(dir / "a" / "error.log"));
    }
    // Help that was asked for is no error: it ends with 0 and goes to standard output, while the
    // usage text after an error goes to standard error.
    EXPECT_EQ(convcast_in(dir.path(), "run --help"), 0);
    EXPECT_NE(slurp(dir / "stdout.txt").find("--shard I/N"), std::string::npos);
}

// The order of cases follows the command line: first, then the content of list.txt where --cases
// stands, then -odd, which the double dash turns from an option into a folder name.
TEST(BatchCommand, InlineValuesCaseListsInPlaceAndCaseFoldersAfterDoubleDash) {
    ScratchDir dir;
    spit(dir / "list.txt", "listed\n");
    // No model run: the folders are missing, so each case is an input error.
    EXPECT_EQ(convcast_in(dir.path(), "run first --jobs=2 --quiet --cases=list.txt --summary=summary.csv -- -odd"), 2);
    const auto rows = parse_csv(slurp(dir / "summary.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0], "first");
    EXPECT_EQ(rows[2][0], "listed");  // where --cases stands on the command line
    EXPECT_EQ(rows[3][0], "-odd");
    // Column 20 is the exit status, and 2 shows that -odd was taken as a case and found missing.
    EXPECT_EQ(rows[3][20], "2");
}

TEST(BatchCommand, ASummaryThatCannotBeWrittenStopsTheBatchBeforeItStarts) {
    ScratchDir dir;
    // The case itself is complete, so only the summary's path can stop the run.
    make_case(dir / "a", "oun_19970617_00z");
    // The summary's folder does not exist: nothing runs, status 4.
    EXPECT_EQ(convcast_in(dir.path(), "run a -q --summary no_folder/summary.json"), 4);
    const std::string err = slurp(dir / "stderr.txt");
    EXPECT_NE(err.find("convcast: the summary file cannot be written, so nothing is run: "), std::string::npos) << err;
    EXPECT_NE(err.find("no_folder"), std::string::npos) << err;
    // The same case run normally would leave output files; finding none proves that the summary
    // was tried before the first case, not after the last.
    EXPECT_FALSE(fs::exists(dir / "a" / "error.log"));
    EXPECT_FALSE(fs::exists(dir / "a" / "output.dat"));
}

}  // namespace
}  // namespace convcast::testing

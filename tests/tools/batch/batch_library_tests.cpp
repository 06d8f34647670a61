// The library part of 'convcast run': shards, case lists, duplicates, the
// thread pool and the summary formats.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "common/fixed_fields.h"
#include "common/json.h"
#include "readers.h"
#include "tools/batch/batch.h"
#include "test_support.h"

namespace convcast::batch {
namespace {

using convcast::testing::Json;
using convcast::testing::JsonReader;
using convcast::testing::parse_csv;
using convcast::testing::ScratchDir;

// Checks the parts of a batch run around the model: reading a shard and the positions it takes,
// reading a case list, dropping repeated folders, running folders on several threads, the exit
// status, and the CSV, JSON and table summaries. The pool gets folders that cannot be run, so its
// bookkeeping is checked through failed cases and needs no forecast. The summary tests share the
// four results built by sample_results and address them by position, so a change to that list or
// its order reaches all three formats. The value and escaping tests pin the text rules those
// formats rest on.
TEST(Shard, ReadsIOverNAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool valid;
        int index, count;
        const char* error_part;
    };
    // Leading zeros are plain decimal, so 07 reads as 7, but a sign or blank is refused. The two
    // large counts fail in different ways: 3000000000 is above the 32-bit maximum of 2147483647
    // yet must still be read and get the range message, while the 20-digit number is past 64 bits
    // and counts as unreadable.
    const Case cases[] = {
        {"1/1", true, 1, 1, ""},
        {"1/4", true, 1, 4, ""},
        {"4/4", true, 4, 4, ""},
        {"07/10", true, 7, 10, ""},
        {"0/4", false, 0, 0, "must be from 1 to 4"},
        {"5/4", false, 0, 0, "must be from 1 to 4"},
        {"1/0", false, 0, 0, "N must be from 1"},
        {"-1/4", false, 0, 0, "expected I/N"},
        {"+1/4", false, 0, 0, "expected I/N"},
        {"1/4x", false, 0, 0, "expected I/N"},
        {" 1/4", false, 0, 0, "expected I/N"},
        {"1/", false, 0, 0, "expected I/N"},
        {"/4", false, 0, 0, "expected I/N"},
        {"14", false, 0, 0, "expected I/N"},
        {"1/2/3", false, 0, 0, "expected I/N"},
        {"1/99999999999999999999", false, 0, 0, "expected I/N"},
        {"1/3000000000", false, 0, 0, "N must be from 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<Shard> shard = parse_shard(c.text, error);
        // The assertion stops the test on a mismatch, so the optional is not dereferenced below
        // when it is empty.
        ASSERT_EQ(shard.has_value(), c.valid) << error;
        if (c.valid) {
            EXPECT_EQ(shard->index, c.index);
            EXPECT_EQ(shard->count, c.count);
        } else {
            // A refusal must quote the text as it was given as well as state the reason.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }
}

TEST(Shard, TakesEveryNthCaseFromTheIth) {
    struct Case {
        std::size_t cases;
        Shard shard;
        std::vector<std::size_t> positions;
    };
    const Case cases[] = {
        {10, {1, 3}, {0, 3, 6, 9}}, {10, {2, 3}, {1, 4, 7}}, {10, {3, 3}, {2, 5, 8}},
        {5, {1, 1}, {0, 1, 2, 3, 4}}, {3, {5, 8}, {}},      {0, {1, 2}, {}},
        {8, {4, 4}, {3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shard.index) + "/" + std::to_string(c.shard.count) + " of " +
                     std::to_string(c.cases));
        EXPECT_EQ(shard_positions(c.cases, c.shard), c.positions);
    }
}

TEST(Shard, TheShardsOfAListTakeEveryCaseExactlyOnce) {
    // 7 and 13 do not divide 100, so the shards are uneven: with 7, shards 1 and 2 take 15 cases
    // and the other five 14, which makes 2*15 + 5*14 = 100.
    for (const int count : {1, 2, 7, 13}) {
        // A multiset keeps repeats. A plain set would hide a case taken by two shards.
        std::multiset<std::size_t> taken;
        for (int index = 1; index <= count; ++index)
            for (const std::size_t p : shard_positions(100, {index, count})) taken.insert(p);
        ASSERT_EQ(taken.size(), 100u) << count;
        for (std::size_t p = 0; p < 100; ++p) EXPECT_EQ(taken.count(p), 1u) << p;
    }
}

TEST(CaseList, OneFolderALineWithBlanksCommentsAndCrlf) {
    // Blanks around a name are cut but those inside it stay, so "  d e  " gives "d e". A comment
    // may be indented, and the last line counts without a line end.
    EXPECT_EQ(parse_case_list("a\nb/c\r\n\n   \n# a comment\n  d e  \n\t#x\nlast"),
              (std::vector<std::string>{"a", "b/c", "d e", "last"}));
    EXPECT_TRUE(parse_case_list("").empty());
    EXPECT_TRUE(parse_case_list("\n\r\n# only comments\n").empty());
}

TEST(Duplicates, OneFolderUnderSeveralSpellingsRunsOnceUnderTheFirst) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "a");
    // The link is a different path to the same folder, which comparing the path text alone would
    // not reveal.
    std::filesystem::create_directory_symlink(dir / "a", dir / "link");
    const std::string a = (dir / "a").string();
    const std::string missing = (dir / "missing").string();
    // Position by position: a and missing are new; a/ repeats a; x/../a does too, although x was
    // never created; the link leads to a; missing/ repeats missing even though neither exists; b
    // is new. A folder that does not exist therefore still takes part in the comparison and is
    // kept for its run to report.
    const UniqueCases unique =
        drop_duplicates({a, missing, a + "/", (dir / "x" / ".." / "a").string(), (dir / "link").string(),
                         missing + "/", (dir / "b").string()});
    // The folders kept have the spelling and order in which they were first given, not a resolved
    // form of the path.
    EXPECT_EQ(unique.folders, (std::vector<std::string>{a, missing, (dir / "b").string()}));
    ASSERT_EQ(unique.duplicates.size(), 4u);
    // Duplicates are listed in the order given, each with the first spelling it repeats: a/,
    // x/../a, the link, missing/.
    EXPECT_EQ(unique.duplicates[0].folder, a + "/");
    EXPECT_EQ(unique.duplicates[0].first_given, a);
    EXPECT_EQ(unique.duplicates[2].folder, (dir / "link").string());
    EXPECT_EQ(unique.duplicates[3].first_given, missing);
}

TEST(ThreadPool, EveryCaseEndsOnceAndItsResultStaysInItsPlace) {
    // Folders that do not exist: the pool's bookkeeping without a model run.
    ScratchDir dir;
    // A path that exists but is a file must fail with its own message, unlike the sixty missing
    // folders.
    convcast::testing::spit(dir / "plain_file", "x");
    std::vector<std::string> folders;
    for (int i = 0; i < 60; ++i) folders.push_back((dir / ("missing" + std::to_string(i))).string());
    folders.push_back((dir / "plain_file").string());
    // One counter per folder, sized before the threads start, so that the callback does not resize
    // the vector.
    std::vector<int> calls(folders.size(), 0);
    // With four workers the cases may end in another order than given. The callback therefore gets
    // the position of its case, and the returned vector is in the order of the folders however
    // they finished.
    const std::vector<CaseResult> results = run_cases(folders, 4, [&](std::size_t position, const CaseResult& c) {
        ASSERT_LT(position, folders.size());
        EXPECT_EQ(c.folder, folders[position]);
        ++calls[position];  // the pool calls one at a time: no data race here
    });
    ASSERT_EQ(results.size(), folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(calls[i], 1) << i;
        EXPECT_EQ(results[i].folder, folders[i]);
        EXPECT_EQ(results[i].result.outcome, RunOutcome::input_error);
        // Searching backwards from position 0 can match just at the start, so this checks that the
        // message begins with the folder's name.
        EXPECT_EQ(results[i].result.message.rfind(folders[i] + ": ", 0), 0u) << results[i].result.message;
    }
    EXPECT_NE(results[0].result.message.find("no such folder"), std::string::npos);
    EXPECT_NE(results.back().result.message.find("is not a folder"), std::string::npos);
    // No folders with eight workers asked for must return an empty result and not wait for work.
    EXPECT_TRUE(run_cases({}, 8).empty());
}

CaseResult make_result(std::string folder, RunOutcome outcome, std::string message = "") {
    // What is not set here keeps its default, so a case built with a failed outcome has no summary
    // values of its own.
    CaseResult c;
    c.folder = std::move(folder);
    c.result.outcome = outcome;
    c.result.message = std::move(message);
    return c;
}

TEST(ExitStatus, ZeroWhenAllCompletedElseTheLargestOfTheCases) {
    using O = RunOutcome;
    struct Case {
        std::vector<O> outcomes;
        int status;
    };
    // The statuses are 0 for completed, 2 for an input error, 3 for unstable and 4 for a file
    // error. The largest wins wherever it stands in the list, first or last, and an empty batch
    // gives 0.
    const Case cases[] = {
        {{}, 0},
        {{O::completed, O::completed}, 0},
        {{O::completed, O::input_error}, 2},
        {{O::unstable, O::input_error, O::completed}, 3},
        {{O::file_error, O::unstable, O::input_error}, 4},
        {{O::input_error, O::file_error}, 4},
    };
    for (const Case& c : cases) {
        std::vector<CaseResult> results;
        for (const O outcome : c.outcomes) results.push_back(make_result("x", outcome));
        EXPECT_EQ(batch_exit_status(results), c.status) << c.outcomes.size();
    }
}

TEST(Values, PrintedAsTheReportPrintsThem) {
    // The report's fields hold one decimal; the summary must show the same digits.
    for (const double v : {0.0, -0.0, 0.04, 0.05, 0.15, 0.25, 1.25, 2.45, 14.2, 39.749999, 39.75, 12.95, -0.04,
                           -3.25, 999.94, std::nan("")}) {
        // The expected text comes from the report's own field writer, right-aligned in 10
        // characters, so both must round alike. 0.25, 1.25, 39.75 and -3.25 are exact ties in
        // binary, and -0.0 and -0.04 test the sign of a zero; these are where two ways of rounding
        // would part.
        std::string field = real_field(v, 10, 1);
        field.erase(0, field.find_first_not_of(' '));
        EXPECT_EQ(value_text(v), field) << v;
    }
    // Infinity is checked against fixed words instead of the report's field.
    EXPECT_EQ(value_text(std::numeric_limits<double>::infinity()), "Inf");
    EXPECT_EQ(value_text(-std::numeric_limits<double>::infinity()), "-Inf");
}

TEST(Escaping, CsvFieldsAreQuotedWhereNeeded) {
    // Quotes are added for a comma, a quote, either line-end character and a blank at the edge,
    // which some readers would trim. A quote inside is doubled. An empty field and letters outside
    // ASCII stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded ", "\" padded \""},
        {"кириллица", "кириллица"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(csv_field(text), quoted) << text;
}

TEST(Escaping, JsonStringsAreValidUtf8WithControlCharactersEscaped) {
    // Bytes that are not UTF-8 are replaced one at a time: the overlong pair gives two replacement
    // characters and the encoded surrogate three. The slash stays plain, while 0x7f is escaped
    // although JSON does not require it. The string with a zero byte needs its length of 8, or it
    // would end after "nul".
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"n\nr\rt\t", "\"n\\nr\\rt\\t\""},
        {std::string("nul\0x\x01\x1f\x7f", 8), "\"nul\\u0000x\\u0001\\u001f\\u007f\""},
        {"Расчет €𝄞", "\"Расчет €𝄞\""},
        {"bad\xff byte", "\"bad\\ufffd byte\""},
        {"cut \xd0", "\"cut \\ufffd\""},
        {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(json_string(text), escaped) << text;
        EXPECT_NO_THROW(JsonReader::parse(json_string(text))) << text;
    }
    // Reading the string back must give the original characters, which validity alone would not
    // show.
    EXPECT_EQ(JsonReader::parse(json_string("n\nr\"\\\x01")).text, "n\nr\"\\\x01");
}

// Four cases of every kind a summary row can show.
std::vector<CaseResult> sample_results() {
    CaseResult hail = make_result("net/oun,\"a\"", RunOutcome::completed);
    // The values are positional: cloud top, thickness, updraft, bottom and top of the dangerous
    // hail, bottom and top of the especially dangerous hail, thunderstorm.
    hail.result.summary = {14.2, 12.8, 39.7, 5.6, 14.0, 6.0, 13.8, 1};
    CaseResult dry = make_result("bna", RunOutcome::completed);
    // A top of 0 with a bottom of 1.0e9 means no hail layer. The formats must leave such a layer
    // out and not print the huge number.
    dry.result.summary = {0.0, 0.0, 3.04, 1.0e9, 0, 1.0e9, 0, 0};
    dry.result.notes = {"input.dat:40: found \"x\" where a number was expected", "second, note"};
    CaseResult unstable = make_result("станция", RunOutcome::unstable, "the model state became non-finite");
    unstable.result.summary = {std::nan(""), 2.0, std::nan(""), 1.0e9, 0, 1.0e9, std::nan(""), 0};
    // A run that made no forecast, with a quote, a comma and a line end in its message, so each
    // format has to both escape the text and leave the values empty.
    const CaseResult bad = make_result("bad", RunOutcome::input_error, "input.dat:3: found \"1,5\"\nnext line");
    return {hail, dry, unstable, bad};
}

TEST(Summary, CsvParsesToOneRowPerCaseInOrder) {
    const auto rows = parse_csv(summary_csv(sample_results()));
    using Row = std::vector<std::string>;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (Row{"case", "cloud_top_km", "thickness_km", "updraft_ms",
                            "dangerous_hail_bottom_km", "dangerous_hail_top_km",
                            "especially_dangerous_hail_bottom_km",
                            "especially_dangerous_hail_top_km", "thunderstorm", "exit_status",
                            "outcome", "message", "notes"}));
    EXPECT_EQ(rows[1], (Row{"net/oun,\"a\"", "14.2", "12.8", "39.7", "5.6", "14.0", "6.0", "13.8", "yes", "0",
                            "completed", "", ""}));
    // 3.04 is printed as 3.0, the missing hail layers are empty, and the two notes share one field
    // joined by "; ". The comma inside the second note must not split the field.
    EXPECT_EQ(rows[2], (Row{"bna", "0.0", "0.0", "3.0", "", "", "", "", "no", "0", "completed", "",
                            "input.dat:40: found \"x\" where a number was expected; second, note"}));
    EXPECT_EQ(rows[3], (Row{"станция", "NaN", "2.0", "NaN", "", "", "", "", "no", "3", "unstable",
                            "the model state became non-finite", ""}));
    // Without a forecast even the thunderstorm field is empty: "no" would claim a result. The line
    // end in the message survives inside the quotes.
    EXPECT_EQ(rows[4], (Row{"bad", "", "", "", "", "", "", "", "", "2", "input error",
                            "input.dat:3: found \"1,5\"\nnext line", ""}));
}

TEST(Summary, JsonParsesWithNumbersNullsAndEscapedText) {
    const Json doc = JsonReader::parse(summary_json(sample_results()));
    const Json& cases = doc["cases"];
    ASSERT_EQ(cases.type, Json::Type::array);
    ASSERT_EQ(cases.items.size(), 4u);
    const Json& hail = cases.items[0];
    EXPECT_EQ(hail["case"].text, "net/oun,\"a\"");
    EXPECT_DOUBLE_EQ(hail["cloud_top_km"].number, 14.2);
    EXPECT_DOUBLE_EQ(hail["updraft_ms"].number, 39.7);
    EXPECT_DOUBLE_EQ(hail["dangerous_hail_top_km"].number, 14.0);
    EXPECT_DOUBLE_EQ(hail["especially_dangerous_hail_bottom_km"].number, 6.0);
    EXPECT_TRUE(hail["thunderstorm"].boolean);
    EXPECT_EQ(hail["exit_status"].number, 0);
    EXPECT_EQ(hail["notes"].items.size(), 0u);

    const Json& dry = cases.items[1];
    // JSON carries the rounded value, 3.0 for 3.04, so that it agrees with the CSV and the report.
    EXPECT_DOUBLE_EQ(dry["updraft_ms"].number, 3.0);
    EXPECT_EQ(dry["dangerous_hail_bottom_km"].type, Json::Type::null);
    // The type is checked as well as the value, since a missing forecast gives null here and must
    // be distinguishable from "no".
    EXPECT_EQ(dry["thunderstorm"].type, Json::Type::boolean);
    EXPECT_FALSE(dry["thunderstorm"].boolean);
    ASSERT_EQ(dry["notes"].items.size(), 2u);
    EXPECT_EQ(dry["notes"].items[0].text, "input.dat:40: found \"x\" where a number was expected");

    const Json& unstable = cases.items[2];
    EXPECT_EQ(unstable["case"].text, "станция");
    EXPECT_EQ(unstable["cloud_top_km"].type, Json::Type::null);  // NaN is no JSON number
    EXPECT_DOUBLE_EQ(unstable["thickness_km"].number, 2.0);
    EXPECT_EQ(unstable["outcome"].text, "unstable");
    EXPECT_EQ(unstable["exit_status"].number, 3);

    const Json& bad = cases.items[3];
    EXPECT_EQ(bad["thunderstorm"].type, Json::Type::null);
    EXPECT_EQ(bad["message"].text, "input.dat:3: found \"1,5\"\nnext line");
    EXPECT_EQ(bad["exit_status"].number, 2);

    // An empty batch still gives a document that can be parsed, with no cases in it.
    EXPECT_EQ(JsonReader::parse(summary_json({}))["cases"].items.size(), 0u);
}

TEST(Summary, TableHasAlignedColumnsInTheOrderGiven) {
    const std::string table = summary_table(sample_results());
    std::vector<std::string> lines;
    // Takes the text between line ends, so a line counts only once it is ended.
    for (std::size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(table.substr(start, end - start));
    // Two header lines, the second the units: heights are above the lowest level.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("case ", 0), 0u);
    EXPECT_NE(lines[1].find("km above lowest level"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("m/s"), std::string::npos) << lines[1];
    // With the units line gone, index 0 is the heading and 1 to 4 are the four cases, as in the
    // CSV rows.
    lines.erase(lines.begin() + 1);
    EXPECT_EQ(lines[1].rfind("net/oun,\"a\" ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("bad ", 0), 0u);
    EXPECT_NE(lines[1].find("5.6-14.0"), std::string::npos);
    EXPECT_NE(lines[1].find("6.0-13.8"), std::string::npos);
    EXPECT_NE(lines[1].find("yes"), std::string::npos);
    // A case without hail shows a dash instead of a range.
    EXPECT_NE(lines[2].find(" - "), std::string::npos);
    EXPECT_NE(lines[2].find(" no "), std::string::npos);

    // A message stays on its row.
    EXPECT_NE(lines[4].find("found \"1,5\" next line"), std::string::npos);

    // The exit status ends, and the message starts, at one column in every row
    // (counted in characters: "станция" is 7 characters in 14 bytes).
    const auto column_of = [](const std::string& line, std::size_t byte) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the result
        // is a column of characters and not a byte offset.
        std::size_t column = 0;
        for (std::size_t i = 0; i < byte; ++i) column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
        return column;
    };
    const std::size_t message_column = column_of(lines[0], lines[0].find("message"));
    // The status is right-aligned under "exit", so the column to compare is the one just after the
    // word's four letters.
    const std::size_t exit_end = column_of(lines[0], lines[0].find("exit") + 4);
    for (const auto& [row, message, status] :
         {std::tuple{3u, "the model", '3'}, std::tuple{4u, "input.dat:3", '2'}}) {
        const std::size_t at = lines[row].find(message);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(column_of(lines[row], at), message_column) << lines[row];
        // The three bytes before the message are the status digit and two blanks, such as "3  ".
        // All are ASCII, so counting bytes is right here even in the row with the Cyrillic name.
        EXPECT_EQ(lines[row].substr(at - 3, 3), std::string(1, status) + "  ") << lines[row];
    }
    // Without a message the row ends with the exit status.
    EXPECT_EQ(lines[1].back(), '0');
    // The row's full width equals the end of the exit column, so no padding follows when there is
    // no message.
    EXPECT_EQ(column_of(lines[1], lines[1].size()), exit_end) << lines[1];
}

}  // namespace
}  // namespace convcast::batch

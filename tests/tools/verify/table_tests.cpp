// The inputs of convcast verify: conditions, tables, the join by key.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "tools/verify/table.h"

namespace convcast::verify {
namespace {

// A condition has three outcomes: true, false, or no value when the field is missing. The cases
// fix how a field is read before comparing: numbers compare by value, so "2.0" equals 2; words
// ignore case, so "Supercell" matches supercell; and yes, true and 1 are one answer.
TEST(VerifyConditions, HoldOrNotOrMissing) {
    struct Case {
        const char* condition;
        const char* field;
        // No value is kept apart from false: an empty field, "NaN" or "NA" gives std::nullopt even
        // under !=, where a plain text comparison of "NA" with 1 would come out true.
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"cat>=2", "2", true},         {"cat>=2", "1", false},      {"cat >= 2", "3.5", true},
        {"cat>2", "2", false},         {"cat<2", "1", true},        {"cat<=2", "2", true},
        {"cat!=1", "1", false},        {"cat!=1", "0", true},       {"cat=2,3", "3", true},
        {"cat=2,3", "1", false},       {"cat==2", "2.0", true},     {"cat>=2", "", std::nullopt},
        {"cat>=2", "NaN", std::nullopt}, {"cat!=1", "NA", std::nullopt},
        {"thunderstorm=yes", "yes", true}, {"thunderstorm=yes", "no", false}, {"thunderstorm=yes", "1", true},
        {"thunderstorm=true", "YES", true}, {"kind=supercell", "Supercell", true}, {"kind!=supercell", "bow", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holds(Condition::parse(c.condition, "--event"), c.field), c.expected) << c.condition << " on " << c.field;
    // A word that is not a missing marker is an error against a numeric condition, so a typing
    // mistake in a table cannot pass as a missing value or a "no".
    EXPECT_THROW((void)holds(Condition::parse("cat>=2", "--event"), "two"), InputError);
}

TEST(VerifyConditions, RefusesWhatIsNoCondition) {
    // In order: no operator, no value, no column, an ordering against a word, an ordering against
    // a list (lists go with equality, as in "cat=2,3"), an empty list item, a reversed operator,
    // and a second operator.
    for (const char* bad : {"cat", "cat>=", ">=2", "cat>=a", "cat>=2,3", "cat=2,,3", "cat=>2", "cat>=2>=3"}) {
        try {
            (void)Condition::parse(bad, "--event");
            // Reached when parse returns instead of throwing; the failure is not fatal, so the
            // remaining strings are still tried.
            ADD_FAILURE() << bad << " was taken";
        } catch (const InputError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::string("--event '") + bad + "'"), std::string::npos) << message;
            EXPECT_NE(message.find("expected COLUMN OP VALUE"), std::string::npos) << message;
        }
    }
}

TEST(VerifyTables, CsvAndJsonSummariesReadAlike) {
    const Table csv = read_summary("# a comment\ncase,stp,thunderstorm\nruns/a,1.5,yes\n\n\"runs/b\",,no\n", "s.csv");
    // JSON values are brought to the text a CSV field would hold: true and false become yes and
    // no, and null becomes an empty field. Later steps can then treat both formats alike.
    const Table json = read_summary(
        "{\"cases\": [\n {\"case\": \"runs/a\", \"stp\": 1.5, \"thunderstorm\": true},\n"
        " {\"case\": \"runs/b\", \"stp\": null, \"thunderstorm\": false}\n]}\n",
        "s.json");
    EXPECT_EQ(csv.columns, json.columns);
    EXPECT_EQ(csv.rows, json.rows);
    EXPECT_EQ(csv.lines, (std::vector<int>{3, 5}));
    EXPECT_EQ(json.lines, (std::vector<int>{2, 3}));
}

TEST(VerifyTables, BadTablesAreRefusedWithTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The JSON cases are also passed under the name o.csv, so the format is recognised from the
    // text and not from the file extension. "At most 2" in the first message is the width of the
    // header.
    const Case cases[] = {
        {"case,cat\na,1,2\n", "o.csv: line 2: 3 fields, expected at most 2"},
        {"case,cat,case\n", "o.csv: line 1: the column 'case' is named twice"},
        {"case,,cat\n", "o.csv: line 1: column 2 has no name"},
        {"\n# only comments\n", "o.csv: no header line"},
        {"case,cat\n\"a,1\n", "o.csv: line 2: a quoted field has no closing quote"},
        {"{\"runs\": []}", "o.csv: line 1: no array \"cases\""},
        {"{\"cases\": [1]}", "o.csv: line 1: found a number in \"cases\", expected an object"},
        {"{\"cases\": [}", "o.csv: line 1: JSON:"},
    };
    for (const Case& c : cases) {
        try {
            (void)read_summary(c.text, "o.csv");
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            // A substring is enough here, which lets the last case check the file, line and
            // "JSON:" prefix without fixing the parser's own wording.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(VerifyJoin, ByCaseFolderNameOrByColumnsListingWhatDidNotJoin) {
    // The case key is the last folder name of the path, with a trailing slash ignored:
    // runs/00042320.TXK/ gives 00042320.TXK. It matches 00042320.txk regardless of letter case,
    // and j.keys keeps the summary's spelling.
    const Table summary = read_csv("case,station,time,stp\nruns/00042320.TXK/,TXK,2000-04-23T20:00Z,2.5\n"
                                   "runs/x,OUN,2000-01-01T00:00Z,1\n",
                                   "s.csv");
    const Table observed = read_csv("case,cat,stp\n00042320.txk,2,2.3\nmissing,0,1\n", "o.csv");
    Joined j = join(summary, observed, "case");
    ASSERT_EQ(j.rows.size(), 1u);
    EXPECT_EQ(j.keys, (std::vector<std::string>{"00042320.TXK"}));
    EXPECT_EQ(j.summary.summary_unmatched, (std::vector<std::string>{"x"}));
    EXPECT_EQ(j.summary.observed_unmatched, (std::vector<std::string>{"missing"}));
    // stp is in both: summary.stp and observed.stp, plain "stp" is refused.
    EXPECT_EQ(j.rows[0][j.column("summary.stp")], "2.5");
    EXPECT_EQ(j.rows[0][j.column("observed.stp")], "2.3");
    EXPECT_THROW((void)j.column("stp"), InputError);
    try {
        (void)j.column("hail");
        ADD_FAILURE();
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("no column 'hail', expected one of case, station"), std::string::npos);
    }

    // Semicolons work as separators too. With a key of two columns both must agree, so txk at
    // 20:00Z joins the TXK row and the OUN row stays unmatched.
    const Table by_station = read_csv("station;time;cat\ntxk;2000-04-23T20:00Z;2\n", "o.csv");
    j = join(summary, by_station, "station,time");
    ASSERT_EQ(j.rows.size(), 1u);
    EXPECT_EQ(j.rows[0][j.column("cat")], "2");

    // --only: the rows where every condition holds; a missing field leaves a row out.
    const Table three = read_csv("case,cat\nruns/00042320.TXK,2\nruns/x,\n", "o.csv");
    // Both summary rows join at this point, so the counts below, one kept and one left out, come
    // from the condition alone.
    j = join(summary, three, "case");
    keep_only(j, {Condition::parse("cat!=1", "--only")});
    EXPECT_EQ(j.rows.size(), 1u);
    EXPECT_EQ(j.summary.left_out_by_only, 1);
}

TEST(VerifyJoin, RefusesKeysGivenTwiceAndKeysNotInAFile) {
    const Table summary = read_csv("case,stp\na,1\nb,2\n", "s.csv");
    // Returns the error text of a join, or "(taken)" when the join succeeds, so a wrongly accepted
    // key shows up as a readable mismatch.
    const auto message = [&](const std::string& observed, const std::string& key) {
        try {
            (void)join(summary, read_csv(observed, "o.csv"), key);
        } catch (const InputError& e) {
            return std::string(e.what());
        }
        return std::string("(taken)");
    };
    EXPECT_EQ(message("case,cat\na,1\nA,2\n", "case"), "o.csv: line 3: the key 'A' again (first on line 2), expected each once");
    // Neither table has a station column; the error names s.csv, the summary.
    EXPECT_EQ(message("case,cat\na,1\n", "station"),
              "s.csv: no column 'station' for the key (--key station), expected one of case, stp");
    EXPECT_EQ(message("case,cat\n,1\n", "case"), "o.csv: line 2: no value for the key (case), expected one in every row");
    // The paths differ but both end in folder a, so they reduce to the same key and the summary
    // itself is refused.
    const Table twice = read_csv("case,stp\nruns/a,1\nother/a,2\n", "s.csv");
    EXPECT_THROW((void)join(twice, read_csv("case,cat\na,1\n", "o.csv"), "case"), InputError);
}

TEST(VerifyJoin, ForecastsByColumnOrCondition) {
    // Each column has at least one empty field, so each kind of forecast meets a missing value. In
    // message the only filled field is text that is neither a number nor yes/no.
    const Table summary = read_csv("case,stp,thunderstorm,message\na,1.5,yes,\nb,,no,failed\nc,0.2,,\n", "s.csv");
    const Joined j = join(summary, read_csv("case,cat\na,2\nb,0\nc,0\n", "o.csv"), "case");
    // The kind follows from the column's contents: numbers make a continuous forecast, yes/no
    // words a yes_no one coded 1 and 0. An empty field becomes NaN in both.
    const ForecastInput stp = forecast_of(j, "stp");
    EXPECT_EQ(stp.kind, ForecastKind::continuous);
    EXPECT_EQ(stp.values[0], 1.5);
    EXPECT_TRUE(std::isnan(stp.values[1]));
    const ForecastInput storm = forecast_of(j, "thunderstorm");
    EXPECT_EQ(storm.kind, ForecastKind::yes_no);
    EXPECT_EQ(storm.values[0], 1);
    EXPECT_EQ(storm.values[1], 0);
    EXPECT_TRUE(std::isnan(storm.values[2]));
    // A condition turns a numeric column into a yes_no forecast: 1.5 gives 1 and 0.2 gives 0,
    // while the empty field of row b stays NaN and is not counted as a "no".
    const ForecastInput high = forecast_of(j, "stp>=1");
    EXPECT_EQ(high.kind, ForecastKind::yes_no);
    EXPECT_EQ(high.values[0], 1);
    EXPECT_TRUE(std::isnan(high.values[1]));
    EXPECT_EQ(high.values[2], 0);
    try {
        (void)forecast_of(j, "message");
        ADD_FAILURE();
    } catch (const InputError& e) {
        // Row a is empty and therefore passes as missing; the error names row b, the first with a
        // value that cannot be read, by its key.
        EXPECT_EQ(std::string(e.what()), "--forecast message, row b: found 'failed', expected a number (or yes/no in "
                                         "every row, or an empty field where missing)");
    }
    // Observations go through the same kind of condition: cat values 2, 0, 0 against cat>=2 give
    // 1, 0, 0, in the order of the joined rows so that they line up with the forecast values.
    const std::vector<double> events = observed_of(j, Condition::parse("cat>=2", "--event"));
    EXPECT_EQ(events, (std::vector<double>{1, 0, 0}));
}

}  // namespace
}  // namespace convcast::verify

// convcast verify from end to end: six SARS soundings imported and run, a
// case that fails, the summary verified as CSV and as JSON; and the messages
// and statuses of bad inputs.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "program.h"
#include "test_support.h"

namespace convcast::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command-line program in a scratch folder and checks its exit status, its captured
// output and the files it writes. The suite fixture builds case folders from sounding files, adds
// one unreadable case and runs them all twice, which leaves summary.csv and summary.json beside
// events.csv. Both tests share that folder and do not depend on each other's order. The program's
// output lands in stdout.txt and stderr.txt there, so it has to be read before the next call puts
// its own in the same files.
fs::path verify_data() { return source_dir() / "tests" / "data" / "verify"; }

// Relative names in args, such as summary.csv, resolve inside folder, which is why the tests look
// for results under the same path. Only the exit status comes back; the printed text is read from
// the captured files.
int convcast_in(const fs::path& folder, const std::string& args) { return run_program_line(folder, args, folder).status; }

// The six cases imported and run once for all the tests of this file.
class VerifyCommand : public ::testing::Test {
protected:
    // An ASSERT leaves this function at once, so each later step can count on the earlier ones
    // having worked.
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const fs::path d = dir_->path();
        fs::create_directories(d / "cases");
        for (const auto& entry : fs::directory_iterator(verify_data() / "soundings")) {
            const std::string name = entry.path().filename().string();
            // The case name is the first eight characters plus the extension in capitals: a file
            // starting 12345678 and ending in .abc becomes 12345678.ABC. It must equal the key in
            // the case column of events.csv, or the row finds no partner.
            std::string station = name.substr(name.rfind('.') + 1);
            // toupper is undefined for negative values, and a plain char can be negative, hence
            // the cast through unsigned char.
            for (char& c : station) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string key = name.substr(0, 8) + "." + station;
            ASSERT_EQ(convcast_in(d, "init " + shell_quoted("cases/" + key) + " --from " + shell_quoted(entry.path().string())), 0)
                << slurp(d / "stderr.txt");
        }
        // A case whose run fails: its forecasts are missing.
        fs::create_directories(d / "cases" / "00000000.BAD");
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before the program opens it.
        std::ofstream(d / "cases" / "00000000.BAD" / "input.dat") << "not a sounding\n";
        // Works on a copy, because the next step appends a row and the test data must stay as it
        // is.
        fs::copy_file(verify_data() / "events.csv", d / "events.csv", fs::copy_options::overwrite_existing);
        // cat 2 makes the failed case an event under cat>=2, and the last column gives it a db_stp
        // of 1.0. It therefore counts for db_stp but is missing for forecasts taken from the run.
        std::ofstream(d / "events.csv", std::ios::app) << "00000000.BAD,2,1.0\n";
        // One failing case makes the whole run exit with 2, yet the summary is still written with
        // a row for that case.
        const int status = convcast_in(d, "run cases/* --summary summary.csv");
        ASSERT_EQ(status, 2) << slurp(d / "stderr.txt");
        ASSERT_EQ(convcast_in(d, "run cases/* --summary summary.json"), 2);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path dir() { return dir_->path(); }

private:
    // A pointer rather than an object, so that the folder exists just from suite setup to
    // teardown; dir() may not be called outside that span.
    static inline ScratchDir* dir_ = nullptr;
};

TEST_F(VerifyCommand, ScoresTheRunsCountingTheFailedOneAsMissing) {
    // The quotes around cat>=2 and stp>=1 keep the shell from taking > as a redirection. The same
    // arguments serve the JSON report and the table below.
    const std::string args = "verify summary.csv --observed events.csv --event 'cat>=2' --forecast stp --forecast db_stp "
                             "--forecast thunderstorm --forecast 'stp>=1' --bootstrap 200 --seed 5";
    ASSERT_EQ(convcast_in(dir(), args + " --json"), 0) << slurp(dir() / "stderr.txt");
    const std::string json = slurp(dir() / "stdout.txt");
    const std::string err = slurp(dir() / "stderr.txt");
    // 7 rows joined; 61050600.FSM has no sounding and is named.
    EXPECT_NE(json.find("\"joined\": 7"), std::string::npos) << json;
    EXPECT_NE(json.find("\"observed_unmatched\": [\"61050600.FSM\"]"), std::string::npos) << json;
    EXPECT_NE(err.find("warning: 0 of 7 summary rows and 1 of 8 observations have no partner"), std::string::npos) << err;
    // The failed run: left out of the model's forecasts (6 rows, 1 missing),
    // scored by the database's STP (7 rows).
    EXPECT_NE(json.find("\"name\": \"stp\",\n      \"kind\": \"continuous\",\n      \"rows\": 6,\n      \"events\": 3,\n"
                        "      \"missing\": 1"),
              std::string::npos)
        << json;
    // One row and one event more than stp: the failed case has an observed db_stp, and its cat of
    // 2 is an event.
    EXPECT_NE(json.find("\"name\": \"db_stp\",\n      \"kind\": \"continuous\",\n      \"rows\": 7,\n      \"events\": 4,\n"
                        "      \"missing\": 0"),
              std::string::npos)
        << json;
    EXPECT_NE(err.find("note: thunderstorm: 1 rows without a value left out"), std::string::npos) << err;
    // The database's STP on its 7 rows: events 2.3, 5.5, 2.2, 1.0 against
    // non-events 0.0, 0.5, 5.8: each event above two of them, 8 of 12 pairs.
    EXPECT_NE(json.find("\"name\": \"db_stp\""), std::string::npos);
    EXPECT_NE(json.find("\"roc_area\": {\"value\": 0.6666666666666666"), std::string::npos) << json;

    // The JSON summary gives the same report, and the same seed the same intervals.
    ASSERT_EQ(convcast_in(dir(), "verify summary.json --observed events.csv --event 'cat>=2' --forecast stp --forecast db_stp "
                                 "--forecast thunderstorm --forecast 'stp>=1' --bootstrap 200 --seed 5 --json"),
              0);
    // Compares the whole text, so anything in the report that depended on which summary file was
    // read, or an interval not fixed by the seed, would fail here.
    EXPECT_EQ(slurp(dir() / "stdout.txt"), json);

    // The table and the page.
    ASSERT_EQ(convcast_in(dir(), args + " --svg page.svg --title 'Six supercells'"), 0) << slurp(dir() / "stderr.txt");
    const std::string table = slurp(dir() / "stdout.txt");
    EXPECT_NE(table.find("7 rows joined by case (summary 7 rows, observations 8 rows)"), std::string::npos) << table;
    EXPECT_NE(table.find("1 observations without a row of the summary: 61050600.FSM"), std::string::npos) << table;
    EXPECT_NE(table.find("Yes/no forecast stp>=1: 6 rows, 3 events, 1 missing"), std::string::npos) << table;
    const std::string page = slurp(dir() / "page.svg");
    EXPECT_NE(page.find("Six supercells"), std::string::npos);
    EXPECT_NE(page.find("ROC curves"), std::string::npos);
    EXPECT_NE(page.find("Performance diagram"), std::string::npos);
    EXPECT_EQ(page.find("Reliability diagram"), std::string::npos);  // no probabilities
    // xmllint exits with a nonzero status when the page is not well-formed XML; it must be
    // installed where the tests run.
    EXPECT_EQ(run_captured("xmllint --noout " + shell_quoted((dir() / "page.svg").string()), dir()).status, 0)
        << slurp(dir() / "stderr.txt");
}

TEST_F(VerifyCommand, BadInputsAreNamedAndNothingIsWritten) {
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Status 1 goes with a missing argument or a bad option number, status 2 with an event that
    // does not parse or with trouble in the files' contents. Messages are matched as fragments, so
    // some stop where the text would depend on the data.
    const Case cases[] = {
        {"summary.csv --observed events.csv", 1, "convcast verify: --event is missing"},
        {"--observed events.csv --event 'cat>=2'", 1, "convcast verify: the SUMMARY is missing"},
        {"summary.csv --event 'cat>=2'", 1, "convcast verify: --observed is missing"},
        {"summary.csv --observed events.csv --event cat --svg bad.svg", 2,
         "convcast verify: --event 'cat': no comparison, expected COLUMN OP VALUE"},
        {"summary.csv --observed events.csv --event 'hail>=2' --svg bad.svg", 2,
         "convcast verify: no column 'hail', expected one of case,"},
        {"summary.csv --observed none.csv --event 'cat>=2' --svg bad.svg", 2, "none.csv"},
        {"summary.csv --observed events.csv --event 'cat>=2' --key station --svg bad.svg", 2,
         "convcast verify: events.csv: no column 'station' for the key (--key station), expected one of case, cat, db_stp"},
        {"summary.csv --observed events.csv --event 'cat>=2' --forecast message --svg bad.svg", 2,
         "convcast verify: --forecast message, row 00000000.BAD: found '"},
        {"summary.csv --observed events.csv --event 'cat>=2' --only 'cat>=5' --svg bad.svg", 2,
         "convcast verify: no rows to verify: 7 joined by case, 7 left out by --only"},
        {"summary.csv --observed events.csv --event 'cat>=2' --bootstrap -1", 1, "--bootstrap '-1': expected"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convcast_in(dir(), "verify " + c.args), c.status) << c.args;
        const std::string err = slurp(dir() / "stderr.txt");
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << "\n" << err;
        // Nothing removes bad.svg between cases, so if one case wrote it the later ones would fail
        // too; the first failure names the culprit.
        EXPECT_FALSE(fs::exists(dir() / "bad.svg")) << c.args;
    }
    EXPECT_EQ(convcast_in(dir(), "help verify"), 0);
    EXPECT_NE(slurp(dir() / "stdout.txt").find("usage: convcast verify SUMMARY --observed OBS.csv"), std::string::npos);
}

}  // namespace
}  // namespace convcast::testing

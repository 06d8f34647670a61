// convcast verify: the forecasts of a batch summary scored against observed
// events, with bootstrap intervals; a table on the console, JSON, an SVG page.

#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "common/exit_codes.h"
#include "files/files.h"
#include "tools/verify/table.h"
#include "tools/verify/verify.h"

namespace convcast {

namespace {

constexpr const char* verify_usage =
    "usage: convcast verify SUMMARY --observed OBS.csv --event COLUMN>=VALUE [--only CONDITION ...]\n"
    "                       [--forecast COLUMN|CONDITION ...] [--key COLUMN[,COLUMN]] [--bootstrap N]\n"
    "                       [--seed N] [--common-rows] [--json] [--svg FILE] [--title TEXT]\n";

// The default key, the seed of 1 and the three default forecasts are set in verify_command and
// only repeated here, so a change there has to be made in this text too.
constexpr const char* verify_help =
    "Scores the forecasts of SUMMARY (the CSV or JSON summary of 'convcast run') against\n"
    "the events observed in OBS.csv (a CSV with a key column and observed columns),\n"
    "with bootstrap intervals. See docs/verify.md.\n"
    "\n"
    "  --observed FILE   the observations: a header line naming the columns, one row\n"
    "                    per case (comma, semicolon or tab between the fields)\n"
    "  --key COLUMNS     how the rows are paired (default: case, the case folder's\n"
    "                    name, its last path component); or columns both files have,\n"
    "                    as station,time; compared without regard to case\n"
    "  --event COND      the observed event: COLUMN OP VALUE, OP one of >= > <= < = !=,\n"
    "                    a list of values for = and != (\"cat>=2\", \"hail_in>=2\", \"cat=2,3\")\n"
    "  --only COND       compare only the rows where COND holds (\"cat!=1\"); repeated:\n"
    "                    all must hold. A column in both files is summary.NAME or\n"
    "                    observed.NAME\n"
    "  --forecast WHAT   a forecast to score (repeat for several; default: thunderstorm,\n"
    "                    cloud_top_km, updraft_ms):\n"
    "                    a column of yes/no: the contingency table, POD, FAR, success\n"
    "                    ratio, POFD, CSI, frequency bias, HSS, PSS, ETS;\n"
    "                    a condition (\"ship>=1\"): the same, yes where it holds;\n"
    "                    a column of numbers: the ROC curve and its area, the threshold\n"
    "                    of highest PSS with its table, the area minus that of the first\n"
    "                    numeric forecast on the rows both have; and when every value\n"
    "                    lies in [0, 1] the Brier score, its decomposition and the\n"
    "                    reliability table\n"
    "  --bootstrap N     resamples of the rows for the 95 % intervals (default 1000;\n"
    "                    0: none)\n"
    "  --seed N          the seed of the resampling (default 1): one seed, one result\n"
    "  --common-rows     score every forecast on the rows where all have a value\n"
    "  --json            the report as JSON on stdout in place of the table\n"
    "  --svg FILE        also draw the ROC curves, the performance diagram and the\n"
    "                    reliability diagram on one SVG page\n"
    "  --title TEXT      the page's title (default: the summary's file name)\n"
    "  -h, --help        this text\n"
    "\n"
    "A row whose forecast is missing (a run without a report, an index without a\n"
    "value) is counted and left out of that forecast, never scored as 'no'; a row\n"
    "without an observed value is left out of all.\n"
    "\n"
    "Exit status: 0 done; 1 usage error; 2 an input cannot be read or used;\n"
    "4 the page could not be written; 5 internal error.\n";

}  // namespace

// Takes two tables to one report: the summary and the observations are joined on the key, rows
// failing --only are dropped, the event condition and each forecast are evaluated on what remains,
// and the scores are computed from those. The report goes to stdout and every warning, note or
// error to stderr, so --json output can be piped on. The SVG page comes last.
int verify_command(std::span<const std::string_view> args) {
    // Optional, so that an option left out can be told from one given as empty text; the first
    // three are required and checked after parsing.
    std::optional<std::string> summary_path, observed_path, event_text, svg_path, title;
    std::string key = "case";
    std::vector<std::string> only_texts, forecast_texts;
    bool json = false;
    verify::VerifyOptions options;
    // An int because whole_number fills an int here. Its range starts at 0, so the later
    // conversion to the unsigned seed cannot wrap.
    int seed = 1;

    cli::ArgumentParser parser({"verify", verify_usage, verify_help});
    parser.option({"--observed"}, "the CSV file of the observations", [&](const cli::OptionValue& v) { observed_path = std::string(v.text); })
        .option({"--key"}, "COLUMN[,COLUMN]", [&](const cli::OptionValue& v) { key = std::string(v.text); })
        .option({"--event"}, "COLUMN OP VALUE, as cat>=2",
                [&](const cli::OptionValue& v) {
                    // A second event is refused because silently taking the last one would score
                    // against something other than the first one named. --key, --observed, --svg
                    // and --title simply keep the last value.
                    if (event_text) throw cli::UsageError("--event is given twice; expected one event");
                    event_text = std::string(v.text);
                })
        .option({"--only"}, "COLUMN OP VALUE, as cat!=1", [&](const cli::OptionValue& v) { only_texts.emplace_back(v.text); })
        .option({"--forecast"}, "a column or COLUMN OP VALUE", [&](const cli::OptionValue& v) { forecast_texts.emplace_back(v.text); })
        .whole_number({"--bootstrap"}, "the resamples", 0, 100000, options.bootstrap)
        .whole_number({"--seed"}, "the seed", 0, std::numeric_limits<int>::max(), seed)
        .flag({"--common-rows"}, [&] { options.common_rows = true; })
        .flag({"--json"}, [&] { json = true; })
        .option({"--svg"}, "the SVG file to write", [&](const cli::OptionValue& v) { svg_path = std::string(v.text); })
        .option({"--title"}, "the page's title", [&](const cli::OptionValue& v) { title = std::string(v.text); })
        .arguments("SUMMARY", 1, [&](const cli::Argument& a) { summary_path = std::string(a.text); });
    if (const std::optional<int> status = parser.parse_or_report(args)) return *status;
    // The three required inputs are checked only after parse_or_report has had its turn, so asking
    // for help does not demand them.
    if (!summary_path) return parser.usage_error("the SUMMARY is missing (the CSV or JSON of 'convcast run --summary')");
    if (!observed_path) return parser.usage_error("--observed is missing (the CSV of the observed events)");
    if (!event_text) return parser.usage_error("--event is missing (the observed event, as cat>=2)");
    options.seed = static_cast<std::uint64_t>(seed);
    // The defaults apply only when no --forecast was given: a single --forecast ship>=1 replaces
    // all three instead of adding a fourth.
    if (forecast_texts.empty()) forecast_texts = {"thunderstorm", "cloud_top_km", "updraft_ms"};

    verify::Report report;
    try {
        // All conditions of --event and --only are parsed before a file is opened, so a malformed
        // one is reported even when the files are missing.
        const verify::Condition event = verify::Condition::parse(*event_text, "--event");
        std::vector<verify::Condition> only;
        for (const std::string& t : only_texts) only.push_back(verify::Condition::parse(t, "--only"));
        const verify::Table summary = verify::read_summary(read_input(*summary_path), *summary_path);
        const verify::Table observed = verify::read_csv(read_input(*observed_path), *observed_path);
        verify::Joined joined = verify::join(summary, observed, key);
        // The event's text travels with the join summary, which is copied into the report below,
        // because verify itself is handed only the forecasts and the events.
        joined.summary.event = event.text;
        // Has to come before the events and the forecasts are taken from joined. Both must be
        // built from the same set of rows; filtering in between would leave them with different
        // rows.
        verify::keep_only(joined, only);
        const std::vector<double> events = verify::observed_of(joined, event);
        std::vector<verify::ForecastInput> forecasts;
        for (const std::string& text : forecast_texts) forecasts.push_back(verify::forecast_of(joined, text));
        // Stands after the forecasts are built, so an error thrown there is reported first. If the
        // filter removed everything, the message reads for example "no rows to verify: 40 joined
        // by case, 40 left out by --only"; the second count appears only when --only was used.
        if (joined.rows.empty())
            throw verify::InputError("no rows to verify: " + std::to_string(joined.summary.joined) + " joined by " + key +
                                     (only.empty() ? std::string() : ", " + std::to_string(joined.summary.left_out_by_only) + " left out by --only"));
        report = verify::verify(forecasts, events, options);
        // The last step of the try block: since every handler below returns, code after them can
        // count on report.join being set.
        report.join = joined.summary;
    } catch (const verify::InputError& e) {
        std::fprintf(stderr, "convcast verify: %s\n", e.what());
        return exit_code::bad_input;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "convcast verify: %s\n", e.what());
        return exit_code::bad_input;
    } catch (const std::runtime_error& e) {  // a file that cannot be read
        std::fprintf(stderr, "convcast verify: %s\n", e.what());
        return exit_code::bad_input;
    }

    // Rows without a partner are a warning on the console whichever the output.
    const verify::JoinSummary& j = *report.join;
    // Unmatched rows on either side are enough for the warning, and they do not change the exit
    // status. The casts match the %lld conversions, since the sizes and counts need not be long
    // long.
    if (!j.summary_unmatched.empty() || !j.observed_unmatched.empty())
        std::fprintf(stderr, "convcast verify: warning: %lld of %lld summary rows and %lld of %lld observations have no partner (listed in the %s)\n",
                     static_cast<long long>(j.summary_unmatched.size()), static_cast<long long>(j.summary_rows),
                     static_cast<long long>(j.observed_unmatched.size()), static_cast<long long>(j.observed_rows),
                     json ? "JSON's \"join\"" : "report");
    // Counted for each forecast by itself, since one column may lack values in rows where another
    // has them.
    for (const verify::ForecastResult& f : report.forecasts)
        if (f.missing > 0)
            std::fprintf(stderr, "convcast verify: note: %s: %lld rows without a value left out\n", f.name.c_str(),
                         static_cast<long long>(f.missing));

    const std::string text = json ? verify::report_json(report) : verify::report_text(report);
    std::fputs(text.c_str(), stdout);
    // Pushes the report out before the page is attempted, so it is not held in the buffer behind
    // the messages on stderr that follow.
    std::fflush(stdout);
    if (svg_path) {
        try {
            // Without --title the page is headed with SUMMARY as typed on the command line. A
            // failure here ends with the file error status, but the report has already been
            // printed in full.
            write_file_atomically(*svg_path, verify::report_svg(report, title ? *title : *summary_path));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "convcast verify: %s\n", e.what());
            return exit_code::file_error;
        }
        // Sent to stderr so that stdout still holds nothing but the table or the JSON.
        std::fprintf(stderr, "convcast verify: page written to %s\n", svg_path->c_str());
    }
    return exit_code::completed;
}

}  // namespace convcast

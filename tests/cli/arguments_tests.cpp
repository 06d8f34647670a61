// The parser every command reads its command line with: the forms it takes,
// the messages of a bad command line, and what it prints.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "common/exit_codes.h"
#include "forecast/forecast.h"

namespace convcast::cli {
namespace {

// Drives the command-line parser with a made-up command and compares the outcome, the stored
// values or the message with exact text. demo_parser ties its handlers to a Seen that the caller
// owns; parsing writes through those references, and Seen::text flattens the result so that one
// string comparison covers every setting. Two tables hold the accepted and refused lines, and the
// later tests take help, argument counts, a handler's own error, the output streams and the exit
// codes. A Seen has to outlive the parser bound to it.
constexpr CommandText demo_text{"demo", "usage: convcast demo [CASE_DIR] [-o FILE] [-j N] [--quiet]\n",
                                "Does nothing; it shows the parser.\n"};

// What a command line set, as one line of text to compare.
struct Seen {
    bool quiet = false;
    std::string output;
    // Zero lies outside the 1 to 64 that --jobs accepts, so "j=0" in the text shows that the
    // option stored nothing. The 1 of every is a legal value, so there the default and "--every 1"
    // look the same.
    int jobs = 0;
    int every = 1;
    std::string format;
    std::vector<std::string> arguments;  // after "--" marked with a leading '|'

    [[nodiscard]] std::string text() const {
        std::string t = "q=" + std::to_string(quiet) + " o=" + output + " j=" + std::to_string(jobs) +
                        " every=" + std::to_string(every) + " f=" + format + " args=";
        // The brackets keep argument boundaries visible: "a" and "b" give [a][b], a single "ab"
        // gives [ab].
        for (const std::string& a : arguments) t += "[" + a + "]";
        return t;
    }
};

// A parser like those of the commands: flags, options with values, whole
// numbers, a checked value and at most one argument.
ArgumentParser demo_parser(Seen& seen, std::size_t at_most = 1) {
    // The parser is returned by value while its handlers keep references to seen, which is why
    // seen comes from the caller and is not a local here.
    ArgumentParser parser(demo_text);
    parser.flag({"-q", "--quiet"}, [&seen] { seen.quiet = true; })
        .option({"-o", "--output"}, "the file to write",
                [&seen](const OptionValue& v) { seen.output = std::string(v.text); })
        .whole_number({"-j", "--jobs"}, "the number of cases at a time", 1, 64, seen.jobs)
        .whole_number({"--every"}, "the step interval", 1, std::numeric_limits<int>::max(), seen.every)
        .option({"--format"}, "csv or json",
                [&seen](const OptionValue& v) {
                    // Refusing turns the value into a usage error built from the option's name,
                    // the value and the description given above: xml ends as "--format 'xml':
                    // expected csv or json".
                    if (v.text != "csv" && v.text != "json") v.refuse();
                    seen.format = std::string(v.text);
                })
        .arguments("CASE_DIR", at_most, [&seen](const Argument& a) {
            // The mark separates an argument that was protected by "--" from a plain one: the line
            // "-- -q" gives [|-q] and leaves quiet unset.
            std::string argument(a.after_end_of_options ? "|" : "");
            argument += a.text;
            seen.arguments.push_back(argument);
        });
    return parser;
}

// The command line as a shell would quote it, for the messages of a failed case.
std::string joined(const std::vector<std::string_view>& args) {
    std::string line;
    for (std::string_view a : args) {
        // The quotes make empty values and blanks visible: -o followed by an empty string prints
        // as '-o' ''.
        line += " '";
        line += a;
        line += '\'';
    }
    return line;
}

struct GoodLine {
    std::vector<std::string_view> args;
    const char* seen;
};

TEST(ArgumentParser, ReadsEveryFormOfAGoodCommandLine) {
    // The table fixes the less obvious rules: a repeated option keeps its last value, only the
    // first '=' splits name from value, so --output=a=b stores "a=b", a lone "-" is an argument,
    // and only the first "--" ends the options, so a second one is an argument. Leading zeros stay
    // decimal: 007 is 7.
    const GoodLine cases[] = {
        {{}, "q=0 o= j=0 every=1 f= args="},
        {{"a"}, "q=0 o= j=0 every=1 f= args=[a]"},
        {{"-q", "a"}, "q=1 o= j=0 every=1 f= args=[a]"},
        {{"a", "--quiet"}, "q=1 o= j=0 every=1 f= args=[a]"},
        {{"-o", "x.csv"}, "q=0 o=x.csv j=0 every=1 f= args="},
        {{"-ox.csv"}, "q=0 o=x.csv j=0 every=1 f= args="},
        {{"--output", "x.csv"}, "q=0 o=x.csv j=0 every=1 f= args="},
        {{"--output=x.csv"}, "q=0 o=x.csv j=0 every=1 f= args="},
        {{"--output=a=b"}, "q=0 o=a=b j=0 every=1 f= args="},
        {{"-o", "-q"}, "q=0 o=-q j=0 every=1 f= args="},  // a value may start with '-'
        {{"-o", "first", "-o", "second"}, "q=0 o=second j=0 every=1 f= args="},
        {{"-j", "4"}, "q=0 o= j=4 every=1 f= args="},
        {{"-j4"}, "q=0 o= j=4 every=1 f= args="},
        {{"--jobs=64"}, "q=0 o= j=64 every=1 f= args="},
        {{"--jobs", "007"}, "q=0 o= j=7 every=1 f= args="},
        {{"--every", "2147483647"}, "q=0 o= j=0 every=2147483647 f= args="},
        {{"--format=json"}, "q=0 o= j=0 every=1 f=json args="},
        {{"-"}, "q=0 o= j=0 every=1 f= args=[-]"},
        {{"--", "-q"}, "q=0 o= j=0 every=1 f= args=[|-q]"},
        {{"-q", "--", "--"}, "q=1 o= j=0 every=1 f= args=[|--]"},
    };
    for (const GoodLine& c : cases) {
        Seen seen;
        // The parser is a temporary that is gone after this statement; the values remain because
        // the handlers wrote them into seen.
        const ParseResult result = demo_parser(seen).parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(result.outcome, ParseOutcome::run) << result.message;
        EXPECT_EQ(seen.text(), c.seen);
    }
}

struct BadLine {
    std::vector<std::string_view> args;
    const char* message;
};

TEST(ArgumentParser, RefusesABadCommandLineNamingWhatWasFoundAndWhatWasExpected) {
    // Messages name the option in the form that was typed, -o or --output. An absent value ("needs
    // a value") is told apart from an empty one ("expected"). Whole numbers are digits only, so
    // "+4", " 4" and "4.0" are refused, and 2147483648 is one more than a 32-bit int holds. An
    // upper bound of the largest int is worded "at least 1" rather than as a range.
    const BadLine cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-qx"}, "unknown option '-qx'"},
        {{"--quiet=yes"}, "--quiet takes no value, found '--quiet=yes'"},
        {{"--help=all"}, "--help takes no value, found '--help=all'"},
        {{"-o"}, "-o needs a value: the file to write"},
        {{"a", "--output"}, "--output needs a value: the file to write"},
        {{"-o", ""}, "-o '': expected the file to write"},
        {{"--output="}, "--output '': expected the file to write"},
        {{"-j"}, "-j needs a value: the number of cases at a time, a whole number from 1 to 64"},
        {{"-j", "0"}, "-j '0': expected the number of cases at a time, a whole number from 1 to 64"},
        {{"-j65"}, "-j '65': expected the number of cases at a time, a whole number from 1 to 64"},
        {{"--jobs=-1"}, "--jobs '-1': expected the number of cases at a time, a whole number from 1 to 64"},
        {{"--jobs", "+4"}, "--jobs '+4': expected the number of cases at a time, a whole number from 1 to 64"},
        {{"--jobs", " 4"}, "--jobs ' 4': expected the number of cases at a time, a whole number from 1 to 64"},
        {{"--jobs", "4.0"}, "--jobs '4.0': expected the number of cases at a time, a whole number from 1 to 64"},
        {{"--every", "0"}, "--every '0': expected the step interval, a whole number of at least 1"},
        {{"--every", "2147483648"}, "--every '2147483648': expected the step interval, a whole number of at least 1"},
        {{"--format", "xml"}, "--format 'xml': expected csv or json"},
        {{"a", "b"}, "one CASE_DIR expected, found a second one, 'b'"},
        {{"--", "a", "-b"}, "one CASE_DIR expected, found a second one, '-b'"},
        {{""}, "an empty CASE_DIR was given"},
        {{"--bogus", "-j", "0"}, "unknown option '--bogus'"},  // the first fault is reported
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
    };
    for (const BadLine& c : cases) {
        Seen seen;
        const ParseResult result = demo_parser(seen).parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(result.outcome, ParseOutcome::usage_error);
        // Only the message is compared, so the test does not fix what options ahead of the fault
        // leave in seen.
        EXPECT_EQ(result.message, c.message);
    }
}

TEST(ArgumentParser, HelpIsAnOptionUnlessItIsAValueOrFollowsDoubleDash) {
    // Reading goes from left to right: --help before --bogus gives help, whereas the table above
    // has --bogus first and gets a usage error. After -o the word is the option's value, and after
    // "--" it is an argument.
    const struct {
        std::vector<std::string_view> args;
        ParseOutcome outcome;
    } cases[] = {
        {{"-h"}, ParseOutcome::help},
        {{"--help"}, ParseOutcome::help},
        {{"a", "-q", "--help", "--bogus"}, ParseOutcome::help},
        {{"-o", "--help"}, ParseOutcome::run},
        {{"--", "--help"}, ParseOutcome::run},
    };
    for (const auto& c : cases) {
        Seen seen;
        EXPECT_EQ(demo_parser(seen).parse(c.args).outcome, c.outcome) << c.args.back();
    }
}

TEST(ArgumentParser, CountsTheArgumentsItAccepts) {
    Seen seen;
    const std::vector<std::string_view> three = {"a", "b", "c"};
    // The first argument over the limit is the one named: "a" with a limit of 0, "c" with a limit
    // of 2. The wording also changes with the limit, and a limit of 1 has its own form in the
    // table of bad lines.
    EXPECT_EQ(demo_parser(seen, 0).parse(three).message, "unexpected argument 'a'");
    EXPECT_EQ(demo_parser(seen, 2).parse(three).message, "at most 2 of CASE_DIR expected, found another one, 'c'");
    Seen many;
    // The largest size_t serves as "no limit". This parse gets its own Seen because its text is
    // compared afterwards.
    EXPECT_EQ(demo_parser(many, std::numeric_limits<std::size_t>::max()).parse(three).outcome, ParseOutcome::run);
    EXPECT_EQ(many.text(), "q=0 o= j=0 every=1 f= args=[a][b][c]");
}

TEST(ArgumentParser, AHandlerRefusesWithItsOwnMessage) {
    ArgumentParser parser(demo_text);
    parser.option({"--shard"}, "I/N", [](const OptionValue& v) {
        // A UsageError thrown inside a handler does not escape parse; its text becomes the message
        // unchanged, without the "expected I/N" form that a plain refusal would give.
        throw UsageError(std::string(v.name) + " " + quoted(v.text) + ": the shard number I must be from 1 to 2");
    });
    const std::vector<std::string_view> args = {"--shard=3/2"};
    const ParseResult result = parser.parse(args);
    EXPECT_EQ(result.outcome, ParseOutcome::usage_error);
    EXPECT_EQ(result.message, "--shard '3/2': the shard number I must be from 1 to 2");
}

// The bytes a stream received.
std::string contents(std::FILE* file) {
    std::string text;
    // The stream was just written, so its position is at the end; C also requires a repositioning
    // between writing and reading the same stream.
    std::rewind(file);
    // c is an int because EOF has to stay distinct from every byte value; the cast comes only
    // after the test.
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(ArgumentParser, ReportsHelpOnStdoutAndABadCommandLineWithTheUsageOnStderr) {
    const struct {
        std::vector<std::string_view> args;
        // An empty status means that the command line was good and the command goes on; a number
        // is the status to exit with.
        std::optional<int> status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"a", "-q"}, std::nullopt, "", ""},
        {{"--help"}, exit_code::completed,
         "usage: convcast demo [CASE_DIR] [-o FILE] [-j N] [--quiet]\n\nDoes nothing; it shows the parser.\n", ""},
        {{"-j", "x"}, exit_code::usage_error, "",
         "convcast demo: -j 'x': expected the number of cases at a time, a whole number from 1 to 64\n"
         "usage: convcast demo [CASE_DIR] [-o FILE] [-j N] [--quiet]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Each case gets fresh temporary files, so the comparisons see only its own bytes; closing
        // them also deletes them.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        Seen seen;
        EXPECT_EQ(demo_parser(seen).parse_or_report(c.args, out, err), c.status);
        EXPECT_EQ(contents(out), c.out);
        EXPECT_EQ(contents(err), c.err);
        std::fclose(out);
        std::fclose(err);
    }

    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(err);
    Seen seen;
    // The same report for a fault found outside parsing: the given message after the command's
    // name, then the usage line, with the status returned for the caller to exit with.
    EXPECT_EQ(demo_parser(seen).usage_error("no case folder given", err), exit_code::usage_error);
    EXPECT_EQ(contents(err),
              "convcast demo: no case folder given\nusage: convcast demo [CASE_DIR] [-o FILE] [-j N] [--quiet]\n");
    std::fclose(err);
}

TEST(ExitCodes, AgreeWithTheStatusOfEveryRunOutcome) {
    EXPECT_EQ(exit_status(RunOutcome::completed), exit_code::completed);
    EXPECT_EQ(exit_status(RunOutcome::input_error), exit_code::bad_input);
    EXPECT_EQ(exit_status(RunOutcome::unstable), exit_code::unstable);
    EXPECT_EQ(exit_status(RunOutcome::file_error), exit_code::file_error);
    EXPECT_EQ(exit_status(RunOutcome::internal_error), exit_code::internal_error);
    // No run outcome is compared with this code, so its number is fixed directly.
    EXPECT_EQ(exit_code::usage_error, 1);
}

}  // namespace
}  // namespace convcast::cli

#pragma once
// The command line of a command: options with and without a value, and the
// arguments beside them. Every command reads its arguments with this parser,
// so that all take the same forms and report a bad command line alike:
//
//   -o FILE, -oFILE          a short option and its value
//   --every N, --every=N     a long option and its value
//   --quiet                  an option without a value
//   --                       the end of the options: what follows are arguments
//   -h, --help               the command's usage and help on stdout, status 0
//
// A bad command line gives "convcast COMMAND: MESSAGE" and the command's usage
// on stderr, and the status exit_code::usage_error.

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace convcast::cli {

// A command line that cannot be run. The message names the option or the
// argument at fault; the parser puts the command's name before it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a command says of itself.
struct CommandText {
    std::string_view name;   // "trace": messages start with "convcast trace: " (empty: "convcast: ")
    std::string_view usage;  // the usage line(s), each ending in a line end
    std::string_view help;   // printed after the usage by --help
};

// An option's value as the command line gives it.
struct OptionValue {
    std::string_view name;      // the option as written: "-j" or "--jobs"
    std::string_view text;      // the value, never empty
    std::string_view expected;  // what the value should be, as declared

    // Throws the UsageError "NAME 'TEXT': expected EXPECTED".
    [[noreturn]] void refuse() const;
};

// An argument that is no option.
struct Argument {
    std::string_view text;           // never empty
    bool after_end_of_options;       // given after "--"
};

enum class ParseOutcome { run, help, usage_error };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::run;
    std::string message;  // why the command line is bad, without the command's name
};

class ArgumentParser {
public:
    explicit ArgumentParser(CommandText text) : text_(text) {}

    // An option without a value, under one or more names ("-q", "--quiet").
    ArgumentParser& flag(std::initializer_list<std::string_view> names, std::function<void()> on_seen);

    // An option with a value. `expected` describes the value for messages
    // ("the file to write"). `on_value` is called for every time the option
    // is given, in order; it may refuse the value by throwing UsageError.
    ArgumentParser& option(std::initializer_list<std::string_view> names, std::string_view expected,
                           std::function<void(const OptionValue&)> on_value);

    // An option whose value is a whole number from `least` to `most` (digits
    // only), stored in `target`; `what` says what the number counts.
    ArgumentParser& whole_number(std::initializer_list<std::string_view> names, std::string_view what, int least,
                                 int most, int& target);

    // The arguments beside the options: `name` as the usage writes it
    // ("CASE_DIR"), at most `at_most` of them (by default none).
    ArgumentParser& arguments(std::string_view name, std::size_t at_most,
                              std::function<void(const Argument&)> on_argument);

    // Reads the command line; calls the handlers as the options and arguments
    // come. Stops at the first fault, or at -h/--help.
    [[nodiscard]] ParseResult parse(std::span<const std::string_view> args) const;

    // Parses and reports: the help on `out` after -h/--help, the message and
    // the usage on `err` for a bad command line. Returns the exit status to end
    // the command with, or nothing when the command is to run.
    [[nodiscard]] std::optional<int> parse_or_report(std::span<const std::string_view> args,
                                                     std::FILE* out = stdout, std::FILE* err = stderr) const;

    // Reports a bad command line found after parsing ("the FILE is missing")
    // as parse_or_report does; returns exit_code::usage_error.
    [[nodiscard]] int usage_error(const std::string& message, std::FILE* err = stderr) const;

    [[nodiscard]] const CommandText& text() const { return text_; }

private:
    struct Option {
        std::vector<std::string_view> names;
        bool takes_value = false;
        std::string expected;
        std::function<void()> on_seen;
        std::function<void(const OptionValue&)> on_value;
    };

    [[nodiscard]] const Option* find(std::string_view name) const;

    CommandText text_;
    std::vector<Option> options_;
    std::string_view arguments_name_;
    std::size_t arguments_at_most_ = 0;
    std::function<void(const Argument&)> on_argument_;
};

// "'TEXT'": an argument as messages quote it.
[[nodiscard]] std::string quoted(std::string_view text);

// A whole number from `least` to `most`, digits only; nothing otherwise.
[[nodiscard]] std::optional<int> read_whole_number(std::string_view text, int least, int most);

// "a whole number from 1 to 4096", or "of at least 1" when `most` is the
// largest int.
[[nodiscard]] std::string whole_number_range(int least, int most);

}  // namespace convcast::cli

/*
 * Turns a command line into calls of the handlers a command registers, and any usage fault into
 * one uniform message. The declaring methods fill options_ and the argument limit and return the
 * parser for chaining; they run before parse, which walks the words once, looks names up through
 * find and calls handlers on the spot. The parser and its handlers signal a fault by throwing
 * UsageError, which parse turns into a ParseResult. parse_or_report prints that result and maps it
 * to an exit status, sharing usage_error with commands that find a fault after parsing.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "common/exit_codes.h"

namespace convcast::cli {

// Ends the handler that calls it: the exception unwinds to parse, which makes its text the
// result's message.
void OptionValue::refuse() const {
    throw UsageError(std::string(name) + " " + quoted(text) + ": expected " + std::string(expected));
}

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q += text;
    q += '\'';
    return q;
}

std::optional<int> read_whole_number(std::string_view text, int least, int most) {
    // std::from_chars alone would accept a minus sign and stop quietly at trailing text, so the
    // digits are checked first. The empty test is separate because all_of is true for an empty
    // range.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for an int, such as 99999999999, arrive here as an error code and are
    // refused like a value outside the range.
    if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

std::string whole_number_range(int least, int most) {
    if (most == std::numeric_limits<int>::max()) return "a whole number of at least " + std::to_string(least);
    return "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
}

ArgumentParser& ArgumentParser::flag(std::initializer_list<std::string_view> names, std::function<void()> on_seen) {
    Option option;
    option.names.assign(names.begin(), names.end());
    option.on_seen = std::move(on_seen);
    options_.push_back(std::move(option));
    return *this;
}

// `expected` is copied into a string because callers may pass a temporary, as whole_number does.
// The names stay views, so their characters must outlive the parser; string literals do.
ArgumentParser& ArgumentParser::option(std::initializer_list<std::string_view> names, std::string_view expected,
                                       std::function<void(const OptionValue&)> on_value) {
    Option option;
    option.names.assign(names.begin(), names.end());
    option.takes_value = true;
    option.expected = std::string(expected);
    option.on_value = std::move(on_value);
    options_.push_back(std::move(option));
    return *this;
}

// `target` is captured by reference and must live as long as the parser is used. A refused value
// leaves it unchanged; when the option is repeated, the last value stays.
ArgumentParser& ArgumentParser::whole_number(std::initializer_list<std::string_view> names, std::string_view what,
                                             int least, int most, int& target) {
    return option(names, std::string(what) + ", " + whole_number_range(least, most),
                  [least, most, &target](const OptionValue& value) {
                      const std::optional<int> number = read_whole_number(value.text, least, most);
                      if (!number) value.refuse();
                      target = *number;
                  });
}

ArgumentParser& ArgumentParser::arguments(std::string_view name, std::size_t at_most,
                                          std::function<void(const Argument&)> on_argument) {
    arguments_name_ = name;
    arguments_at_most_ = at_most;
    on_argument_ = std::move(on_argument);
    return *this;
}

// Matches whole names only, without abbreviations; the first declared option wins. The pointer
// goes into options_, so declaring another option may invalidate it.
const ArgumentParser::Option* ArgumentParser::find(std::string_view name) const {
    for (const Option& option : options_)
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) return &option;
    return nullptr;
}

// Handlers run before the rest of the line is checked, so what they stored stays when a later word
// is faulty. Exceptions other than UsageError pass through to the caller.
ParseResult ArgumentParser::parse(std::span<const std::string_view> args) const {
    bool options_ended = false;
    std::size_t argument_count = 0;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string_view arg = args[i];
            if (options_ended || arg.size() < 2 || arg.front() != '-') {
                // "-" alone is an argument (commands read it as stdin or refuse it).
                if (argument_count == arguments_at_most_) {
                    if (arguments_at_most_ == 0) throw UsageError("unexpected argument " + quoted(arg));
                    if (arguments_at_most_ == 1)
                        throw UsageError("one " + std::string(arguments_name_) + " expected, found a second one, " +
                                         quoted(arg));
                    throw UsageError("at most " + std::to_string(arguments_at_most_) + " of " +
                                     std::string(arguments_name_) + " expected, found another one, " + quoted(arg));
                }
                if (arg.empty()) throw UsageError("an empty " + std::string(arguments_name_) + " was given");
                ++argument_count;
                on_argument_(Argument{arg, options_ended});
                continue;
            }
            if (arg == "--") {
                options_ended = true;
                continue;
            }

            std::string_view name = arg;
            std::optional<std::string_view> inline_value;
            // Only long options split at '=', and at the first one: --set=A=5 gives the value
            // "A=5", while -o=x gives "=x".
            if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inline_value = arg.substr(eq + 1);
            }
            // The full word is tried before the attached form, so a declared name such as -ab wins
            // over -a with the value "b". Short flags do not combine: -qx is unknown even if -q
            // exists.
            const Option* option = find(name);
            if (!option && !arg.starts_with("--") && arg.size() > 2) {
                // A short option with its value attached: -j4, -oFILE.
                const Option* short_option = find(arg.substr(0, 2));
                if (short_option && short_option->takes_value) {
                    option = short_option;
                    name = arg.substr(0, 2);
                    inline_value = arg.substr(2);
                }
            }

            // Reached only when no declared option matched, so a command can declare -h or --help
            // itself.
            if (!option && (name == "-h" || name == "--help")) {
                if (inline_value) throw UsageError(std::string(name) + " takes no value, found " + quoted(arg));
                return {ParseOutcome::help, {}};
            }
            if (!option) throw UsageError("unknown option " + quoted(name));
            if (!option->takes_value) {
                if (inline_value) throw UsageError(std::string(name) + " takes no value, found " + quoted(arg));
                option->on_seen();
                continue;
            }
            if (!inline_value) {
                if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs a value: " + option->expected);
                // The next word is taken whatever it looks like, even "-q" or "--"; advancing i
                // keeps it from being read again.
                inline_value = args[++i];
            }
            // Holds views into the words and the option, so a handler that keeps the text must
            // copy it.
            const OptionValue value{name, *inline_value, option->expected};
            if (value.text.empty()) value.refuse();
            option->on_value(value);
        }
    } catch (const UsageError& error) {
        return {ParseOutcome::usage_error, error.what()};
    }
    return {ParseOutcome::run, {}};
}

std::optional<int> ArgumentParser::parse_or_report(std::span<const std::string_view> args, std::FILE* out,
                                                   std::FILE* err) const {
    const ParseResult result = parse(args);
    switch (result.outcome) {
    case ParseOutcome::run: return std::nullopt;
    case ParseOutcome::help:
        // Written by length, since a string_view need not end in a null character.
        std::fwrite(text_.usage.data(), 1, text_.usage.size(), out);
        if (!text_.help.empty()) {
            std::fputc('\n', out);
            std::fwrite(text_.help.data(), 1, text_.help.size(), out);
        }
        return exit_code::completed;
    case ParseOutcome::usage_error: break;
    }
    return usage_error(result.message, err);
}

int ArgumentParser::usage_error(const std::string& message, std::FILE* err) const {
    if (text_.name.empty())  // the plain run
        std::fprintf(err, "convcast: %s\n", message.c_str());
    else
        std::fprintf(err, "convcast %.*s: %s\n", static_cast<int>(text_.name.size()), text_.name.data(),
                     message.c_str());
    std::fwrite(text_.usage.data(), 1, text_.usage.size(), err);
    return exit_code::usage_error;
}

}  // namespace convcast::cli

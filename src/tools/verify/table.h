#pragma once
// The inputs of `convcast verify`: the batch summary (CSV or JSON) and a CSV
// of observations, read as tables of text; the two joined by a key; the
// conditions that define the event, the rows compared and yes/no forecasts
// ("cat>=2", "hail_in>=2", "cat!=1", "cat=2,3", "ship>=1"); and the
// forecasts and observations as numbers for verify().

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/verify/verify.h"

namespace convcast::verify {

// An input that cannot be used. The message names the file and the line or
// the column, what was found and what was expected.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Table {
    std::string file;                           // for messages
    std::vector<std::string> columns;           // as the header names them
    std::vector<std::vector<std::string>> rows; // one field per column
    std::vector<int> lines;                     // the line (CSV) or the line where the row starts (JSON)

    // The position of the column of that name (exactly), or nothing.
    [[nodiscard]] std::optional<std::size_t> column(std::string_view name) const;
};

// A CSV table: '#' lines before the header are comments, blank lines are
// skipped, the separator is the comma, the semicolon or the tab (as the
// header holds most), fields may be quoted. Every row has as many fields as
// the header (a row may lack trailing empty fields).
[[nodiscard]] Table read_csv(std::string_view text, const std::string& file);

// The JSON summary of `convcast run`: {"cases": [{...}, ...]}, columns in the
// order the members first come; numbers as written, null as an empty field,
// true and false as "yes" and "no", an array's strings joined by "; ".
[[nodiscard]] Table read_summary_json(std::string_view text, const std::string& file);

// JSON when the text starts (after blanks) with '{', else CSV.
[[nodiscard]] Table read_summary(std::string_view text, const std::string& file);

// A field without a value: empty, NA, N/A, NaN, null, None, Inf, -Inf (in any case).
[[nodiscard]] bool is_missing_field(std::string_view field);

// COLUMN OP VALUE with OP one of >= > <= < = == !=; for = and != the value
// may be a list of values separated by commas ("cat=2,3"). The values are
// compared as numbers when both sides are numbers, else as text without
// regard to case; yes, true and 1 are one value, and so are no, false, 0.
struct Condition {
    enum class Op { at_least, above, at_most, below, equal, not_equal };
    std::string text;    // as given, for reports
    std::string column;
    Op op = Op::equal;
    std::vector<std::string> values;

    // Throws InputError "found ..., expected COLUMN>=VALUE ..." naming `option`.
    [[nodiscard]] static Condition parse(std::string_view text, std::string_view option);
};

// True, false, or nothing for a missing field. Throws InputError (without the
// file: the caller adds it) for a field that is not a number where the
// condition compares numbers.
[[nodiscard]] std::optional<bool> holds(const Condition& condition, std::string_view field);

// The summary and the observations joined: every column of the summary, then
// the observed columns but the key's. A name in both files (other than the
// key) is taken as summary.NAME and observed.NAME.
struct Joined {
    std::vector<std::string> columns;
    std::vector<std::string> ambiguous;  // names in both files
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> keys;       // the key of each row, as the reports name it
    JoinSummary summary;

    // The column of that name; throws InputError naming the columns there are.
    [[nodiscard]] std::size_t column(std::string_view name) const;
};

// Joins the rows with the same key: `key` is "case" (the case folder: its
// last path component, compared without regard to case), or columns separated
// by commas that both files have ("station,time"; text compared without regard
// to case). A key given twice in one file is refused; rows of either file
// without a partner are listed in the summary and left out.
[[nodiscard]] Joined join(const Table& summary, const Table& observed, const std::string& key);

// Keeps the rows where every condition holds; the others (and those where a
// condition's field is missing) are counted in summary.left_out_by_only.
void keep_only(Joined& joined, const std::vector<Condition>& conditions);

// A forecast given on the command line: a column ("stp", "thunderstorm"), or
// a condition on one ("ship>=1"). A column whose every value is yes or no
// (or true/false) is a yes/no forecast; any other holds numbers.
[[nodiscard]] ForecastInput forecast_of(const Joined& joined, std::string_view given);

// 1 where the event holds, 0 where not, NaN where its field is missing.
[[nodiscard]] std::vector<double> observed_of(const Joined& joined, const Condition& event);

}  // namespace convcast::verify

/*
 * Turns the text of a summary and of an observation file into tables of strings, joins them by a
 * key, and extracts the number vectors that verification takes. The readers fill a Table whose
 * rows and line numbers run in parallel; join() pairs its rows into a Joined, keep_only() drops
 * rows from that in place, and forecast_of() and observed_of() read what remains. Their results
 * match by position, so filtering has to come before both extractions. Fields stay text until a
 * condition or a forecast interprets them, and unusable input ends in an InputError.
 */
#include "tools/verify/table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>

#include "common/number_reader.h"
#include "common/text.h"
#include "formats/import.h"
#include "formats/json_reader.h"
#include "formats/readers.h"

namespace convcast::verify {

namespace {

using convcast::ImportError;
using import_detail::JsonValue;

// A line of 0 or less means that no line is known; the file name then stands alone.
std::string at_line(const std::string& file, int line) {
    return line > 0 ? file + ": line " + std::to_string(line) : file;
}

std::string column_list(const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t k = 0; k < columns.size(); ++k) { out += k > 0 ? ", " : ""; out += columns[k]; }
    return out;
}

std::optional<double> number_of(std::string_view field) {
    double v = 0;
    if (!parse_real(trim(field), v)) return std::nullopt;
    return v;
}

// yes, true and 1 as 1; no, false and 0 as 0; nothing for other text.
std::optional<double> yes_no_of(std::string_view field) {
    // The digits are not matched here: "1" and "0" give nothing. holds() still treats yes and 1 as
    // one value because it tries number_of() first, while forecast_of() takes a column of 1 and 0
    // as plain numbers.
    const std::string s = lower(import_detail::trim(field));
    if (s == "yes" || s == "true") return 1;
    if (s == "no" || s == "false") return 0;
    return std::nullopt;
}

// The text of a JSON member as a field.
std::string field_of(const JsonValue& v) {
    // Booleans become words that yes_no_of() understands; null and numbers that are not finite
    // become empty text, which is_missing_field() reports as missing.
    switch (v.kind) {
    case JsonValue::Kind::null: return {};
    case JsonValue::Kind::boolean: return v.text == "true" ? "yes" : "no";
    case JsonValue::Kind::number: return v.finite ? v.text : std::string();
    case JsonValue::Kind::string: return v.text;
    case JsonValue::Kind::array: {
        std::string out;
        // The separator goes in only once out has text, so empty items at the front leave no
        // trace: ["", "a", "b"] gives "a; b". The recursion flattens nested arrays into the same
        // list.
        for (const JsonValue& item : v.items) out += (out.empty() ? "" : "; ") + field_of(item);
        return out;
    }
    case JsonValue::Kind::object: return "{...}";
    }
    return {};
}

// The case folder's name: its last path component.
std::string folder_name(std::string_view text) {
    // Trailing separators go first, or "runs/a/" would end in an empty component; here it gives
    // "a". A lone "/" survives the loop and then yields empty text, which join() takes as a
    // missing key.
    std::string s(import_detail::trim(text));
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    const std::size_t slash = s.find_last_of("/\\");
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

// Both readers let a name into columns only once, so the first match is the only one.
std::optional<std::size_t> Table::column(std::string_view name) const {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k] == name) return k;
    return std::nullopt;
}

Table read_csv(std::string_view text, const std::string& file) {
    Table table;
    table.file = file;
    const std::vector<TextLine> lines = split_lines(text);
    // Finds the header: k stops at the first line that is neither blank nor a '#' line. After the
    // header, a '#' line is read as data.
    std::size_t k = 0;
    while (k < lines.size() && (is_blank_line(lines[k].text) || import_detail::trim(lines[k].text).starts_with('#'))) ++k;
    if (k == lines.size()) throw InputError(file + ": no header line, expected a CSV header naming the columns");
    // The separator is settled from the header alone and then used for every row, so a comma in a
    // row of a semicolon file does not split it.
    char separator = import_detail::choose_separator(lines[k].text);
    if (separator == 0) separator = ',';  // one column
    try {
        table.columns = import_detail::split_fields(lines[k], separator);
        // Empty and repeated names are refused because keys, conditions and the join look columns
        // up by name. Comparing only with the names before c reports a repeat where it comes the
        // second time.
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (table.columns[c].empty())
                throw InputError(at_line(file, lines[k].number) + ": column " + std::to_string(c + 1) +
                                 " has no name, expected a name for every column");
            for (std::size_t d = 0; d < c; ++d)
                if (table.columns[d] == table.columns[c])
                    throw InputError(at_line(file, lines[k].number) + ": the column '" + table.columns[c] +
                                     "' is named twice, expected each name once");
        }
        for (++k; k < lines.size(); ++k) {
            if (is_blank_line(lines[k].text)) continue;
            std::vector<std::string> fields = import_detail::split_fields(lines[k], separator);
            if (fields.size() > table.columns.size())
                throw InputError(at_line(file, lines[k].number) + ": " + std::to_string(fields.size()) +
                                 " fields, expected at most " + std::to_string(table.columns.size()) +
                                 " as the header names");
            // Short rows are filled up with empty fields, which later count as missing, so that
            // indexing a row by a column position stays in range. With three columns, "a,1"
            // becomes "a", "1" and "".
            fields.resize(table.columns.size());
            table.rows.push_back(std::move(fields));
            // Grows together with rows, so lines[r] is right for rows[r] even where blank lines
            // were skipped; join() uses it in its messages.
            table.lines.push_back(lines[k].number);
        }
    } catch (const ImportError& e) {
        // Adds the file name to errors from splitting. The InputErrors thrown above are not
        // ImportErrors and pass through unchanged.
        throw InputError(at_line(file, e.line()) + ": " + e.message());
    }
    return table;
}

Table read_summary_json(std::string_view text, const std::string& file) {
    JsonValue document;
    try {
        document = import_detail::parse_json(text);
    } catch (const ImportError& e) {
        throw InputError(at_line(file, e.line()) + ": " + e.message());
    }
    const JsonValue* cases = document.kind == JsonValue::Kind::object ? document.member("cases") : nullptr;
    if (cases == nullptr || cases->kind != JsonValue::Kind::array)
        throw InputError(at_line(file, document.line) +
                         ": no array \"cases\", expected the JSON summary of 'convcast run' ({\"cases\": [...]})");
    Table table;
    table.file = file;
    // The columns have to be complete before the first row is built, as a later case may bring a
    // member that earlier ones lack. Cases with a, b and with b, c give the columns a, b, c, and
    // the first row an empty c. Entries that are not objects are passed over here and refused in
    // the second pass.
    for (const JsonValue& c : cases->items)
        if (c.kind == JsonValue::Kind::object)
            for (const auto& member : c.members)
                if (!table.column(member.name)) table.columns.push_back(member.name);
    for (const JsonValue& c : cases->items) {
        if (c.kind != JsonValue::Kind::object)
            throw InputError(at_line(file, c.line) + ": found " + std::string(import_detail::kind_name(c.kind)) +
                             " in \"cases\", expected an object per case");
        std::vector<std::string> row(table.columns.size());
        // The lookup can be dereferenced because the first pass registered every member name.
        for (const auto& member : c.members) row[*table.column(member.name)] = field_of(member.value);
        table.rows.push_back(std::move(row));
        table.lines.push_back(c.line);
    }
    return table;
}

Table read_summary(std::string_view text, const std::string& file) {
    // Text that holds nothing but blanks goes to read_csv(), which refuses it for want of a
    // header.
    std::size_t k = 0;
    while (k < text.size() && (is_blank(text[k]) || text[k] == '\n')) ++k;
    if (k < text.size() && text[k] == '{') return read_summary_json(text, file);
    return read_csv(text, file);
}

bool is_missing_field(std::string_view field) {
    // The spellings of infinity are in the list too, so they reach neither the comparisons in
    // holds() nor the values of a forecast column.
    const std::string s = lower(import_detail::trim(field));
    return s.empty() || s == "na" || s == "n/a" || s == "nan" || s == "-nan" || s == "null" || s == "none" ||
           s == "inf" || s == "-inf" || s == "infinity" || s == "-infinity";
}

Condition Condition::parse(std::string_view text, std::string_view option) {
    Condition c;
    c.text = std::string(import_detail::trim(text));
    // Throws on every call; the return type only lets the checks below return its result and so
    // end parse() in one statement.
    const auto refuse = [&](const std::string& what) -> Condition {
        throw InputError(std::string(option) + " '" + c.text + "': " + what +
                         ", expected COLUMN OP VALUE with OP one of >= > <= < = != (\"cat>=2\", \"cat=2,3\")");
    };
    // The column name is all that stands before the first comparison character, so a name
    // containing one of them cannot be used in a condition. "cat >= 2" splits into "cat" and ">=
    // 2".
    const std::size_t at = c.text.find_first_of("<>=!");
    if (at == std::string::npos) return refuse("no comparison");
    c.column = std::string(import_detail::trim(std::string_view(c.text).substr(0, at)));
    std::string_view rest = std::string_view(c.text).substr(at);
    struct Spelling {
        std::string_view text;
        Op op;
    };
    // The first prefix that fits wins, so the two-character spellings have to come first: with ">"
    // ahead of ">=", "cat>=2" would leave "=2" as its value. A lone "!" fits none and is refused.
    static constexpr Spelling spellings[] = {{">=", Op::at_least}, {"<=", Op::at_most}, {"==", Op::equal},
                                             {"!=", Op::not_equal}, {">", Op::above},   {"<", Op::below},
                                             {"=", Op::equal}};
    bool found = false;
    for (const Spelling& s : spellings)
        if (rest.starts_with(s.text)) {
            c.op = s.op;
            rest.remove_prefix(s.text.size());
            found = true;
            break;
        }
    if (!found) return refuse("found '" + std::string(rest.substr(0, 2)) + "' for the comparison");
    if (c.column.empty()) return refuse("no column before the comparison");
    std::string_view values = import_detail::trim(rest);
    if (values.empty()) return refuse("no value after the comparison");
    // Catches ranges such as "1<x<3" and swapped signs such as "cat=>2", where "=" is taken first
    // and ">2" is left over.
    if (values.find_first_of("<>=!") != std::string_view::npos) return refuse("more than one comparison");
    // "2, 3" gives "2" and "3". Without a further comma, substr() takes the whole remainder. A
    // trailing comma leads to one more round with empty text, which is refused.
    while (true) {
        const std::size_t comma = values.find(',');
        const std::string_view value = import_detail::trim(values.substr(0, comma));
        if (value.empty()) return refuse("an empty value in the list");
        c.values.emplace_back(value);
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
    // holds() dereferences the number in values[0] for order comparisons, so this check is what
    // guarantees exactly one numeric value there.
    const bool ordered = c.op != Op::equal && c.op != Op::not_equal;
    if (ordered && (c.values.size() != 1 || !number_of(c.values[0])))
        return refuse("'" + c.values[0] + std::string(c.values.size() > 1 ? ",..." : "") + "' after an order comparison");
    return c;
}

std::optional<bool> holds(const Condition& c, std::string_view field) {
    // Comes first so that a missing field is neither true nor false, even for !=: an empty cat
    // does not satisfy "cat!=1".
    if (is_missing_field(field)) return std::nullopt;
    const std::optional<double> number = number_of(field);
    switch (c.op) {
    case Condition::Op::equal:
    case Condition::Op::not_equal: {
        // Numbers and yes/no compare as values, other text without regard to case.
        const auto value_of = [](std::string_view t) { return number_of(t) ? number_of(t) : yes_no_of(t); };
        const std::optional<double> mine = value_of(field);
        bool equal = false;
        // A number and a text never match: the field "abc" against the value 1 leaves equal as it
        // is, so "cat=1" is false for it and "cat!=1" true. "Yes" against 1 compares 1 with 1.
        for (const std::string& v : c.values) {
            const std::optional<double> other = value_of(v);
            if (mine && other) equal = equal || *mine == *other;
            else if (!mine && !other) equal = equal || lower(import_detail::trim(field)) == lower(v);
        }
        // With a list, = asks for one match and != for none: a cat of 3 fails "cat!=2,3" and a cat
        // of 4 passes.
        return c.op == Condition::Op::equal ? equal : !equal;
    }
    default: break;
    }
    // The order comparisons do not turn yes and no into 1 and 0, so such a field is an error here.
    if (!number)
        throw InputError("found '" + std::string(import_detail::trim(field)) + "' in the column '" + c.column +
                         "', expected a number for '" + c.text + "'");
    const double limit = *number_of(c.values[0]);
    switch (c.op) {
    case Condition::Op::at_least: return *number >= limit;
    case Condition::Op::above: return *number > limit;
    case Condition::Op::at_most: return *number <= limit;
    case Condition::Op::below: return *number < limit;
    default: return false;
    }
}

std::size_t Joined::column(std::string_view name) const {
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k] == name) return k;
    // join() stores a shared name only with its prefixes, so the search above fails for the plain
    // name, and this list turns the failure into a hint at the two names that work.
    if (std::find(ambiguous.begin(), ambiguous.end(), name) != ambiguous.end())
        throw InputError("the column '" + std::string(name) + "' is in both files, expected summary." +
                         std::string(name) + " or observed." + std::string(name));
    throw InputError("no column '" + std::string(name) + "', expected one of " + column_list(columns));
}

Joined join(const Table& summary, const Table& observed, const std::string& key) {
    std::vector<std::string> key_columns;
    for (std::string_view rest = key;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = import_detail::trim(rest.substr(0, comma));
        if (name.empty()) throw InputError("--key '" + key + "': an empty column name, expected COLUMN[,COLUMN...]");
        key_columns.emplace_back(name);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::vector<std::size_t> in_summary, in_observed;
    for (const std::string& name : key_columns) {
        // Both files are checked before the positions are dereferenced below. Entry k of
        // in_summary and of in_observed then stands for the same key column.
        for (const Table* t : {&summary, &observed}) {
            if (!t->column(name))
                throw InputError(t->file + ": no column '" + name + "' for the key (--key " + key +
                                 "), expected one of " + column_list(t->columns));
        }
        in_summary.push_back(*summary.column(name));
        in_observed.push_back(*observed.column(name));
    }
    // Folder names are compared only when the key is "case" alone; in "case,time" the case column
    // is compared by its full text.
    const bool by_case = key_columns.size() == 1 && key_columns[0] == "case";
    // Makes two forms of the key: normal, in lower case for comparing, and shown, in the file's
    // spelling for messages. One empty part makes the whole key missing, and shown then holds only
    // the parts before it.
    const auto key_of = [&](const std::vector<std::string>& row, const std::vector<std::size_t>& positions,
                            std::string& shown) -> std::optional<std::string> {
        std::string normal;
        shown.clear();
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const std::string value = by_case ? folder_name(row[positions[k]]) : std::string(import_detail::trim(row[positions[k]]));
            if (value.empty()) return std::nullopt;
            { shown += k > 0 ? " " : ""; shown += value; }
            // The mark after each part keeps the borders apart: without it, "ab" with "c" and "a"
            // with "bc" would both give "abc".
            normal += lower(value) + '\x1f';
        }
        return normal;
    };
    // The observations by key.
    std::map<std::string, std::size_t> observed_rows;
    std::vector<std::string> observed_shown(observed.rows.size());
    for (std::size_t r = 0; r < observed.rows.size(); ++r) {
        const std::optional<std::string> k = key_of(observed.rows[r], in_observed, observed_shown[r]);
        // An observation without a key stops the join, whereas a summary row without one is only
        // listed as unmatched.
        if (!k)
            throw InputError(at_line(observed.file, observed.lines[r]) + ": no value for the key (" + key +
                             "), expected one in every row");
        // emplace() leaves an existing entry alone, so it->second is the first row with that key.
        const auto [it, added] = observed_rows.emplace(*k, r);
        if (!added)
            throw InputError(at_line(observed.file, observed.lines[r]) + ": the key '" + observed_shown[r] +
                             "' again (first on line " + std::to_string(observed.lines[it->second]) +
                             "), expected each once");
    }

    Joined joined;
    // Positions in observed that go into the result. The column names and the fields of each row
    // are both appended by walking this list, which keeps them aligned.
    std::vector<std::size_t> observed_columns;
    for (std::size_t c = 0; c < observed.columns.size(); ++c)
        if (std::find(in_observed.begin(), in_observed.end(), c) == in_observed.end()) observed_columns.push_back(c);
    for (const std::string& name : summary.columns) {
        // Only the observed columns that are carried over count. A shared "cat" becomes
        // "summary.cat" and "observed.cat", and "cat" is noted as ambiguous.
        const bool both = std::any_of(observed_columns.begin(), observed_columns.end(),
                                      [&](std::size_t c) { return observed.columns[c] == name; });
        joined.columns.push_back(both ? "summary." + name : name);
        if (both) joined.ambiguous.push_back(name);
    }
    for (std::size_t c : observed_columns) {
        const std::string& name = observed.columns[c];
        const bool both = summary.column(name).has_value();
        joined.columns.push_back(both ? "observed." + name : name);
    }
    // Key columns stay under their names (the summary's values).
    for (std::size_t k : in_summary) joined.columns[k] = summary.columns[k];

    JoinSummary& s = joined.summary;
    s.key = key;
    s.summary_rows = static_cast<std::int64_t>(summary.rows.size());
    s.observed_rows = static_cast<std::int64_t>(observed.rows.size());
    std::vector<bool> observed_used(observed.rows.size());
    std::map<std::string, int> summary_seen;
    std::string shown;
    for (std::size_t r = 0; r < summary.rows.size(); ++r) {
        const std::optional<std::string> k = key_of(summary.rows[r], in_summary, shown);
        if (!k) {
            s.summary_unmatched.push_back("(no key on line " + std::to_string(summary.lines[r]) + ")");
            continue;
        }
        // Tested before the lookup, so a key given twice in the summary is refused even when no
        // observation has it.
        const auto [seen, added] = summary_seen.emplace(*k, summary.lines[r]);
        if (!added)
            throw InputError(at_line(summary.file, summary.lines[r]) + ": the key '" + shown + "' again (first on line " +
                             std::to_string(seen->second) + "), expected each once (a sweep: verify one value at a time)");
        const auto match = observed_rows.find(*k);
        if (match == observed_rows.end()) {
            s.summary_unmatched.push_back(shown);
            continue;
        }
        // Keys are unique on both sides, so an observation is taken at most once; those never
        // marked are listed after the loop.
        observed_used[match->second] = true;
        std::vector<std::string> row = summary.rows[r];
        for (std::size_t c : observed_columns) row.push_back(observed.rows[match->second][c]);
        joined.rows.push_back(std::move(row));
        joined.keys.push_back(shown);
    }
    for (std::size_t r = 0; r < observed.rows.size(); ++r)
        if (!observed_used[r]) s.observed_unmatched.push_back(observed_shown[r]);
    s.joined = static_cast<std::int64_t>(joined.rows.size());
    return joined;
}

void keep_only(Joined& joined, const std::vector<Condition>& conditions) {
    if (conditions.empty()) return;
    std::vector<std::size_t> positions;
    // Names are resolved before a row is moved, so an unknown column fails with joined unchanged.
    for (const Condition& c : conditions) positions.push_back(joined.column(c.column));
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> keys;
    for (std::size_t r = 0; r < joined.rows.size(); ++r) {
        bool keep = true;
        // Stops at the first condition that fails; later ones are not evaluated for that row and
        // cannot raise an error about its text.
        for (std::size_t k = 0; k < conditions.size() && keep; ++k) {
            try {
                keep = holds(conditions[k], joined.rows[r][positions[k]]).value_or(false);
            } catch (const InputError& e) {
                throw InputError("--only, row " + joined.keys[r] + ": " + e.what());
            }
        }
        if (keep) {
            // Row and key move as a pair, since one index has to mean the same row in both
            // vectors.
            rows.push_back(std::move(joined.rows[r]));
            keys.push_back(std::move(joined.keys[r]));
        } else {
            ++joined.summary.left_out_by_only;
        }
    }
    joined.rows = std::move(rows);
    joined.keys = std::move(keys);
    std::string text;
    for (const Condition& c : conditions) text += (text.empty() ? "" : " and ") + c.text;
    joined.summary.only = text;
}

ForecastInput forecast_of(const Joined& joined, std::string_view given) {
    const std::string text(import_detail::trim(given));
    ForecastInput f;
    f.name = text;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (text.find_first_of("<>=!") != std::string::npos) {
        const Condition c = Condition::parse(text, "--forecast");
        const std::size_t column = joined.column(c.column);
        f.kind = ForecastKind::yes_no;
        for (std::size_t r = 0; r < joined.rows.size(); ++r) {
            try {
                const std::optional<bool> yes = holds(c, joined.rows[r][column]);
                // NaN marks the row as missing but keeps its place, so values[r] still belongs to
                // joined.rows[r].
                f.values.push_back(yes ? (*yes ? 1.0 : 0.0) : nan);
            } catch (const InputError& e) {
                throw InputError("--forecast, row " + joined.keys[r] + ": " + e.what());
            }
        }
        return f;
    }
    const std::size_t column = joined.column(text);
    // The kind is settled from the whole column before any value is converted. One present entry
    // other than yes/no text, be it 0.4 or 1, makes the column continuous, and a "yes" in another
    // row is then refused.
    bool all_yes_no = true, any_value = false;
    for (const auto& row : joined.rows) {
        if (is_missing_field(row[column])) continue;
        any_value = true;
        if (!yes_no_of(row[column])) all_yes_no = false;
    }
    // Without any_value, a column of missing fields alone would pass as yes/no; it becomes
    // continuous with NaN in every row.
    f.kind = any_value && all_yes_no ? ForecastKind::yes_no : ForecastKind::continuous;
    for (std::size_t r = 0; r < joined.rows.size(); ++r) {
        const std::string& field = joined.rows[r][column];
        if (is_missing_field(field)) {
            f.values.push_back(nan);
        } else if (f.kind == ForecastKind::yes_no) {
            f.values.push_back(*yes_no_of(field));
        } else {
            const std::optional<double> v = number_of(field);
            if (!v)
                throw InputError("--forecast " + text + ", row " + joined.keys[r] + ": found '" + field +
                                 "', expected a number (or yes/no in every row, or an empty field where missing)");
            f.values.push_back(*v);
        }
    }
    return f;
}

// Gives one entry per joined row, in the order forecast_of() uses. verify() refuses vectors of
// different lengths, so both have to be taken from the same Joined after the same filtering.
std::vector<double> observed_of(const Joined& joined, const Condition& event) {
    const std::size_t column = joined.column(event.column);
    std::vector<double> observed;
    for (std::size_t r = 0; r < joined.rows.size(); ++r) {
        try {
            const std::optional<bool> yes = holds(event, joined.rows[r][column]);
            observed.push_back(yes ? (*yes ? 1.0 : 0.0) : std::numeric_limits<double>::quiet_NaN());
        } catch (const InputError& e) {
            throw InputError("--event, row " + joined.keys[r] + ": " + e.what());
        }
    }
    return observed;
}

}  // namespace convcast::verify

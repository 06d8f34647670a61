// University of Wyoming TEXT:LIST soundings: the web page (HTML with the
// table inside <PRE>) or the table alone.
//
//   <H2>72357 OUN Norman Observations at 00Z 04 May 1999</H2>
//   <PRE>
//   -----------------------------------------------------------------------------
//      PRES   HGHT   TEMP   DWPT   RELH   MIXR   DRCT   SKNT   THTA   THTE   THTV
//       hPa     m      C      C      %    g/kg    deg   knot     K      K      K
//   -----------------------------------------------------------------------------
//    1000.0     -7
//     959.0    345   22.2   19.0     82  14.64    160     18  298.9  341.8  301.5
//   </PRE>
//
// Fixed-width columns, each ending where its name ends in the column line; a
// blank field is a missing value. A page may list several soundings, each
// with its own column line.

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <optional>
#include <string>

#include "common/number_reader.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace {

// The name is a view into the column line, so a Column is usable only while that text lives. Both
// ends are character offsets that apply unchanged to the untrimmed data lines.
struct Column {
    std::string_view name;
    std::size_t begin;  // the field spans [begin, end) of a data line
    std::size_t end;
};

// Each column starts where the previous name ended, not where its own name starts, because values
// are right-aligned and may be wider than the name. For "   PRES   HGHT" this gives PRES [0, 7)
// and HGHT [7, 14), so the fields cover the line without gaps.
std::vector<Column> header_columns(std::string_view line) {
    std::vector<Column> columns;
    std::size_t i = 0, previous_end = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Trailing blanks leave i equal to start and must not add a column without a name.
        if (i > start) {
            columns.push_back({line.substr(start, i - start), previous_end, i});
            previous_end = i;
        }
    }
    return columns;
}

// The minimum of ten dashes keeps a lone "-" or a short run from passing for a rule of the table.
bool is_dash_line(std::string_view line) {
    const std::string_view t = trim(line);
    return t.size() >= 10 && t.find_first_not_of('-') == std::string_view::npos;
}

// "...Observations at 00Z 04 May 1999</H2>" -> "1999050400"; empty otherwise.
std::string title_date(std::string_view line) {
    const std::size_t at = line.find("Observations at ");
    if (at == std::string_view::npos) return {};
    // 16 is the length of "Observations at ", so the first word is the hour.
    const std::vector<std::string_view> words = split_items(line.substr(at + 16));
    if (words.size() < 4) return {};
    // Cutting the fourth word to four characters drops a closing tag stuck to the year:
    // "1999</H2>" gives "1999".
    std::string_view hour = words[0], day = words[1], month = words[2], year = words[3].substr(0, 4);
    if (hour.size() != 3 || hour[2] != 'Z' || day.size() != 2 || year.size() != 4) return {};
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t m = 0; m < months.size(); ++m)
        if (month == months[m]) {
            // The month index counts from 0: May is m = 4 and gives '0' and '5', December is m =
            // 11 and gives '1' and '2'. The final 0 ends the C string for the concatenation below.
            const char mm[3] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10), 0};
            return std::string(year) + mm + std::string(day) + std::string(hour.substr(0, 2));
        }
    return {};
}

// Drops everything from '<' up to the next '>' and trims the rest. A tag still open at the end of
// the line swallows what follows it.
std::string title_text(std::string_view line) {
    std::string out;
    bool in_tag = false;
    for (char c : line) {
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) out += c;
    }
    return std::string(trim(out));
}

}  // namespace

// Requires PRES as the first column plus TEMP and DWPT anywhere. read_levels relies on this: it
// dereferences those three columns without a check, so relaxing the test here means adding checks
// there.
bool looks_like_wyoming_header(std::string_view line) {
    const std::vector<Column> columns = header_columns(line);
    if (columns.size() < 4 || columns[0].name != "PRES") return false;
    bool temp = false, dwpt = false;
    for (const Column& c : columns) {
        temp = temp || c.name == "TEMP";
        dwpt = dwpt || c.name == "DWPT";
    }
    return temp && dwpt;
}

namespace {

// headers, entries and titles run in parallel: the same position in each describes the same
// sounding. headers holds positions in lines, while entries carries the line numbers used for
// messages.
struct Index {
    std::vector<TextLine> lines;
    std::vector<std::size_t> headers;
    std::vector<SoundingEntry> entries;
    std::vector<std::string> titles;
};

Index index_soundings(std::string_view content) {
    Index x;
    x.lines = split_lines(content);
    const std::vector<TextLine>& lines = x.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!looks_like_wyoming_header(lines[i].text)) continue;
        // Both stay empty when none of the four lines above holds a title. The search goes upwards
        // and stops at the nearest match, and back <= i keeps it from running past the start of
        // the text.
        std::string date, title;
        // The page's title of this sounding sits a few lines above its table.
        for (std::size_t back = 1; back <= 4 && back <= i; ++back)
            if (lines[i - back].text.find("Observations at ") != std::string_view::npos) {
                date = title_date(lines[i - back].text);
                title = title_text(lines[i - back].text);
                break;
            }
        x.headers.push_back(i);
        x.entries.push_back({lines[i].number, date});
        x.titles.push_back(title);
    }
    return x;
}

// Fills in only what the index knows, without touching the table, so it works even for a sounding
// whose levels cannot be read. chosen counts from 0 and must be a valid position in the index; the
// sounding number counts from 1.
SourceSounding sounding_head(const Index& x, std::size_t chosen) {
    SourceSounding out;
    out.format = SourceFormat::wyoming_text_list;
    out.sounding_number = static_cast<int>(chosen) + 1;
    out.sounding_count = static_cast<int>(x.entries.size());
    out.description = x.titles[chosen];
    out.date = x.entries[chosen].date;
    // "72357 OUN Norman Observations at ...": the station number comes first.
    const std::vector<std::string_view> words = split_items(x.titles[chosen]);
    // A title that starts directly with "Observations at" names no station, so the field is left
    // as it was.
    if (!words.empty() && words[0] != "Observations") out.station = std::string(words[0]);
    return out;
}

// "Station elevation: 357.0", "Station latitude: -31.93", "Station
// longitude: 115.96" in the block of station information that follows the
// table, before the next sounding's column line.
void read_station_block(const Index& x, std::size_t chosen, std::size_t from, SourceSounding& out) {
    // The last sounding has no following column line, so its block runs to the end of the text.
    const std::size_t next = chosen + 1 < x.headers.size() ? x.headers[chosen + 1] : x.lines.size();
    const auto value_of = [](std::string_view line, std::string_view key, double limit) -> std::optional<double> {
        if (line.substr(0, key.size()) != key) return std::nullopt;
        double value = 0;
        // Writing the limit as a negated <= also rejects NaN, which a plain > would let through. A
        // latitude of 95 fails the limit of 90 and counts as not given.
        if (!parse_real(trim(line.substr(key.size())), value) || !(std::fabs(value) <= limit)) return std::nullopt;
        return value;
    };
    for (std::size_t i = from; i < next; ++i) {
        const std::string_view t = trim(x.lines[i].text);
        if (const auto v = value_of(t, "Station elevation:", 1e5)) out.elevation_m = v;
        if (const auto v = value_of(t, "Station latitude:", 90)) out.latitude_deg = v;
        if (const auto v = value_of(t, "Station longitude:", 180)) out.longitude_deg = v;
    }
    // A position is kept only as a pair; one coordinate without the other is discarded.
    if (!out.latitude_deg || !out.longitude_deg) out.latitude_deg = out.longitude_deg = std::nullopt;
}

// Reads one table strictly for pressure, temperature and dew point, where a doubtful field throws
// with its line number, and leniently for height and wind. It then continues from the end of the
// table into the station block.
void read_levels(const Index& x, std::size_t chosen, SourceSounding& out) {
    const std::vector<TextLine>& lines = x.lines;
    const std::size_t header = x.headers[chosen];
    const std::vector<Column> columns = header_columns(lines[header].text);
    // These point into columns, which must not change from here on. Height, direction and speed
    // stay null when the table lacks them.
    const Column* pressure = nullptr;
    const Column* temperature = nullptr;
    const Column* dew_point = nullptr;
    const Column* height = nullptr;
    const Column* direction = nullptr;
    const Column* speed = nullptr;
    for (const Column& c : columns) {
        if (c.name == "PRES") pressure = &c;
        if (c.name == "TEMP") temperature = &c;
        if (c.name == "DWPT") dew_point = &c;
        if (c.name == "HGHT") height = &c;
        if (c.name == "DRCT") direction = &c;
        if (c.name == "SKNT") speed = &c;
    }

    // Below the column line: the units line, then a line of dashes.
    std::size_t i = header + 1;
    // The units line is skipped only if present; dashes directly below the column line are
    // accepted too.
    if (i < lines.size() && !is_dash_line(lines[i].text)) ++i;
    // The error names the line below the column line, or the column line itself when the text ends
    // there.
    if (i >= lines.size() || !is_dash_line(lines[i].text))
        throw ImportError(header + 1 < lines.size() ? lines[header + 1].number : lines[header].number,
                          "expected the units line and a line of dashes below the column line of line " +
                              std::to_string(lines[header].number));
    // The first step moves past the dashes. i is declared outside the loop because the station
    // block is read from where the table stops.
    for (++i; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        // Trimmed only to test how the line begins; the fields are cut from the untrimmed text,
        // where offsets still match the columns.
        const std::string_view t = trim(line.text);
        // The table ends at a blank line, at the page's next tag or at text.
        if (t.empty() || t.front() == '<' || std::isalpha(static_cast<unsigned char>(t.front()))) break;
        if (is_dash_line(line.text)) continue;
        SourceLevel level;
        level.where = "line " + std::to_string(line.number);
        // Fills the slot from one column, leaves it empty for a missing value and throws when the
        // text cannot be assigned to the column with certainty.
        const auto take = [&](const Column& c, std::optional<ImportedValue>& slot) {
            const std::string_view row = line.text;
            // With TEMP at [14, 21), a row cut after 20 characters might hold "22." of "22.2" and
            // is refused instead of being read as 22. A row that stops at or before character 14
            // merely has no temperature.
            if (row.size() < c.end && row.size() > c.begin && !is_blank(row.back()))
                throw ImportError(line.number, "the line ends inside column " + std::string(c.name) +
                                                   " (truncated line?): expected the field to end at character " +
                                                   std::to_string(c.end));
            // Non-blank characters on both sides of an edge mean that cutting there would split a
            // number into two plausible ones. Offset 0 and offsets at or past the end of the row
            // have no such pair.
            const auto crosses = [&row](std::size_t edge) {
                return edge > 0 && edge < row.size() && !is_blank(row[edge - 1]) && !is_blank(row[edge]);
            };
            if (crosses(c.begin) || crosses(c.end))
                throw ImportError(line.number, "a value runs across the edge of column " + std::string(c.name) +
                                                   ": expected numbers aligned under the column line of line " +
                                                   std::to_string(lines[header].number));
            // std::min keeps the start within the row, since substr throws beyond its end; a short
            // row then gives an empty field.
            const std::string_view field = trim(row.substr(std::min(c.begin, row.size()), c.end - c.begin));
            if (field.empty()) return;
            const std::optional<ImportedValue> v = value_from_token(field);
            if (!v)
                throw ImportError(line.number, "column " + std::string(c.name) + " holds " + quote_for_message(field) +
                                                   ", expected a number or blanks");
            // A marker for missing data is treated like a blank field and must not enter the
            // profile as a number.
            if (!is_missing_marker(v->value)) slot = v;
        };
        take(*pressure, level.pressure_hpa);
        take(*temperature, level.temperature_c);
        take(*dew_point, level.dew_point_c);
        // Height (m) and wind (degrees, knots), read leniently: a wind never
        // stops the import.
        const auto field_of = [&line](const Column* c) {
            // Unlike take, this checks neither truncation nor alignment; an absent column or a
            // short row gives an empty field.
            const std::string_view row = line.text;
            return c && c->begin < row.size() ? row.substr(c->begin, c->end - c->begin) : std::string_view{};
        };
        take_height(level, field_of(height));
        take_wind(level, field_of(direction), field_of(speed), knot_ms);
        // A row is kept even without temperature, such as "1000.0     -7", which has only pressure
        // and height.
        out.levels.push_back(std::move(level));
    }
    read_station_block(x, chosen, i, out);
}

}  // namespace

// Indexes the whole text but reads only the chosen table, so a damaged table elsewhere on the page
// does not stop this import.
SourceSounding read_wyoming_text_list(std::string_view content, const ImportOptions& options) {
    const Index x = index_soundings(content);
    const std::size_t chosen = choose_sounding(x.entries, options, SourceFormat::wyoming_text_list);
    SourceSounding out = sounding_head(x, chosen);
    read_levels(x, chosen, out);
    return out;
}

std::vector<std::string> read_each_wyoming_text_list(std::string_view content, const ImportOptions&,
                                                     const SourceVisitor& visit) {
    // Built once for all soundings. Both callbacks below refer to it, so they must not be called
    // after this function returns.
    const Index x = index_soundings(content);
    visit_each_sounding(
        x.entries.size(), "Wyoming TEXT:LIST", [&](std::size_t k) { return sounding_head(x, k); },
        [&](std::size_t k, SourceSounding& out) { read_levels(x, k, out); }, visit);
    // This format adds no messages of its own to the result, so the list is always empty.
    return {};
}

}  // namespace convcast::import_detail

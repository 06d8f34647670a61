// IGRA2 sounding-data files (Integrated Global Radiosonde Archive, version 2):
// soundings one after the other, each a header line and its level lines.
//
//   #USM00070026 2010 06 01 12 1100  157 ncdc6301 ncdc6301  712889 -1567833
//   21     0 100840B   12   -17B 1000     0    20    72
//
// Header columns (1-based): ID 2-12, year 14-17, month 19-20, day 22-23,
// hour 25-26, number of levels 33-36. Level columns: pressure 10-15 (Pa),
// temperature 23-27 (tenths of C), dew-point depression 35-39 (tenths of C),
// wind speed ending at 51. -9999 and -8888 mark missing values. The dew point
// is temperature minus depression, worked out in tenths so that it is exact.

#include <cctype>
#include <cstdint>
#include <string>

#include "common/number_reader.h"
#include "common/text.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace {

// Columns first..last (1-based, inclusive) of a line, trimmed.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    // A line that ends before the field starts gives an empty view, because substr would throw
    // past the end. One that ends inside the field gives the part that is there.
    if (line.size() < first) return {};
    return trim(line.substr(first - 1, last - first + 1));
}

struct Header {
    std::string id;
    std::string date;  // YYYYMMDDHH
    // Bounds the loop in read_levels. read_header refuses a negative count, while 0 is accepted
    // and gives a sounding without levels.
    std::int32_t level_count = 0;
    std::optional<double> latitude_deg, longitude_deg;
};

// Reads one header by column position and throws when a field it needs is not in place. The ID and
// position are read without a check against any station list. For the header at the top, the ID is
// USM00070026 and the date becomes 2010060112.
Header read_header(const TextLine& line) {
    const std::string_view s = line.text;
    Header h;
    h.id = std::string(columns(s, 2, 12));
    const std::string_view year = columns(s, 14, 17), month = columns(s, 19, 20), day = columns(s, 22, 23),
                           hour = columns(s, 25, 26);
    // The length test comes first: 36 is the last column of the level count, so a shorter line
    // cannot hold the count in full. The exact widths matter later, since sounding_head cuts the
    // date by position and needs its ten digits.
    if (s.size() < 36 || h.id.empty() || !all_digits(year) || year.size() != 4 || !all_digits(month) ||
        month.size() != 2 || !all_digits(day) || day.size() != 2 || !all_digits(hour) || hour.size() != 2 ||
        !parse_integer(columns(s, 33, 36), h.level_count) || h.level_count < 0)
        throw ImportError(line.number, "found " + quote_for_message(s) +
                                           ", expected an IGRA2 header: '#', station ID, year, month, day, hour, "
                                           "release time, number of levels in fixed columns");
    h.date = std::string(year) + std::string(month) + std::string(day) + std::string(hour);
    // LAT and LON in ten-thousandths of a degree (columns 56-62, 64-71), -99999 when unknown.
    std::int32_t lat = 0, lon = 0;
    if (parse_integer(columns(s, 56, 62), lat) && parse_integer(columns(s, 64, 71), lon) && lat >= -900000 &&
        lat <= 900000 && lon >= -1800000 && lon <= 1800000) {
        // Latitude and longitude are set together or not at all, and a header without them is
        // still read. 712889 and -1567833 become 71.2889 and -156.7833.
        h.latitude_deg = lat / 10000.0;
        h.longitude_deg = lon / 10000.0;
    }
    return h;
}

// Reads one integer field of a level. The missing markers are integers too and pass through here,
// so callers must test the result with missing() before they scale it.
std::int32_t level_field(const TextLine& line, std::size_t first, std::size_t last, const char* name) {
    std::int32_t value = 0;
    const std::string_view field = columns(line.text, first, last);
    if (!parse_integer(field, value))
        throw ImportError(line.number, std::string(name) + " (columns " + std::to_string(first) + "-" +
                                           std::to_string(last) + ") holds " + quote_for_message(field) +
                                           ", expected an integer");
    return value;
}

// Takes the raw integer of the file. After scaling, -9999 tenths would be -999.9 and would no
// longer match.
bool missing(std::int32_t v) { return v == -9999 || v == -8888; }

}  // namespace

// Looser than read_header: the ID, hour and level count are not looked at. A line may therefore be
// detected as IGRA2 and then be refused by read_header with a message on its line.
bool looks_like_igra2_header(std::string_view line) {
    return line.size() >= 36 && line[0] == '#' && all_digits(columns(line, 14, 17)) &&
           all_digits(columns(line, 19, 20)) && all_digits(columns(line, 22, 23));
}

namespace {

// One pass over the file. starts, entries and headers grow together, so the same index names one
// sounding in all three, and starts[k] is the position of its header in lines.
struct Index {
    std::vector<TextLine> lines;
    std::vector<std::size_t> starts;
    std::vector<SoundingEntry> entries;
    std::vector<Header> headers;
};

// Reads every header before a sounding is chosen, so a malformed header anywhere in the file stops
// the import, even if another sounding is asked for. Level lines are passed over here and checked
// only in read_levels.
Index index_soundings(std::string_view content) {
    Index x;
    x.lines = split_lines(content);
    for (std::size_t i = 0; i < x.lines.size(); ++i) {
        const TextLine& line = x.lines[i];
        if (line.text.empty() || line.text[0] != '#') {
            // Only text before the first header is refused at this point. Later lines without '#'
            // belong to a sounding, and read_levels judges them.
            if (x.starts.empty() && !is_blank_line(line.text))
                throw ImportError(line.number, "found " + quote_for_message(line.text) +
                                                   ", expected an IGRA2 header line starting with '#'");
            continue;
        }
        x.headers.push_back(read_header(line));
        x.starts.push_back(i);
        x.entries.push_back({line.number, x.headers.back().date});
    }
    return x;
}

// The sounding at `chosen` with its station and date, without its levels.
SourceSounding sounding_head(const Index& x, std::size_t chosen) {
    const Header& header = x.headers[chosen];
    SourceSounding out;
    out.format = SourceFormat::igra2;
    // chosen counts from 0, while the number shown to the user counts from 1.
    out.sounding_number = static_cast<int>(chosen) + 1;
    out.sounding_count = static_cast<int>(x.entries.size());
    const std::string& d = header.date;
    // The ten digits are cut into parts: 2010060112 of station USM00070026 reads "USM00070026
    // 2010-06-01 12Z".
    out.description = header.id + " " + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " +
                      d.substr(8, 2) + "Z";
    out.station = header.id;
    out.date = header.date;
    out.latitude_deg = header.latitude_deg;
    out.longitude_deg = header.longitude_deg;
    return out;
}

// Appends the levels the header declares to out, starting on the line after the header. The
// declared count and the lines present must agree in both directions, too few or too many, so a
// damaged file is not read as a shorter sounding.
void read_levels(const Index& x, std::size_t chosen, SourceSounding& out) {
    const std::vector<TextLine>& lines = x.lines;
    const Header& header = x.headers[chosen];
    const TextLine& header_text = lines[x.starts[chosen]];
    std::size_t i = x.starts[chosen] + 1;
    for (std::int32_t n = 0; n < header.level_count; ++n, ++i) {
        // The end of the file is tested before lines[i] is touched. A '#' here means that the next
        // sounding begins before the declared count is reached; n is the number of levels read so
        // far.
        if (i >= lines.size() || (!lines[i].text.empty() && lines[i].text[0] == '#'))
            throw ImportError(i < lines.size() ? lines[i].number : lines.back().number,
                              "the sounding of line " + std::to_string(header_text.number) + " declares " +
                                  std::to_string(header.level_count) + " levels, found " + std::to_string(n) +
                                  (i >= lines.size() ? " (truncated file?)" : ""));
        const TextLine& line = lines[i];
        // Column 51 is the last one read, the end of the wind speed. This length also keeps the
        // substr calls further down within the line. A blank line among the levels is refused here
        // as well.
        if (line.text.size() < 51)
            throw ImportError(line.number, "found a level line of " + std::to_string(line.text.size()) +
                                               " characters, expected 51 (IGRA2 fixed columns; truncated line?)");
        const std::int32_t pressure = level_field(line, 10, 15, "the pressure");
        const std::int32_t temperature = level_field(line, 23, 27, "the temperature");
        const std::int32_t depression = level_field(line, 35, 39, "the dew-point depression");
        SourceLevel level;
        level.where = "line " + std::to_string(line.number);
        // Pa to hPa moves the point two places: 100840 becomes 1008.4 hPa.
        if (!missing(pressure)) level.pressure_hpa = value_from_scaled(pressure, 2);
        if (!missing(temperature)) level.temperature_c = value_from_scaled(temperature, 1);
        // Needs both numbers, so a missing temperature leaves the dew point missing too.
        // Temperature 123 and depression 45 give 78, that is 7.8 C. The subtraction is done in 64
        // bits.
        if (!missing(temperature) && !missing(depression))
            level.dew_point_c = value_from_scaled(std::int64_t{temperature} - depression, 1);
        // Geopotential height (m, columns 17-21), wind direction (degrees,
        // 41-45) and speed (tenths of m/s, 47-51); -8888 and -9999 missing.
        const auto field = [&line](std::size_t first, std::size_t last) {
            return line.text.substr(first - 1, last - first + 1);
        };
        take_height(level, field(17, 21));
        // The factor turns tenths of m/s into m/s, 72 into 7.2. take_wind tests for the markers
        // before it applies the factor.
        take_wind(level, field(41, 45), field(47, 51), 0.1);
        out.levels.push_back(std::move(level));
    }
    // Blank lines after the last level are allowed, and so is the end of the file.
    if (i < lines.size() && !lines[i].text.empty() && lines[i].text[0] != '#' && !is_blank_line(lines[i].text))
        throw ImportError(lines[i].number, "the sounding of line " + std::to_string(header_text.number) + " declares " +
                                               std::to_string(header.level_count) +
                                               " levels, but more level lines follow; expected the next header");
}

}  // namespace

SourceSounding read_igra2(std::string_view content, const ImportOptions& options) {
    const Index x = index_soundings(content);
    const std::size_t chosen = choose_sounding(x.entries, options, SourceFormat::igra2);
    SourceSounding out = sounding_head(x, chosen);
    read_levels(x, chosen, out);
    return out;
}

// Visits every sounding, so the options are not used. The index is built first, and a bad header
// throws before any visit. Head and levels are handed over as separate steps, and there are no
// notes on the file as a whole.
std::vector<std::string> read_each_igra2(std::string_view content, const ImportOptions&, const SourceVisitor& visit) {
    const Index x = index_soundings(content);
    visit_each_sounding(
        x.entries.size(), "IGRA2", [&](std::size_t k) { return sounding_head(x, k); },
        [&](std::size_t k, SourceSounding& out) { read_levels(x, k, out); }, visit);
    return {};
}

}  // namespace convcast::import_detail

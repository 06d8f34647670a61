// SPC %RAW% files as SHARPpy reads them:
//
//   %TITLE%
//    OAX   140616/1900
//
//      LEVEL       HGHT       TEMP       DWPT       WDIR       WSPD
//   -------------------------------------------------------------------
//   %RAW%
//    1000.00,    34.00,  -9999.00,  -9999.00,  -9999.00,  -9999.00
//    965.00,    350.00,     27.80,     23.80,    150.00,     23.00
//   %END%
//
// The title line names the station, the time as YYMMDD/HHMM (years 69-99
// are 1969-1999, 00-68 are 2000-2068, as SHARPpy reads them) and, in some
// files, the station's latitude and longitude.
// Comma-separated values, -9999 for a missing one. The column line names the
// columns (LEVEL is the pressure in hPa); without it the order above holds.
// HGHT is in m, WDIR in degrees from, WSPD in knots.

#include <algorithm>
#include <cmath>
#include <string>

#include "common/number_reader.h"
#include "common/text.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace {

// Empty fields are kept, so that the columns stay in place: "1,,2" gives three fields and a
// trailing comma adds an empty last one. The views point into the line's text, which must outlive
// them.
std::vector<std::string_view> split_commas(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// The station, time and position of the title's words ("OAX", "140616/1900",
// and "41.32", "-96.37" where given). A time whose minutes are not 00 gives
// no nominal date (YYYYMMDDHH holds none).
void read_title(const std::vector<std::string_view>& words, SourceSounding& out) {
    if (words.empty()) return;
    out.station = std::string(words[0]);
    if (words.size() < 2) return;
    const std::string_view when = words[1];
    if (when.size() == 11 && when[6] == '/' && all_digits(when.substr(0, 6)) && all_digits(when.substr(7, 4)) &&
        when.substr(9, 2) == "00") {
        const int year = (when[0] - '0') * 10 + (when[1] - '0');
        const std::string month(when.substr(2, 2)), day(when.substr(4, 2)), hour(when.substr(7, 2));
        if (month >= "01" && month <= "12" && day >= "01" && day <= "31" && hour <= "23")
            out.date = std::to_string(year < 69 ? 2000 + year : 1900 + year) + month + day + hour;
    }
    double lat = 0, lon = 0;
    if (words.size() >= 4 && parse_real(words[2], lat) && parse_real(words[3], lon) && std::fabs(lat) <= 90 &&
        std::fabs(lon) <= 180) {
        out.latitude_deg = lat;
        out.longitude_deg = lon;
    }
}

std::string join(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
    return out;
}

}  // namespace

SourceSounding read_spc_raw(std::string_view content, const ImportOptions& options) {
    check_single_sounding(options, SourceFormat::spc_raw);
    SourceSounding out;
    out.format = SourceFormat::spc_raw;
    const std::vector<TextLine> lines = split_lines(content);

    std::size_t raw = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i].text);
        if (t == "%TITLE%" && i + 1 < lines.size()) {
            const std::vector<std::string_view> words = split_items(lines[i + 1].text);
            for (std::string_view w : words) {
                if (!out.description.empty()) out.description += ' ';
                out.description += w;
            }
            read_title(words, out);
        }
        if (t == "%RAW%") {
            raw = i;
            break;
        }
    }
    if (raw == lines.size())
        throw ImportError(lines.empty() ? 0 : lines.back().number, "no %RAW% line: expected the level table of an "
                                                                   "SPC file between %RAW% and %END%");

    // The column line: the last line above %RAW% that names LEVEL or PRES.
    std::vector<std::string_view> columns = {"LEVEL", "HGHT", "TEMP", "DWPT", "WDIR", "WSPD"};
    bool named = false;
    for (std::size_t i = raw; i-- > 0;) {
        const std::vector<std::string_view> words = split_items(lines[i].text);
        if (!words.empty() && (words[0] == "LEVEL" || words[0] == "PRES")) {
            columns = words;
            named = true;
            break;
        }
    }
    std::size_t pressure = columns.size(), temperature = columns.size(), dew_point = columns.size();
    std::size_t height = columns.size(), direction = columns.size(), speed = columns.size();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] == "LEVEL" || columns[c] == "PRES") pressure = c;
        if (columns[c] == "TEMP") temperature = c;
        if (columns[c] == "DWPT") dew_point = c;
        if (columns[c] == "HGHT") height = c;
        if (columns[c] == "WDIR") direction = c;
        if (columns[c] == "WSPD") speed = c;
    }
    if (temperature == columns.size() || dew_point == columns.size())
        throw ImportError(0, "the column line above %RAW% (" + join(columns) +
                                 ") lacks TEMP or DWPT; expected LEVEL HGHT TEMP DWPT WDIR WSPD");

    bool ended = false;
    std::size_t expected_fields = named ? columns.size() : 0;
    for (std::size_t i = raw + 1; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        if (trim(line.text) == "%END%") {
            ended = true;
            break;
        }
        if (is_blank_line(line.text)) continue;
        const std::vector<std::string_view> fields = split_commas(line.text);
        if (expected_fields == 0) expected_fields = fields.size();
        if (fields.size() != expected_fields)
            throw ImportError(line.number, "found " + std::to_string(fields.size()) + " comma-separated values, expected " +
                                               std::to_string(expected_fields) + " (" + join(columns) + ")");
        if (fields.size() <= std::max({pressure, temperature, dew_point}))
            throw ImportError(line.number, "found " + std::to_string(fields.size()) + " values, too few for the columns " +
                                               join(columns));
        SourceLevel level;
        level.where = "line " + std::to_string(line.number);
        const auto take = [&](std::size_t column, std::optional<ImportedValue>& slot) {
            const std::optional<ImportedValue> v = value_from_token(fields[column]);
            if (!v)
                throw ImportError(line.number, "column " + std::string(columns[column]) + " holds " +
                                                   quote_for_message(fields[column]) + ", expected a number");
            if (!is_missing_marker(v->value)) slot = v;
        };
        take(pressure, level.pressure_hpa);
        take(temperature, level.temperature_c);
        take(dew_point, level.dew_point_c);
        // Heights in m, winds in degrees and knots; read leniently, so that
        // a wind never stops the import.
        if (height < fields.size()) take_height(level, fields[height]);
        if (direction < fields.size() && speed < fields.size())
            take_wind(level, fields[direction], fields[speed], knot_ms);
        out.levels.push_back(std::move(level));
    }
    if (!ended)
        throw ImportError(lines.back().number, "the file ends inside the %RAW% table: expected %END% (truncated file?)");
    return out;
}

}  // namespace convcast::import_detail

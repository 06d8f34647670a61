// BUFKIT forecast soundings: one model run at one station, a block per
// forecast hour.
//
//   SNPARM = PRES;TMPC;TMWC;DWPC;THTE;DRCT;SKNT;OMEG;CFRL;HGHT
//   STNPRM = SHOW;LIFT;SWET;KINX;LCLP;PWAT;TOTL;CAPE;LCLT;CINS;EQLV;LFCT;BRCH
//
//   STID = KDSM STNM = 725460 TIME = 210311/1200
//   SLAT = 41.52 SLON = -93.68 SELV = 271.0
//   STIM = 0
//
//   SHOW = 10.66 LIFT = 14.47 SWET = 153.35 KINX = -8.16
//   ...
//   PRES TMPC TMWC DWPC THTE DRCT SKNT OMEG
//   CFRL HGHT
//   983.20 1.54 0.59 -0.84 286.26 267.06 7.60 0.00
//   0.00 289.01
//   ...
//   STN YYMMDD/HHMM PMSL PRES ...      (the surface table: not read; some
//                                       files have it between two hours)
//
// SNPARM names the level columns in their order; the column line of every
// block repeats them, wrapped over lines, and each level's values are wrapped
// the same way: the values are read as one stream, SNPARM's count a level.
// Columns are found by name (GFS files have no CFRL): PRES hPa, TMPC and DWPC
// °C, HGHT m above sea level, DRCT degrees from, SKNT knots. STID may be
// blank ("STID = STNM = 725460"), and the station is then its number. TIME is
// the valid time (YYMMDD/HHMM, years 00-68 being 2000-2068), STIM the forecast
// hour; the run time is the valid time less the hour. -9999 is a missing
// value. A block without a level table (a forecast hour the model did not
// write) is a sounding that cannot be used.
//
// The models' upper levels may hold a dew point a little above the
// temperature (saturation over water rounded to two decimals): above the
// lowest level a dew point less than 1 K above the temperature is taken as
// the temperature, with a note; larger ones leave their level out, as in
// every format.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/civil_date.h"
#include "common/number_reader.h"
#include "common/text.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace {

// "KEY = VALUE" pairs of a line, in order; a key followed directly by the
// next key has an empty value ("STID = STNM = 725460").
struct Pair {
    std::string_view key;
    std::string_view value;
};

std::vector<Pair> pairs_of(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (is_blank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '=') {
            tokens.push_back(line.substr(i, 1));
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != '=') ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    std::vector<Pair> out;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k] == "=" || tokens[k + 1] != "=") continue;
        Pair p{tokens[k], {}};
        const bool has_value = k + 2 < tokens.size() && tokens[k + 2] != "=" &&
                               !(k + 3 < tokens.size() && tokens[k + 3] == "=");
        if (has_value) p.value = tokens[k + 2];
        out.push_back(p);
        k += has_value ? 2 : 1;
    }
    return out;
}

std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t semicolon = text.find(';', start);
        const std::string_view name =
            trim(text.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
        if (!name.empty()) names.emplace_back(name);
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    return names;
}

// "YYYYMMDDHH" of hours since 1970.
std::string civil_from_hours(long hours) {
    const long long days = floor_days(hours, 24);
    const int hour = static_cast<int>(hours - days * 24);
    const CivilDate date = civil_from_days(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld%02d%02d%02d", date.year, date.month, date.day, hour);
    return text;
}

// "210311/1200" -> hours since 1970, or nothing when it is not such a time
// (minutes other than 00 included: the date of a sounding is to the hour).
std::optional<long> time_hours(std::string_view when) {
    if (when.size() != 11 || when[6] != '/' || !all_digits(when.substr(0, 6)) || !all_digits(when.substr(7, 4)) ||
        when.substr(9, 2) != "00")
        return std::nullopt;
    const auto two = [&when](std::size_t at) { return (when[at] - '0') * 10 + (when[at + 1] - '0'); };
    const int yy = two(0), month = two(2), day = two(4), hour = two(7);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23) return std::nullopt;
    const int year = yy < 69 ? 2000 + yy : 1900 + yy;
    const long hours = days_from_civil(year, month, day) * 24 + hour;
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d", year, month, day, hour);
    if (civil_from_hours(hours) != text) return std::nullopt;  // 31 April, 29 February of 2021
    return hours;
}

// One forecast hour of the file: where its lines are.
struct Block {
    std::size_t first = 0;       // the STID line
    std::size_t end = 0;         // one past its last line
    std::size_t table = 0;       // its column line; == end without a level table
    std::vector<Pair> pairs;     // of the lines above the table
};

struct Index {
    std::vector<TextLine> lines;
    std::vector<std::string> columns;     // SNPARM
    std::vector<std::string> parameters;  // STNPRM
    int snparm_line = 0;
    std::vector<Block> blocks;
    std::vector<SoundingEntry> entries;
    std::vector<SourceSounding> heads;
    std::string run_time;  // of the first block with a time and an hour
};

bool is_number_line(std::string_view line) {
    const std::vector<std::string_view> items = split_items(line);
    if (items.empty()) return false;
    double v = 0;
    return parse_real(items[0], v);
}

std::string first_word(std::string_view line) {
    const std::vector<std::string_view> items = split_items(line);
    return items.empty() ? std::string() : std::string(items[0]);
}

std::string_view value_of(const Block& b, std::string_view key) {
    for (const Pair& p : b.pairs)
        if (p.key == key) return p.value;
    return {};
}

bool has_key(const Block& b, std::string_view key) {
    for (const Pair& p : b.pairs)
        if (p.key == key) return true;
    return false;
}

std::string hour_text(const SourceSounding& s) {
    return s.forecast && s.forecast->hour ? "forecast hour " + std::to_string(*s.forecast->hour)
                                          : "block " + std::to_string(s.sounding_number);
}

SourceSounding head_of_block(const Index& x, std::size_t k) {
    const Block& b = x.blocks[k];
    SourceSounding out;
    out.format = SourceFormat::bufkit;
    out.sounding_number = static_cast<int>(k) + 1;
    out.sounding_count = static_cast<int>(x.blocks.size());
    ForecastHour f;
    f.station_number = std::string(value_of(b, "STNM"));
    out.station = std::string(value_of(b, "STID"));
    if (out.station.empty()) out.station = f.station_number;
    const std::optional<long> valid = time_hours(value_of(b, "TIME"));
    if (valid) out.date = civil_from_hours(*valid);
    std::int32_t hour = 0;
    if (parse_integer(value_of(b, "STIM"), hour) && hour >= 0) f.hour = hour;
    if (valid && f.hour) f.run_time = civil_from_hours(*valid - *f.hour);
    double v = 0;
    if (parse_real(value_of(b, "SELV"), v) && !is_missing_marker(v) && std::fabs(v) <= 1e4) out.elevation_m = v;
    double lat = 0, lon = 0;
    if (parse_real(value_of(b, "SLAT"), lat) && parse_real(value_of(b, "SLON"), lon) && std::fabs(lat) <= 90 &&
        std::fabs(lon) <= 180) {
        out.latitude_deg = lat;
        out.longitude_deg = lon;
    }
    for (const std::string& name : x.parameters) {
        StationParameter p{name, std::nullopt};
        if (parse_real(value_of(b, name), v) && !is_missing_marker(v)) p.value = v;
        f.parameters.push_back(std::move(p));
    }
    out.description = out.station;
    if (!f.station_number.empty() && f.station_number != out.station) out.description += " " + f.station_number;
    out.forecast = std::move(f);
    out.description += ", " + hour_text(out);
    if (!out.forecast->run_time.empty()) {
        const std::string& r = out.forecast->run_time;
        out.description += " of the run of " + r.substr(0, 4) + "-" + r.substr(4, 2) + "-" + r.substr(6, 2) + " " +
                           r.substr(8, 2) + "Z";
    }
    return out;
}

Index index_file(std::string_view content) {
    Index x;
    x.lines = split_lines(content);
    const std::vector<TextLine>& lines = x.lines;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> tables;  // the first lines of surface tables
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i].text);
        if (t.substr(0, 6) == "SNPARM" && x.columns.empty()) {
            if (t.find('=') != std::string_view::npos) x.columns = split_names(t.substr(t.find('=') + 1));
            x.snparm_line = lines[i].number;
        } else if (t.substr(0, 6) == "STNPRM" && x.parameters.empty()) {
            if (t.find('=') != std::string_view::npos) x.parameters = split_names(t.substr(t.find('=') + 1));
        } else if (t.substr(0, 4) == "STID") {
            starts.push_back(i);
        } else if (first_word(t) == "STN") {
            tables.push_back(i);
        }
    }
    if (x.columns.empty())
        throw ImportError(0, "no SNPARM line naming the level columns (e.g. SNPARM = PRES;TMPC;TMWC;DWPC;...): "
                             "expected the header of a BUFKIT file");
    for (const char* needed : {"PRES", "TMPC", "DWPC"}) {
        bool found = false;
        for (const std::string& c : x.columns) found = found || c == needed;
        if (!found)
            throw ImportError(x.snparm_line, "SNPARM names no " + std::string(needed) +
                                                 " column; a sounding needs PRES, TMPC and DWPC");
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        Block b;
        b.first = starts[k];
        b.end = k + 1 < starts.size() ? starts[k + 1] : lines.size();
        // A surface table ends the block before it (some files have one in
        // the middle, between two forecast hours).
        for (std::size_t table : tables)
            if (table > b.first && table < b.end) b.end = table;
        b.table = b.end;
        for (std::size_t i = b.first; i < b.end; ++i) {
            const std::string_view t = trim(lines[i].text);
            if (first_word(t) == x.columns[0] && t.find('=') == std::string_view::npos) {
                b.table = i;
                break;
            }
            for (const Pair& p : pairs_of(t)) b.pairs.push_back(p);
        }
        x.blocks.push_back(std::move(b));
    }
    for (std::size_t k = 0; k < x.blocks.size(); ++k) {
        x.heads.push_back(head_of_block(x, k));
        x.entries.push_back({lines[x.blocks[k].first].number, x.heads.back().date});
        if (x.run_time.empty() && x.heads.back().forecast) x.run_time = x.heads.back().forecast->run_time;
    }
    return x;
}

std::size_t column_of(const Index& x, std::string_view name) {
    for (std::size_t c = 0; c < x.columns.size(); ++c)
        if (x.columns[c] == name) return c;
    return x.columns.size();
}

void read_block(const Index& x, std::size_t k, SourceSounding& out) {
    const Block& b = x.blocks[k];
    const std::vector<TextLine>& lines = x.lines;
    const int first_line = lines[b.first].number;
    if (!has_key(b, "TIME") || out.date.empty())
        throw ImportError(first_line, "the block of STID has no valid time: expected TIME = YYMMDD/HH00, found " +
                                          quote_for_message(value_of(b, "TIME")));
    if (out.forecast && !out.forecast->run_time.empty() && !x.run_time.empty() && out.forecast->run_time != x.run_time)
        throw ImportError(first_line, "valid time " + out.date + " is not the run time " + x.run_time +
                                          " (of the first forecast hour) plus its hour " +
                                          std::to_string(*out.forecast->hour));
    if (b.table == b.end) {
        throw ImportError(first_line, "no level table: the block ends after its station parameters" +
                                          std::string(std::all_of(out.forecast->parameters.begin(),
                                                                  out.forecast->parameters.end(),
                                                                  [](const StationParameter& p) { return !p.value; }) &&
                                                              !out.forecast->parameters.empty()
                                                          ? ", every one missing (-9999)"
                                                          : ""));
    }
    // The column line, wrapped: SNPARM's names in its order.
    const std::size_t n = x.columns.size();
    std::vector<std::string> names;
    std::size_t i = b.table;
    for (; i < b.end && names.size() < n && !is_number_line(lines[i].text); ++i)
        for (std::string_view w : split_items(lines[i].text)) names.emplace_back(w);
    if (names != x.columns) {
        std::string found, expected;
        for (const std::string& s : names) found += (found.empty() ? "" : " ") + s;
        for (const std::string& s : x.columns) expected += (expected.empty() ? "" : " ") + s;
        throw ImportError(lines[b.table].number, "the column line reads " + quote_for_message(found) +
                                                     ", expected the columns of SNPARM (line " +
                                                     std::to_string(x.snparm_line) + "): " + expected);
    }
    const std::size_t pressure = column_of(x, "PRES"), temperature = column_of(x, "TMPC"),
                      dew_point = column_of(x, "DWPC"), height = column_of(x, "HGHT"),
                      direction = column_of(x, "DRCT"), speed = column_of(x, "SKNT");
    std::vector<std::string_view> values;
    int level_line = 0;
    const auto finish_level = [&]() {
        SourceLevel level;
        level.where = "line " + std::to_string(level_line);
        const auto take = [&](std::size_t c, std::optional<ImportedValue>& slot) {
            const std::optional<ImportedValue> v = value_from_token(values[c]);
            if (!v)
                throw ImportError(level_line, "column " + x.columns[c] + " holds " + quote_for_message(values[c]) +
                                                  ", expected a number");
            if (!is_missing_marker(v->value)) slot = v;
        };
        take(pressure, level.pressure_hpa);
        take(temperature, level.temperature_c);
        take(dew_point, level.dew_point_c);
        if (height < n) take_height(level, values[height]);
        if (direction < n && speed < n) take_wind(level, values[direction], values[speed], knot_ms);
        if (!out.levels.empty() && level.temperature_c && level.dew_point_c &&
            level.dew_point_c->value > level.temperature_c->value &&
            level.dew_point_c->value - level.temperature_c->value < 1) {
            out.notes.push_back(level.where + ": dew point " + level.dew_point_c->text + " C above the temperature " +
                                level.temperature_c->text + " C by less than 1 K: taken as the temperature");
            level.dew_point_c = level.temperature_c;
        }
        out.levels.push_back(std::move(level));
        values.clear();
    };
    for (; i < b.end; ++i) {
        const TextLine& line = lines[i];
        if (is_blank_line(line.text)) {
            if (!values.empty()) break;
            continue;
        }
        if (!is_number_line(line.text)) break;
        for (std::string_view w : split_items(line.text)) {
            if (values.empty()) level_line = line.number;
            values.push_back(w);
            if (values.size() == n) finish_level();
        }
    }
    if (!values.empty())
        throw ImportError(level_line, "the level table ends inside a level: " + std::to_string(values.size()) +
                                          " of its " + std::to_string(n) + " values (" + std::to_string(n) +
                                          " columns in SNPARM), the rest missing (truncated file?)");
    if (out.levels.empty())
        throw ImportError(lines[b.table].number, "the column line is followed by no level");
}

}  // namespace

bool looks_like_bufkit(std::string_view content) {
    const std::vector<TextLine> lines = split_lines(content.substr(0, 4096));
    for (const TextLine& line : lines) {
        const std::string_view t = trim(line.text);
        if (t.empty()) continue;
        const std::vector<Pair> p = pairs_of(t);
        return !p.empty() && p[0].key == "SNPARM" && t.substr(0, 6) == "SNPARM";
    }
    return false;
}

SourceSounding read_bufkit(std::string_view content, const ImportOptions& options) {
    const Index x = index_file(content);
    const std::size_t chosen = choose_sounding(x.entries, options, SourceFormat::bufkit);
    SourceSounding out = x.heads[chosen];
    try {
        read_block(x, chosen, out);
    } catch (const ImportError& e) {
        throw ImportError(e.line(), hour_text(out) + ": " + e.message());
    }
    return out;
}

std::vector<std::string> read_each_bufkit(std::string_view content, const ImportOptions&, const SourceVisitor& visit) {
    const Index x = index_file(content);
    visit_each_sounding(
        x.blocks.size(), "BUFKIT", [&](std::size_t k) { return x.heads[k]; },
        [&](std::size_t k, SourceSounding& out) { read_block(x, k, out); }, visit);
    return {};
}

}  // namespace convcast::import_detail

namespace convcast {

std::string bufkit_model_from_file_name(std::string_view file_name) {
    const std::size_t slash = file_name.find_last_of("/\\");
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    static constexpr std::array<std::array<std::string_view, 2>, 8> models = {{{"gfs", "GFS"},
                                                                               {"gfs3", "GFS"},
                                                                               {"nam", "NAM"},
                                                                               {"namm", "NAM nest"},
                                                                               {"nam4km", "NAM 4 km"},
                                                                               {"hrrr", "HRRR"},
                                                                               {"rap", "RAP"},
                                                                               {"ruc", "RUC"}}};
    std::size_t start = 0;
    while (start <= file_name.size()) {
        std::size_t end = file_name.find_first_of("_.", start);
        if (end == std::string_view::npos) end = file_name.size();
        const std::string part = lower(file_name.substr(start, end - start));
        for (const auto& m : models)
            if (part == m[0]) return std::string(m[1]);
        start = end + 1;
    }
    return {};
}

}  // namespace convcast

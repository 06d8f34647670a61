// CSV soundings: a header line naming the columns, then one level a line.
//
// The separator is the comma, the semicolon or the tab, whichever the header
// line holds most. Fields may be quoted ("..."; "" inside stands for one
// quote). Column names are matched without regard to case, blanks, '_', '-'
// and '.', with an optional unit after the last '_' or in brackets:
// "pressure_hPa", "PRES (Pa)", "dew point temperature_C", "TEMP [K]". The
// University of Wyoming CSV is one of these. Lines starting with '#' before the
// header are comments. Empty fields and NA, NaN, null, None, M, -- and the
// markers -9999, -99999, -8888, -999 are missing values. A column without a
// unit is read as hPa or C; one whose values are plainly Pa or K is refused
// with the header to write. A table listed from the top down (pressures
// rising down the file) is read from its last line up, and a note says so.
// Columns of the height (m) and of the wind direction (degrees from) and
// speed (m/s, or knots or km/h when the unit says so) are read when the
// header names them.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "common/number_reader.h"
#include "common/text.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast::import_detail {

namespace {

enum class Role { pressure, temperature, dew_point, other };

constexpr std::array<std::string_view, 8> pressure_names = {"pressure", "pres", "press", "prs",
                                                            "p",        "hpa",  "mb",    "airpressure"};
constexpr std::array<std::string_view, 12> temperature_names = {
    "temperature", "temp", "t", "tmpc", "tc", "tdry", "ta", "airtemperature", "airtemp", "drybulbtemperature",
    "drybulb", "tempc"};
constexpr std::array<std::string_view, 12> dew_point_names = {
    "dewpoint", "dewpointtemperature", "dwpt", "dwpc", "td", "tdew", "dewp", "dewpt", "dpt", "dp", "dew", "tdc"};

std::string squeeze(std::string_view s) {
    std::string out;
    for (char c : s)
        if (!is_blank(c) && c != '_' && c != '-' && c != '.') out += c;
    return out;
}

// The units a name may carry, as multiplier and offset to hPa and C.
enum class Unit { none, hpa, pa, kpa, celsius, kelvin, unknown };

Unit unit_of(std::string_view u) {
    const std::string s = squeeze(lower(u));
    if (s.empty()) return Unit::none;
    if (s == "hpa" || s == "mb" || s == "mbar" || s == "millibar" || s == "millibars") return Unit::hpa;
    if (s == "pa") return Unit::pa;
    if (s == "kpa") return Unit::kpa;
    if (s == "c" || s == "degc" || s == "\xC2\xB0" "c" || s == "celsius" || s == "degreesc" || s == "degreec")
        return Unit::celsius;
    if (s == "k" || s == "kelvin" || s == "degk") return Unit::kelvin;
    return Unit::unknown;
}

struct HeaderName {
    Role role = Role::other;
    Unit unit = Unit::none;
    std::string unit_text;
};

template <std::size_t N>
bool among(const std::string& name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

Role role_of(const std::string& name) {
    if (among(name, pressure_names)) return Role::pressure;
    if (among(name, temperature_names)) return Role::temperature;
    if (among(name, dew_point_names)) return Role::dew_point;
    return Role::other;
}

HeaderName read_header_name(std::string_view raw) {
    const std::string_view original = trim(raw);  // for the unit as written, in messages
    const std::string text = lower(original);
    HeaderName h;
    // "name (unit)" or "name [unit]"
    const std::size_t open = text.find_first_of("([");
    if (open != std::string::npos && (text.back() == ')' || text.back() == ']')) {
        h.role = role_of(squeeze(text.substr(0, open)));
        h.unit_text = std::string(trim(original.substr(open + 1, text.size() - open - 2)));
        h.unit = unit_of(h.unit_text);
        return h;
    }
    // the whole name ("dew_point", "TEMP", "hPa")
    h.role = role_of(squeeze(text));
    if (h.role != Role::other) {
        if (squeeze(text) == "hpa" || squeeze(text) == "mb") h.unit = Unit::hpa;
        return h;
    }
    // "name_unit": a known name, then its unit after the last '_'
    const std::size_t underscore = text.rfind('_');
    if (underscore != std::string::npos) {
        h.role = role_of(squeeze(text.substr(0, underscore)));
        if (h.role != Role::other) {
            h.unit_text = std::string(original.substr(underscore + 1));
            h.unit = unit_of(h.unit_text);
        }
    }
    return h;
}

// The optional columns of the height and the wind: a name, and a unit as
// for the others ("wind speed_m/s", "SKNT", "wind speed (knot)", "hght_m").
// Speeds are m/s unless the unit or the name says knots or km/h.
struct WindColumns {
    std::optional<std::size_t> height, direction, speed;
    double speed_factor = 1;
};

WindColumns wind_columns(const std::vector<std::string>& names) {
    constexpr std::array<std::string_view, 7> height_names = {"height", "hght", "geopotentialheight", "gph",
                                                              "altitude", "geopotential", "z"};
    constexpr std::array<std::string_view, 6> direction_names = {"winddirection", "wdir", "drct", "winddir",
                                                                 "direction", "dd"};
    constexpr std::array<std::string_view, 6> speed_names = {"windspeed", "wspd", "sknt", "speed", "ff", "windspd"};
    WindColumns w;
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string text = lower(trim(names[c]));
        std::string name = squeeze(text), unit;
        const std::size_t open = text.find_first_of("([");
        if (open != std::string::npos && (text.back() == ')' || text.back() == ']')) {
            name = squeeze(text.substr(0, open));
            unit = squeeze(text.substr(open + 1, text.size() - open - 2));
        } else if (const std::size_t underscore = text.rfind('_'); underscore != std::string::npos &&
                                                                   !among(name, height_names) &&
                                                                   !among(name, direction_names) &&
                                                                   !among(name, speed_names)) {
            name = squeeze(text.substr(0, underscore));
            unit = squeeze(text.substr(underscore + 1));
        }
        if (among(name, height_names) && !w.height) w.height = c;
        if (among(name, direction_names) && !w.direction) w.direction = c;
        if (among(name, speed_names) && !w.speed) {
            w.speed = c;
            if (name == "sknt" || unit == "knot" || unit == "knots" || unit == "kt" || unit == "kts" || unit == "kn")
                w.speed_factor = knot_ms;
            else if (unit == "km/h" || unit == "kmh" || unit == "kph")
                w.speed_factor = 1 / 3.6;
        }
    }
    return w;
}

bool is_missing_text(const std::string& field) {
    const std::string s = lower(field);
    return s.empty() || s == "na" || s == "nan" || s == "null" || s == "none" || s == "m" || s == "--" ||
           s == "n/a" || s == "-nan";
}

std::string expected_names() {
    return "pressure (pressure, pres, p, hPa, ...), temperature (temperature, temp, t, ...) and dew point "
           "(dewpoint, dew_point, dwpt, td, ...)";
}

// A column without a unit holds hPa and C; a pressure above 2000 (surface
// pressures in Pa are about 100000) or a temperature above 150 is plainly in
// Pa or K, and taken for hPa or C it would make no sounding at all.
void refuse_plain_si_value(const std::string& name, bool pressure, const ImportedValue& v, int line) {
    const std::string_view unit = pressure ? "Pa" : "K";
    if (pressure ? !(v.value > 2000) : !(v.value > 150)) return;
    const std::string n(trim(name));
    throw ImportError(line, "column " + quote_for_message(n) + " holds " + v.text + ", which is no " +
                                (pressure ? "pressure in hPa" : "temperature in C") + " but looks like " +
                                std::string(pressure ? "pascals" : "kelvins") + "; a column without a unit is read as " +
                                (pressure ? "hPa" : "C") + ": name its unit in the header, e.g. " +
                                quote_for_message(n + "_" + std::string(unit)) + " or " +
                                quote_for_message(n + " (" + std::string(unit) + ")"));
}

const TextLine* header_line(const std::vector<TextLine>& lines, std::size_t& position) {
    for (position = 0; position < lines.size(); ++position) {
        const std::string_view t = trim(lines[position].text);
        if (t.empty() || t.front() == '#') continue;
        return &lines[position];
    }
    return nullptr;
}

}  // namespace

char choose_separator(std::string_view header) {
    const std::size_t commas = std::count(header.begin(), header.end(), ',');
    const std::size_t semicolons = std::count(header.begin(), header.end(), ';');
    const std::size_t tabs = std::count(header.begin(), header.end(), '\t');
    if (commas == 0 && semicolons == 0 && tabs == 0) return 0;
    if (commas >= semicolons && commas >= tabs) return ',';
    return semicolons >= tabs ? ';' : '\t';
}

std::vector<std::string> split_fields(const TextLine& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    const std::string_view s = line.text;
    std::size_t i = 0;
    while (true) {
        field.clear();
        while (i < s.size() && is_blank(s[i]) && s[i] != separator) ++i;
        if (i < s.size() && s[i] == '"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += s[i++];
            }
            if (!closed) throw ImportError(line.number, "a quoted field has no closing quote");
            while (i < s.size() && s[i] != separator) {
                if (!is_blank(s[i]))
                    throw ImportError(line.number, "found text after a quoted field, expected the separator");
                ++i;
            }
        } else {
            while (i < s.size() && s[i] != separator) field += s[i++];
        }
        fields.push_back(std::string(trim(field)));
        if (i >= s.size()) break;
        ++i;  // the separator
    }
    return fields;
}

bool looks_like_csv_header(std::string_view line) { return choose_separator(line) != 0; }

bool is_wyoming_csv_header(std::string_view line) {
    return line.find("pressure_hPa") != std::string_view::npos &&
           line.find("dew point temperature_C") != std::string_view::npos &&
           line.find("geopotential height_m") != std::string_view::npos;
}

SourceSounding read_csv_table(std::string_view content, const ImportOptions& options) {
    const std::vector<TextLine> lines = split_lines(content);
    std::size_t position = 0;
    const TextLine* header = header_line(lines, position);
    if (header == nullptr) throw ImportError(0, "the file holds no header line");
    SourceSounding out;
    out.format = is_wyoming_csv_header(header->text) ? SourceFormat::wyoming_csv : SourceFormat::plain_csv;
    check_single_sounding(options, out.format);

    const char separator = choose_separator(header->text);
    if (separator == 0)
        throw ImportError(header->number, "found " + quote_for_message(header->text) +
                                              ", expected a header of columns separated by commas, semicolons or tabs");
    const std::vector<std::string> names = split_fields(*header, separator);
    if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return value_from_token(n).has_value(); }))
        throw ImportError(header->number, "found numbers, expected a header line naming the columns for " +
                                              expected_names());
    std::array<std::size_t, 3> column = {names.size(), names.size(), names.size()};
    std::array<Unit, 3> unit = {Unit::none, Unit::none, Unit::none};
    static constexpr std::array<const char*, 3> role_name = {"pressure", "temperature", "dew point"};
    for (std::size_t c = 0; c < names.size(); ++c) {
        const HeaderName h = read_header_name(names[c]);
        if (h.role == Role::other) continue;
        const auto r = static_cast<std::size_t>(h.role);
        if (column[r] != names.size())
            throw ImportError(header->number, "columns " + std::to_string(column[r] + 1) + " (" +
                                                  quote_for_message(names[column[r]]) + ") and " + std::to_string(c + 1) +
                                                  " (" + quote_for_message(names[c]) + ") both name the " +
                                                  role_name[r] + "; expected one column each");
        const bool pressure_unit = h.unit == Unit::hpa || h.unit == Unit::pa || h.unit == Unit::kpa;
        const bool temperature_unit = h.unit == Unit::celsius || h.unit == Unit::kelvin;
        if (h.unit != Unit::none && (h.role == Role::pressure ? !pressure_unit : !temperature_unit))
            throw ImportError(header->number, "column " + quote_for_message(names[c]) + ": unit " +
                                                  quote_for_message(h.unit_text) + " is not read, expected " +
                                                  (h.role == Role::pressure ? "hPa, mb, Pa or kPa" : "C or K"));
        column[r] = c;
        unit[r] = h.unit;
    }
    for (std::size_t r = 0; r < 3; ++r)
        if (column[r] == names.size())
            throw ImportError(header->number, "the header names no " + std::string(role_name[r]) +
                                                  " column; expected columns for " + expected_names());

    const WindColumns winds = wind_columns(names);
    for (std::size_t i = position + 1; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        if (is_blank_line(line.text)) continue;
        std::vector<std::string> fields = split_fields(line, separator);
        while (fields.size() > names.size() && fields.back().empty()) fields.pop_back();
        if (fields.size() != names.size())
            throw ImportError(line.number, "found " + std::to_string(fields.size()) + " fields, expected " +
                                               std::to_string(names.size()) + " as in the header" +
                                               (i + 1 == lines.size() && fields.size() < names.size()
                                                    ? " (truncated file?)"
                                                    : ""));
        SourceLevel level;
        level.where = "line " + std::to_string(line.number);
        std::array<std::optional<ImportedValue>*, 3> slot = {&level.pressure_hpa, &level.temperature_c,
                                                             &level.dew_point_c};
        for (std::size_t r = 0; r < 3; ++r) {
            const std::string& field = fields[column[r]];
            if (is_missing_text(field)) continue;
            std::optional<ImportedValue> v = value_from_token(field);
            if (!v)
                throw ImportError(line.number, "column " + quote_for_message(names[column[r]]) + " holds " +
                                                   quote_for_message(field) + ", expected a number or an empty field");
            if (is_missing_marker(v->value)) continue;
            if (unit[r] == Unit::none) refuse_plain_si_value(names[column[r]], r == 0, *v, line.number);
            if (unit[r] == Unit::pa) v = shift_decimal(*v, 2);
            if (unit[r] == Unit::kpa) v = shift_decimal(*v, -1);
            if (unit[r] == Unit::kelvin) v = kelvin_to_celsius(*v);
            *slot[r] = v;
        }
        const auto field = [&fields](const std::optional<std::size_t>& c) {
            return c && !is_missing_text(fields[*c]) ? std::string_view(fields[*c]) : std::string_view{};
        };
        take_height(level, field(winds.height));
        take_wind(level, field(winds.direction), field(winds.speed), winds.speed_factor);
        out.levels.push_back(std::move(level));
    }
    if (pressures_rise(out.levels)) {
        std::reverse(out.levels.begin(), out.levels.end());
        out.notes.push_back("the pressures rise down the file: the sounding is listed from the top down; its "
                            "levels are read from the last line up, lowest first");
    }
    return out;
}

}  // namespace convcast::import_detail

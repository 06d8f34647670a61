// Format detection, the choice of sounding, and the rules that leave levels
// out; the format readers live in their own files.

#include "formats/import.h"

#include <algorithm>
#include <cmath>

#include "common/decimal.h"
#include "common/number_reader.h"
#include "common/text.h"
#include "common/text_output.h"
#include "files/files.h"
#include "formats/readers.h"
#include "formats/source_value.h"

namespace convcast {

using namespace import_detail;

namespace {

std::string with_line(int line, const std::string& message) {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal and
// needs no length test.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Drops the UTF-8 byte order mark, which would otherwise sit in front of the first header name or
// the first '#'. Only the view moves; the bytes stay with the caller.
std::string_view without_bom(std::string_view content) {
    if (starts_with(content, "\xEF\xBB\xBF")) content.remove_prefix(3);
    return content;
}

}  // namespace

// The three CDF forms are the classic netCDF variants. The last signature is that of HDF5, the
// container of netCDF-4, so another kind of HDF5 file passes here too.
bool import_detail::is_netcdf_signature(std::string_view content) {
    return starts_with(content, std::string_view("CDF\x01", 4)) || starts_with(content, std::string_view("CDF\x02", 4)) ||
           starts_with(content, std::string_view("CDF\x05", 4)) || starts_with(content, "\x89HDF\r\n\x1A\n");
}

namespace {

// The first line that is neither blank nor a '#' comment, when `skip_comments`.
std::string_view first_meaningful_line(const std::vector<TextLine>& lines, bool skip_comments) {
    for (const TextLine& line : lines) {
        if (is_blank_line(line.text)) continue;
        // front() needs a character in the trimmed line, which the blank test above makes sure of.
        if (skip_comments && trim(line.text).front() == '#') continue;
        return line.text;
    }
    return {};
}

std::string number_text(double value) { return value_from_double(value).text; }

// The sounding's naming, without its levels.
ImportedSounding head_of(const SourceSounding& source) {
    // Copies rather than moves, because keep_levels still needs the source afterwards, and each_of
    // needs a head that outlives a failed keep_levels.
    ImportedSounding out;
    out.format = source.format;
    out.sounding_number = source.sounding_number;
    out.sounding_count = source.sounding_count;
    out.description = source.description;
    out.station = source.station;
    out.date = source.date;
    out.day_hour = source.day_hour;
    out.elevation_m = source.elevation_m;
    out.latitude_deg = source.latitude_deg;
    out.longitude_deg = source.longitude_deg;
    out.forecast = source.forecast;
    return out;
}

// The level's wind into the sounding's winds, or into left_out_winds.
void keep_wind(const SourceLevel& level, std::size_t position, const ImportOptions& options, ImportedSounding& out) {
    // A fault found while reading, such as a wind that is not a number, is reported first,
    // whatever the level's pressure is.
    if (!level.wind_fault.empty()) {
        out.left_out_winds.push_back({level.where, position, LeftOutReason::wind_out_of_range, level.wind_fault});
        return;
    }
    // Half a wind, or a wind with neither pressure nor height to place it, is passed over without
    // a record. Only a value that is present and wrong goes to left_out_winds.
    if (!level.wind_direction_deg || !level.wind_speed_ms) return;
    if (!level.pressure_hpa && !level.height_m) return;
    // A wind above the top is dropped without a record too. One placed by height alone cannot be
    // compared with the top and goes on.
    if (level.pressure_hpa && !(level.pressure_hpa->value >= options.top_hpa)) return;
    const double d = *level.wind_direction_deg, v = *level.wind_speed_ms;
    std::string fault;
    // The tests are written as negated ranges so that NaN, which fails every comparison, counts as
    // a fault. Both 0 and 360 are accepted.
    if (!(d >= 0 && d <= 360))
        fault = "wind direction " + number_text(d) + " outside 0-360";
    else if (!(v >= 0))
        fault = "wind speed " + number_text(v) + " m/s below 0";
    else if (!(v <= 150))
        fault = "wind speed " + format_fixed(v, 1) + " m/s above 150 m/s";
    if (!fault.empty()) {
        out.left_out_winds.push_back({level.where, position, LeftOutReason::wind_out_of_range, fault});
        return;
    }
    out.winds.push_back({level.pressure_hpa, level.height_m, d, v, level.where});
}

// Sorts the levels of any reader into those kept and those left out. The checks run in a fixed
// order, and a level is recorded with the first one it fails. The kept levels have all three
// values, lie at or below the top, have no dew point above the temperature, and fall strictly in
// pressure.
ImportedSounding keep_levels(SourceSounding source, const ImportOptions& options) {
    ImportedSounding out = head_of(source);
    out.notes = std::move(source.notes);
    const std::string top_text = number_text(options.top_hpa);
    for (std::size_t position = 0; position < source.levels.size(); ++position) {
        SourceLevel& level = source.levels[position];
        // Comes before the checks on the level, so a level without a dew point can still give its
        // wind. It must also stay ahead of the push at the end of the loop, which moves
        // level.where away.
        keep_wind(level, position, options, out);
        std::string missing;
        // Gathers all the absent values into one text, for example "no temperature, no dew point".
        const auto note_missing = [&missing](const std::optional<ImportedValue>& v, const char* name) {
            if (v) return;
            missing += missing.empty() ? "no " : ", no ";
            missing += name;
        };
        note_missing(level.pressure_hpa, "pressure");
        note_missing(level.temperature_c, "temperature");
        note_missing(level.dew_point_c, "dew point");
        if (!missing.empty()) {
            out.left_out.push_back({level.where, position, LeftOutReason::missing_value, missing});
            continue;
        }
        // The three values are present from here on, because a level lacking one has already been
        // left out.
        const ImportedValue& p = *level.pressure_hpa;
        const ImportedValue& t = *level.temperature_c;
        const ImportedValue& td = *level.dew_point_c;
        // A pressure equal to the top is kept.
        if (!(p.value >= options.top_hpa)) {
            out.left_out.push_back({level.where, position, LeftOutReason::above_top,
                                    "pressure " + p.text + " hPa above the top, " + top_text + " hPa"});
            continue;
        }
        // Equal values mean saturated air and are kept.
        if (td.value > t.value) {
            out.left_out.push_back({level.where, position, LeftOutReason::dew_point_above_temperature,
                                    "dew point " + td.text + " above temperature " + t.text});
            continue;
        }
        // Compares with the last level kept, not the last one listed. From 1000, 1000, 990, 995,
        // 980 the levels 1000, 990 and 980 remain; the second 1000 and 995 are left out.
        if (!out.levels.empty() && !(p.value < out.levels.back().pressure_hpa.value)) {
            const ImportedLevel& last = out.levels.back();
            out.left_out.push_back({level.where, position, LeftOutReason::pressure_not_decreasing,
                                    "pressure " + p.text + " not below " + last.pressure_hpa.text + " of " +
                                        last.where});
            continue;
        }
        // Only the place text is moved out of the source. Its pressures must stay, since
        // pressures_rise reads them again for the message at the end.
        out.levels.push_back({p, t, td, std::move(level.where)});
    }
    if (!source.wind_levels.empty()) {
        // A wind at the pressure of a level's own wind (the surface of TEMP
        // Part B's 21212 section) is given once.
        for (std::size_t k = 0; k < source.wind_levels.size(); ++k) {
            const SourceLevel& w = source.wind_levels[k];
            const auto same_pressure = [&w](const ImportedWind& x) {
                return x.pressure_hpa && x.pressure_hpa->value == w.pressure_hpa->value;
            };
            // The pressures must be exactly equal. out.winds grows during this loop, so a pressure
            // repeated within wind_levels is also given once. The test on w.pressure_hpa comes
            // first because the lambda dereferences it.
            const bool given = w.pressure_hpa && std::any_of(out.winds.begin(), out.winds.end(), same_pressure);
            // Positions carry on after the levels: with 40 levels, the first separate wind has
            // position 40, so a left-out wind is not mistaken for one of a level.
            if (!given) keep_wind(w, source.levels.size() + k, options, out);
        }
        // Among the levels' own winds, by pressure (every one has one here), lowest first.
        std::stable_sort(out.winds.begin(), out.winds.end(), [](const ImportedWind& a, const ImportedWind& b) {
            return a.pressure_hpa && b.pressure_hpa && a.pressure_hpa->value > b.pressure_hpa->value;
        });
    }
    // A file listed from the top down usually ends here: of 500, 700, 850, 1000 only 500 is kept,
    // as none of the others is below it. That is why the message looks at the source's order and
    // adds the hint.
    if (out.levels.size() < 2)
        throw ImportError(0, std::to_string(out.levels.size()) + (out.levels.size() == 1 ? " level" : " levels") +
                                 " with pressure, temperature and dew point at or below the top (" + top_text +
                                 " hPa); a sounding needs at least 2" +
                                 (pressures_rise(source.levels)
                                      ? "; the pressures rise down the file: the sounding looks listed from the top "
                                        "down, and its levels must come lowest first"
                                      : ""));
    return out;
}

void check_options(const ImportOptions& options) {
    // The negated comparison refuses NaN as well as zero and negative numbers; isfinite refuses
    // infinity.
    if (!(options.top_hpa > 0) || !std::isfinite(options.top_hpa))
        throw ImportError(0, "the top pressure must be a positive number of hPa");
    if (options.index < 0) throw ImportError(0, "the sounding index counts from 1");
    // Index 0 and an empty date both mean that no choice was made. choose_sounding looks at the
    // index first, so a date given with it would be ignored without this check.
    if (options.index > 0 && !options.date.empty())
        throw ImportError(0, "choose the sounding either by index or by date, not both");
}

}  // namespace

// what() carries the line prefix, while the line number and the bare message are kept apart for
// callers that want them separately.
ImportError::ImportError(int line, const std::string& message)
    : std::runtime_error(with_line(line, message)), line_(line), message_(message) {}

std::string_view format_name(SourceFormat format) {
    // There is no default, so that compilers can warn when a new format has no name here.
    // "unknown" is left for values outside the enumerators listed.
    switch (format) {
    case SourceFormat::spc_raw: return "SPC %RAW%";
    case SourceFormat::wyoming_text_list: return "Wyoming TEXT:LIST";
    case SourceFormat::wyoming_csv: return "Wyoming CSV";
    case SourceFormat::plain_csv: return "CSV";
    case SourceFormat::igra2: return "IGRA2";
    case SourceFormat::iem_json: return "IEM RAOB JSON";
    case SourceFormat::arm_netcdf: return "ARM sonde netCDF";
    case SourceFormat::wmo_temp: return "WMO TEMP";
    case SourceFormat::bufr_temp: return "BUFR TEMP";
    case SourceFormat::bufkit: return "BUFKIT";
    }
    return "unknown";
}

// The tests go from the most distinct marks to the weakest, and the first match wins, so their
// order matters. The binary signatures are tested on the untouched bytes, before the byte order
// mark is dropped and the text is split into lines.
std::optional<SourceFormat> detect_format(std::string_view content) {
    if (is_netcdf_signature(content)) return SourceFormat::arm_netcdf;
    if (is_bufr_signature(content)) return SourceFormat::bufr_temp;
    content = without_bom(content);
    // Also settles the empty file: with nothing but blanks there is no format to name.
    const std::size_t first = content.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    if (content[first] == '{' || content[first] == '[') return SourceFormat::iem_json;
    const std::vector<TextLine> lines = split_lines(content);
    // The marker may stand on any line, so the whole file is searched, but it must be alone on its
    // line apart from blanks.
    for (const TextLine& line : lines) {
        const std::string_view t = trim(line.text);
        if (t == "%RAW%" || t == "%TITLE%") return SourceFormat::spc_raw;
    }
    if (looks_like_bufkit(content)) return SourceFormat::bufkit;
    // Comment lines are not skipped here, because an IGRA2 header itself starts with '#'.
    if (looks_like_igra2_header(first_meaningful_line(lines, false))) return SourceFormat::igra2;
    for (const TextLine& line : lines)
        if (looks_like_wyoming_header(line.text)) return SourceFormat::wyoming_text_list;
    if (looks_like_wmo_temp(content)) return SourceFormat::wmo_temp;
    // From here on '#' lines before the header are comments, as in the CSV reader.
    const std::string_view header = first_meaningful_line(lines, true);
    // Comes before the plain CSV test, which a Wyoming header with its commas would pass as well.
    // The plain test accepts any line with a comma, semicolon or tab and so has to be last.
    if (is_wyoming_csv_header(header)) return SourceFormat::wyoming_csv;
    if (looks_like_csv_header(header)) return SourceFormat::plain_csv;
    return std::nullopt;
}

// Detects the format, lets its reader build a SourceSounding, and passes that through keep_levels,
// so the rules for leaving levels out are the same for every format.
ImportedSounding import_sounding(std::string_view content, const ImportOptions& options) {
    check_options(options);
    const std::optional<SourceFormat> format = detect_format(content);
    if (!format) {
        const std::vector<TextLine> lines = split_lines(without_bom(content));
        std::string found = "an empty file";
        int line_number = 0;
        for (const TextLine& line : lines)
            if (!is_blank_line(line.text)) {
                found = quote_for_message(trim(line.text));
                line_number = line.number;
                break;
            }
        throw ImportError(line_number,
                          "found " + found +
                              ", expected a sounding: SPC %RAW%, Wyoming TEXT:LIST or CSV, IGRA2, IEM RAOB JSON, "
                              "ARM sonde netCDF, WMO TEMP, BUFR TEMP or BUFKIT, or a CSV whose header names pressure, "
                              "temperature and dew point");
    }
    // The binary formats are read before the byte order mark is looked for, so their bytes reach
    // the reader unchanged. The empty path goes with content already in memory; import_netcdf_file
    // does the reverse.
    if (*format == SourceFormat::arm_netcdf) return keep_levels(read_arm_netcdf(content, "", options), options);
    if (*format == SourceFormat::bufr_temp) return keep_levels(read_bufr_temp(content, options), options);
    content = without_bom(content);
    switch (*format) {
    case SourceFormat::spc_raw: return keep_levels(read_spc_raw(content, options), options);
    case SourceFormat::wyoming_text_list: return keep_levels(read_wyoming_text_list(content, options), options);
    case SourceFormat::igra2: return keep_levels(read_igra2(content, options), options);
    case SourceFormat::iem_json: return keep_levels(read_iem_json(content, options), options);
    // One reader serves both. It tells them apart again by the header and sets the format itself.
    case SourceFormat::wyoming_csv:
    case SourceFormat::plain_csv: return keep_levels(read_csv_table(content, options), options);
    case SourceFormat::wmo_temp: return keep_levels(read_wmo_temp(content, options), options);
    case SourceFormat::bufkit: return keep_levels(read_bufkit(content, options), options);
    case SourceFormat::arm_netcdf:
    case SourceFormat::bufr_temp: break;
    }
    // Reached only when a format is detected that has no case above, since the two binary formats
    // have returned already.
    throw ImportError(0, "internal error: unhandled format");
}

// Passes the path and no content. The signature is not tested here, so the caller decides that the
// file is netCDF.
ImportedSounding import_netcdf_file(const std::filesystem::path& path, const ImportOptions& options) {
    check_options(options);
    return keep_levels(read_arm_netcdf({}, path.string(), options), options);
}

// The file is read whole to see its signature. A netCDF file is then handed on by path, and the
// rest are imported from the content just read.
ImportedSounding import_sounding_file(const std::filesystem::path& path, const ImportOptions& options) {
    const std::string content = read_file(path);
    if (is_netcdf_signature(content)) return import_netcdf_file(path, options);
    return import_sounding(content, options);
}

// One level a line: pressure, temperature, dew point. The stored text is written rather than the
// double, so no digits change on the way. After keep_levels the pressures fall from line to line.
std::string format_input_dat(const ImportedSounding& sounding) {
    std::string out;
    for (const ImportedLevel& level : sounding.levels) {
        out += level.pressure_hpa.text;
        out += ' ';
        out += level.temperature_c.text;
        out += ' ';
        out += level.dew_point_c.text;
        out += '\n';
    }
    return out;
}

// Always four columns: pressure, height, direction, speed. A missing pressure or height is written
// as "-" so that the columns after it keep their place, for example "850 - 270 7.2".
std::string format_wind_dat(const ImportedSounding& sounding) {
    std::string out;
    const auto text = [](const std::optional<ImportedValue>& v) { return v ? v->text : std::string("-"); };
    // Every finite value gets a point from format_fixed: "-0.000" comes out "0".
    const auto fixed = [](double v, int decimals) { return without_trailing_zeros(format_fixed(v, decimals)); };
    for (const ImportedWind& w : sounding.winds) {
        out += text(w.pressure_hpa);
        out += ' ';
        out += text(w.height_m);
        out += ' ';
        out += fixed(w.direction_deg, 3);
        out += ' ';
        out += fixed(w.speed_ms, 3);
        out += '\n';
    }
    return out;
}

namespace {

// A multi-sounding reader's soundings, each through keep_levels.
FileContents each_of(SourceFormat format, std::string_view content, const ImportOptions& options,
                     const SoundingVisitor& visit) {
    FileContents contents;
    contents.format = format;
    // Runs once for each sounding the reader delivers. Faulty ones are counted and passed on too,
    // so the count and the visits agree.
    const SourceVisitor keep = [&](SourceSounding&& source, const std::string& fault) {
        ++contents.sounding_count;
        SoundingOfFile out;
        // The head is copied before the source is moved. If keep_levels throws, the assignment
        // below does not happen and the visitor still learns which sounding failed.
        out.sounding = head_of(source);
        out.fault = fault;
        // A sounding the reader has already found faulty is not put through keep_levels, and the
        // reader's own message stands.
        if (fault.empty()) {
            try {
                out.sounding = keep_levels(std::move(source), options);
            } catch (const ImportError& e) {
                // An ImportError concerns this sounding alone, and the next one is still read.
                // Other exceptions leave the loop and end the import.
                out.fault = e.what();
            }
        }
        visit(std::move(out));
    };
    // Needs a case for each format that holds_several names. A format named there but absent here
    // would give a count of 0 and no error.
    switch (format) {
    case SourceFormat::igra2: contents.notes = read_each_igra2(content, options, keep); break;
    case SourceFormat::iem_json: contents.notes = read_each_iem_json(content, options, keep); break;
    case SourceFormat::wyoming_text_list: contents.notes = read_each_wyoming_text_list(content, options, keep); break;
    case SourceFormat::wmo_temp: contents.notes = read_each_wmo_temp(content, options, keep); break;
    case SourceFormat::bufr_temp: contents.notes = read_each_bufr_temp(content, options, keep); break;
    case SourceFormat::bufkit: contents.notes = read_each_bufkit(content, options, keep); break;
    default: break;
    }
    return contents;
}

// Reports a lone sounding in the same form as each_of. Its notes move up to the file, so they are
// given once; the clear() is there because a moved-from vector has no promised content.
FileContents single(ImportedSounding&& sounding, const SoundingVisitor& visit) {
    FileContents contents;
    contents.format = sounding.format;
    contents.sounding_count = 1;
    contents.notes = std::move(sounding.notes);
    sounding.notes.clear();
    visit(SoundingOfFile{std::move(sounding), {}});
    return contents;
}

bool holds_several(SourceFormat format) {
    return format == SourceFormat::igra2 || format == SourceFormat::iem_json ||
           format == SourceFormat::wyoming_text_list || format == SourceFormat::wmo_temp ||
           format == SourceFormat::bufr_temp || format == SourceFormat::bufkit;
}

}  // namespace

FileContents import_each_sounding(std::string_view content, const ImportOptions& options,
                                  const SoundingVisitor& visit) {
    // Every sounding is wanted, so a choice by index or date is dropped from a copy of the
    // options. check_options then has only the top pressure left to refuse.
    ImportOptions any = options;
    any.index = 0;
    any.date.clear();
    check_options(any);
    const std::optional<SourceFormat> format = detect_format(content);
    // An unknown format goes this way as well, so that import_sounding throws its message about
    // what was found. On this path an error is thrown, whereas each_of hands it to the visitor as
    // a fault.
    if (!format || !holds_several(*format)) return single(import_sounding(content, any), visit);
    // ARM netCDF has taken the path above, which leaves BUFR as the one binary format whose bytes
    // must not be trimmed.
    if (*format != SourceFormat::bufr_temp) content = without_bom(content);
    return each_of(*format, content, any, visit);
}

FileContents import_each_sounding_file(const std::filesystem::path& path, const ImportOptions& options,
                                       const SoundingVisitor& visit) {
    const std::string content = read_file(path);
    if (is_netcdf_signature(content)) {
        // The netCDF path does not pass through import_each_sounding, so the choice of sounding
        // has to be cleared here too.
        ImportOptions any = options;
        any.index = 0;
        any.date.clear();
        return single(import_netcdf_file(path, any), visit);
    }
    return import_each_sounding(content, options, visit);
}

// Collects the visits in the order they come. Soundings with a fault are in the list too, so
// callers must look at fault before they use the levels.
AllSoundings import_all_soundings(std::string_view content, const ImportOptions& options) {
    AllSoundings all;
    all.contents = import_each_sounding(content, options, [&all](SoundingOfFile&& s) {
        all.soundings.push_back(std::move(s));
    });
    return all;
}

AllSoundings import_all_soundings_file(const std::filesystem::path& path, const ImportOptions& options) {
    AllSoundings all;
    all.contents = import_each_sounding_file(path, options, [&all](SoundingOfFile&& s) {
        all.soundings.push_back(std::move(s));
    });
    return all;
}

namespace import_detail {

// Leaves the level in one of three states: a full wind, a fault text for keep_wind to record, or
// nothing. Direction and speed are set together or not at all.
void take_wind(SourceLevel& level, std::string_view direction, std::string_view speed, double speed_factor) {
    direction = trim(direction);
    speed = trim(speed);
    // A wind with either part blank counts as not measured, not as a fault.
    if (direction.empty() || speed.empty()) return;
    const std::optional<ImportedValue> d = value_from_token(direction);
    const std::optional<ImportedValue> v = value_from_token(speed);
    if (!d || !v) {
        level.wind_fault = "wind " + quote_for_message(!d ? direction : speed) + " is not a number";
        return;
    }
    // The markers must be tested before the factor is applied: -9999 times 0.1 is -999.9, which
    // matches none of them.
    if (is_missing_marker(d->value) || is_missing_marker(v->value)) return;
    level.wind_direction_deg = d->value;
    // The speed is stored in m/s whatever the source used: with the factor 1 / 3.6 a speed of 36
    // km/h becomes 10. Its range is checked later, in keep_wind.
    level.wind_speed_ms = v->value * speed_factor;
}

void take_height(SourceLevel& level, std::string_view height) {
    height = trim(height);
    if (height.empty()) return;
    const std::optional<ImportedValue> h = value_from_token(height);
    // A height that is not a number is passed over without a fault, unlike a wind.
    if (h && !is_missing_marker(h->value)) level.height_m = h;
}

// Compares each pressure with the one before it, skipping levels without one, and asks whether
// more than half of the steps rise. A few disordered lines do not decide it: 100, 200, 150, 300
// has two rises in three steps and counts as rising. A tie does not, nor does a list with fewer
// than two pressures.
bool pressures_rise(const std::vector<SourceLevel>& levels) {
    std::size_t pairs = 0, rising = 0;
    const ImportedValue* last = nullptr;
    for (const SourceLevel& level : levels) {
        if (!level.pressure_hpa) continue;
        if (last != nullptr) {
            ++pairs;
            rising += level.pressure_hpa->value > last->value;
        }
        // Points into the caller's vector, which does not change during the loop.
        last = &*level.pressure_hpa;
    }
    return pairs > 0 && 2 * rising > pairs;
}

bool is_missing_marker(double value) {
    // Exact comparison works because these whole numbers have exact doubles, so -9999 and -9999.0
    // both match, while -9999.5 is a value.
    return value == -9999 || value == -99999 || value == -8888 || value == -999;
}

void check_single_sounding(const ImportOptions& options, SourceFormat format) {
    const std::string name(format_name(format));
    // Index 0 (no choice) and 1 both mean the only sounding. A date is refused outright and is not
    // compared with the file's own.
    if (options.index > 1)
        throw ImportError(0, "sounding " + std::to_string(options.index) + " asked for, but a " + name +
                                 " file holds one sounding");
    if (!options.date.empty())
        throw ImportError(0, "a date (" + options.date + ") asked for, but a " + name +
                                 " file holds one sounding; a date chooses among the soundings of IGRA2, "
                                 "IEM RAOB JSON, Wyoming TEXT:LIST, WMO TEMP, BUFR TEMP and BUFKIT files");
}

// Gives a clearer reason than keep_levels could when a sounding has fewer than two usable levels.
// It returns quietly when there are two, or when neither reason below applies, and the sounding is
// then left to the later checks. Dew points above the temperature and the order of the pressures
// are not looked at here.
void explain_unusable(const SourceSounding& sounding, const ImportOptions& options, const std::string& name,
                      const std::string& upper_part) {
    std::size_t usable = 0, with_pressure = 0, with_dew_point = 0, at_or_below_top = 0;
    double highest = 0, lowest = 0;
    for (const SourceLevel& l : sounding.levels) {
        with_dew_point += l.dew_point_c.has_value();
        if (!l.pressure_hpa) continue;
        const double p = l.pressure_hpa->value;
        // The first pressure sets both ends of the range, so the starting zeros never enter it.
        highest = with_pressure == 0 ? p : std::max(highest, p);
        lowest = with_pressure == 0 ? p : std::min(lowest, p);
        ++with_pressure;
        at_or_below_top += p >= options.top_hpa;
        usable += p >= options.top_hpa && l.temperature_c && l.dew_point_c;
    }
    if (usable >= 2) return;
    std::vector<std::string> why;
    // Applies only when not one pressure reaches the top. Two levels at 50 and 20 hPa with a top
    // of 100 give "its 2 levels lie above the top, 100 hPa (50 to 20 hPa)".
    if (with_pressure > 0 && at_or_below_top == 0) {
        const std::string range =
            " (" + value_from_double(highest).text + " to " + value_from_double(lowest).text + " hPa)";
        const std::string levels = with_pressure == 1 ? "its level lies" : "its " + std::to_string(with_pressure) + " levels lie";
        // The caller's own explanation is used when even the highest pressure is below 100 hPa and
        // a text was given.
        if (highest < 100 && !upper_part.empty())
            why.push_back(levels + " above 100 hPa" + range + ": " + upper_part);
        else
            why.push_back(levels + " above the top, " + value_from_double(options.top_hpa).text + " hPa" + range);
    }
    if (with_dew_point == 0 && !sounding.levels.empty()) why.push_back("none of its levels has a dew point");
    if (why.empty()) return;
    // At most two reasons can have been gathered, so the second is the last.
    throw ImportError(0, name + ": " + why[0] + (why.size() > 1 ? ", and " + why[1] : ""));
}

// Returns a position counted from 0 that is valid in entries. An index comes first, then a date,
// and with neither the first sounding is taken.
std::size_t choose_sounding(const std::vector<SoundingEntry>& entries, const ImportOptions& options,
                            SourceFormat format) {
    const std::string name(format_name(format));
    if (entries.empty()) throw ImportError(0, "the " + name + " file holds no sounding");
    if (options.index > 0) {
        if (static_cast<std::size_t>(options.index) > entries.size())
            throw ImportError(0, "sounding " + std::to_string(options.index) + " asked for, but the file holds " +
                                     std::to_string(entries.size()));
        // Index 3 of three soundings gives position 2. The check above has already refused 4.
        return static_cast<std::size_t>(options.index - 1);
    }
    if (!options.date.empty()) {
        std::string dates;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The date must match as text in the form the reader stored, such as 2010060112 for
            // IGRA2. If two soundings share a date the first is taken, and the other can be
            // reached by index.
            if (entries[i].date == options.date) return i;
            // The message lists at most ten dates. With twelve soundings it shows ten and then ",
            // ...".
            if (i < 10) dates += (i ? ", " : "") + (entries[i].date.empty() ? std::string("undated") : entries[i].date);
        }
        if (entries.size() > 10) dates += ", ...";
        throw ImportError(0, "no sounding of " + options.date + " in the file; it holds " + dates);
    }
    return 0;
}

}  // namespace import_detail

}  // namespace convcast

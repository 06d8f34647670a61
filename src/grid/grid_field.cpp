/*
 * Collects the planes of a pressure-level file one by one and turns them into a GridField, picks
 * the reader for a file from its bytes, and puts times into one ISO form. The add calls sort
 * planes by quantity and level into maps. finish then fixes the level list from the temperature
 * planes and lines the other quantities up with it, so it has to come last. parse_time and
 * iso_time share one output form, so a requested time can be compared with a formatted one as
 * text.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "files/files.h"
#include "grid/field_builder.h"
#include "grid/grid_field.h"

namespace convcast::grid {

// The first plane for a quantity and level wins; a repeat leaves only a note naming where it came
// from. Levels are map keys compared as exact doubles, so 850 and 850.0001 count as two levels.
void FieldBuilder::add(Quantity q, double level_hpa, Plane plane, const std::string& where) {
    auto& planes = levels_[q];
    if (planes.count(level_hpa) != 0) {
        char level[40];
        std::snprintf(level, sizeof level, "%g", level_hpa);
        note(where + " repeats a field already read at " + level + " hPa and is not used");
        return;
    }
    planes.emplace(level_hpa, std::move(plane));
}

// try_emplace keeps the first plane of a surface field and drops a later one without a note.
void FieldBuilder::add(Surface s, Plane plane) { surface_.try_emplace(s, std::move(plane)); }

// Callable only on an rvalue, because it moves the field and the planes out and leaves the builder
// spent. Temperature, height and some humidity are required, and their absence throws. Winds and
// surface fields are optional: their members stay empty, with a note when winds are lacking or
// when both surface pressure and orography are.
GridField FieldBuilder::finish(const std::string& name) && {
    GridField f = std::move(field_);
    // Builds the exception without throwing it, so that the throw stays visible at each check.
    const auto missing = [&](const char* what) {
        return GridError(name + ": no " + std::string(what) +
                         " on pressure levels; expected temperature, geopotential height, a humidity "
                         "(relative or specific humidity, or dew point) and the wind components u and v");
    };
    if (levels_[Quantity::temperature].empty()) throw missing("temperature");
    if (levels_[Quantity::height].empty()) throw missing("geopotential height");
    // Temperature alone decides which levels exist. A height or humidity plane on a level without
    // temperature is left out, and the sort puts the highest pressure first, as in 1000, 850, 500.
    for (const auto& [level, plane] : levels_[Quantity::temperature]) f.levels_hpa.push_back(level);
    std::sort(f.levels_hpa.begin(), f.levels_hpa.end(), std::greater<>());
    // Gives one plane per entry of levels_hpa, in that order, so the same index means the same
    // level in every quantity. A level the quantity lacks becomes a plane of NaN. Found planes are
    // moved out, so a quantity can be taken only once.
    const auto planes_of = [&](Quantity q) {
        std::vector<Plane> out;
        auto& found = levels_[q];
        for (double level : f.levels_hpa) {
            auto it = found.find(level);
            out.push_back(it == found.end() ? Plane(f.points(), NAN) : std::move(it->second));
        }
        return out;
    };
    // Counts map keys on the chosen levels, not plane contents, so planes_of having moved a plane
    // out does not change the result.
    const auto level_count = [&](Quantity q) {
        std::size_t n = 0;
        for (double level : f.levels_hpa) n += levels_[q].count(level);
        return n;
    };
    const std::size_t rh = level_count(Quantity::relative_humidity), q = level_count(Quantity::specific_humidity),
                      td = level_count(Quantity::dew_point);
    if (rh + q + td == 0) throw missing("humidity");
    // The humidity kind covering the most levels is used alone; kinds are not mixed between
    // levels. With relative humidity on 20 levels and specific humidity on 37, specific is taken.
    // Ties go to relative, then specific.
    if (rh >= q && rh >= td) {
        f.humidity = Humidity::relative_percent;
        f.humidity_values = planes_of(Quantity::relative_humidity);
    } else if (q >= td) {
        f.humidity = Humidity::specific_kgkg;
        f.humidity_values = planes_of(Quantity::specific_humidity);
    } else {
        f.humidity = Humidity::dew_point_k;
        f.humidity_values = planes_of(Quantity::dew_point);
    }
    f.temperature_k = planes_of(Quantity::temperature);
    f.height_m = planes_of(Quantity::height);
    // Either component missing on all levels leaves both vectors empty, so a reader of the field
    // never finds u without v.
    if (level_count(Quantity::u) == 0 || level_count(Quantity::v) == 0) {
        f.notes.push_back("no wind components u and v on the levels: the wind parameters (shear, SRH, SHIP) are left empty");
    } else {
        f.u_ms = planes_of(Quantity::u);
        f.v_ms = planes_of(Quantity::v);
    }
    const auto take = [&](Surface s) { auto it = surface_.find(s); return it == surface_.end() ? Plane() : std::move(it->second); };
    f.surface_pressure_pa = take(Surface::pressure);
    f.orography_m = take(Surface::orography);
    f.temperature_2m_k = take(Surface::temperature_2m);
    // Here the choice is a fixed preference, relative before specific before dew point, and it
    // need not match the kind chosen for the levels.
    if (surface_.count(Surface::relative_humidity_2m)) {
        f.humidity_2m = Humidity::relative_percent;
        f.humidity_2m_values = take(Surface::relative_humidity_2m);
    } else if (surface_.count(Surface::specific_humidity_2m)) {
        f.humidity_2m = Humidity::specific_kgkg;
        f.humidity_2m_values = take(Surface::specific_humidity_2m);
    } else if (surface_.count(Surface::dew_point_2m)) {
        f.humidity_2m = Humidity::dew_point_k;
        f.humidity_2m_values = take(Surface::dew_point_2m);
    }
    f.u_10m_ms = take(Surface::u_10m);
    f.v_10m_ms = take(Surface::v_10m);
    if (f.surface_pressure_pa.empty() && f.orography_m.empty())
        f.notes.push_back("no surface pressure or orography: levels below sea level (negative heights) are taken as below the "
             "ground and left out; under high ground levels below it cannot be recognised");
    return f;
}

std::string iso_time(long date, long hhmm) {
    char text[96];
    // Integer division splits the packed numbers: 20110110 gives 2011, 01 and 10, and 1230 gives
    // 12 and 30.
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ldT%02ld:%02ld:00Z", date / 10000, date / 100 % 100, date % 100,
                  hhmm / 100, hhmm % 100);
    return text;
}

// Separators are dropped wherever they stand and only the digits count: "2011-01-10T12" and
// "2011011012" both give "2011-01-10T12:00:00Z". Another character returns nullopt.
std::optional<std::string> parse_time(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
        else if (c != '-' && c != 'T' && c != ':' && c != ' ' && c != 'Z') return std::nullopt;
    }
    // Ten digits reach the hour, twelve the minute and fourteen the second. Seconds are accepted
    // but not kept. An odd count would leave half a field.
    if (digits.size() < 10 || digits.size() > 14 || digits.size() % 2 != 0) return std::nullopt;
    const long date = std::stol(digits.substr(0, 8));
    const long hh = std::stol(digits.substr(8, 2));
    const long mm = digits.size() >= 12 ? std::stol(digits.substr(10, 2)) : 0;
    if (date / 100 % 100 < 1 || date / 100 % 100 > 12 || date % 100 < 1 || date % 100 > 31 || hh > 23 || mm > 59)
        return std::nullopt;
    return iso_time(date, hh * 100 + mm);
}

GridField read_grid(const std::string& path, const ReadOptions& options) {
    std::string head;
    try {
        head = read_file(path).substr(0, 8);
    } catch (const std::exception& e) {
        throw GridError(path + ": cannot be read: " + e.what());
    }
    // An empty file also goes to the GRIB reader. The search covers the first eight bytes, so the
    // signature need not be the very first thing.
    if (head.find("GRIB") != std::string::npos || head.empty()) return read_grib_grid(path, options);
    if (head.starts_with("CDF") || head.starts_with("\x89HDF")) return read_netcdf_grid(path, options);
    // A GRIB file may start with a bulletin header: look further.
    const std::string bytes = read_file(path);
    if (bytes.find("GRIB") != std::string::npos) return read_grib_grid(path, options);
    throw GridError(path + ": neither GRIB (no \"GRIB\" in the file) nor netCDF (no \"CDF\" or HDF5 signature at "
                           "its start); expected a GRIB2 or netCDF file of fields on pressure levels");
}

}  // namespace convcast::grid

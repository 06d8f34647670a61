// CF netCDF fields on pressure levels, through the netCDF library (loaded
// when a netCDF grid is first read).
//
// A quantity is found by its standard_name, else by the names that cfgrib,
// the ECMWF and NCEP servers give it (docs/grid.md has the table); it must
// have a pressure dimension (a coordinate in Pa, hPa or mb, or of
// standard_name air_pressure) before the grid's two horizontal dimensions,
// and may have a time dimension first. Values equal to _FillValue or
// missing_value, and NaN, are missing; scale_factor and add_offset are
// applied. The horizontal grid is a latitude-longitude one (1-D latitude and
// longitude coordinates) or a projected one with 2-D latitude and longitude
// (its grid_mapping lambert_conformal_conic giving the projection).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "common/civil_date.h"
#include "files/files.h"
#include "grid/field_builder.h"
#include "grid/grid_field.h"

#ifdef CONVCAST_HAVE_NETCDF
#include "formats/readers.h"
#include "grid/netcdf_library.h"
#endif

namespace convcast::grid {

#ifndef CONVCAST_HAVE_NETCDF

bool netcdf_grid_supported() { return false; }

// Keeps the signature of the full build, so callers need no conditional code and get a GridError
// that names the file and the reason.
GridField read_netcdf_grid(const std::string& path, const ReadOptions&) {
    throw GridError(path + ": this is a netCDF file, and this convcast was built without the netCDF library "
                           "(Debian: libnetcdf-dev)");
}

GridField read_netcdf_grid_bytes(const std::string&, const std::string& name, const ReadOptions&) {
    throw GridError(name + ": this is a netCDF file, and this convcast was built without the netCDF library");
}

#else

bool netcdf_grid_supported() { return true; }

namespace {

const NetcdfLibrary& nc() { return netcdf_library(); }

// Changes A to Z only and works independently of the locale. The length stays the same, which
// time_units relies on when it uses a position found in the lowered text on the original.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Owns one open netCDF handle and closes it on destruction. Objects that use id() must not outlive
// it.
class File {
public:
    File(const std::string& bytes, const std::string& path, const std::string& name, bool from_memory) : name_(name) {
        // The header is checked on the raw bytes before the library gets to parse it, for both
        // ways of opening.
        if (!import_detail::classic_netcdf_header_fits(bytes))
            throw GridError(name + ": netCDF: the file is damaged: its header declares more dimensions, attributes "
                                   "or variables than the file holds");
        if (from_memory) {
            // The library works on this buffer for as long as the handle is open and takes it as
            // non-const, hence a copy of its own. It is a member so that it lasts until the
            // destructor has closed the handle.
            copy_.assign(bytes.begin(), bytes.end());
            netcdf_check(nc().open_mem("grid", NC_NOWRITE, copy_.size(), copy_.data(), &id_), name, "cannot read it");
        } else {
            // Here the library reads the file by its path; `bytes` has served for the header check
            // alone.
            netcdf_check(nc().open(path.c_str(), NC_NOWRITE, &id_), name, "cannot open it");
        }
    }
    ~File() {
        // The id stays -1 until an open succeeds, so there may be nothing to close.
        if (id_ >= 0) nc().close(id_);
    }
    // A copy would share the id, and the handle would be closed twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    [[nodiscard]] int id() const { return id_; }
    [[nodiscard]] const std::string& name() const { return name_; }

private:
    std::vector<char> copy_;
    int id_ = -1;
    std::string name_;
};

// Gives an empty string when the attribute is absent, not of character type, longer than 100000 or
// unreadable, so callers cannot tell these from an empty attribute. Trailing blanks and NULs are
// cut so that comparisons of units and names work.
std::string text_attribute(int file, int variable, const char* name) {
    nc_type type = 0;
    std::size_t length = 0;
    if (nc().inq_att(file, variable, name, &type, &length) != NC_NOERR || type != NC_CHAR || length > 100000) return {};
    std::string text(length, '\0');
    if (nc().get_att_text(file, variable, name, text.data()) != NC_NOERR) return {};
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

// Accepts a single number. Text and arrays give nullopt, and so does a missing attribute; the
// length test also ensures that the library writes no more than the one double `v`.
std::optional<double> number_attribute(int file, int variable, const char* name) {
    nc_type type = 0;
    std::size_t length = 0;
    if (nc().inq_att(file, variable, name, &type, &length) != NC_NOERR || length != 1 || type == NC_CHAR ||
        type == NC_STRING)
        return std::nullopt;
    double v = 0;
    if (nc().get_att_double(file, variable, name, &v) != NC_NOERR) return std::nullopt;
    return v;
}

struct Dimension {
    std::string name;
    std::size_t length = 0;
};

// One non-text variable of the file. `dims` holds dimension ids, slowest-varying first, which
// index Catalogue::dims; `id` is the library's own number for the variable.
struct Variable {
    int id = -1;
    std::string name;
    std::string standard_name;
    std::string units;
    std::vector<int> dims;
};

// The dimensions and variables of a file, read once on construction, and access to the data. It
// keeps a reference to the File, which must outlive it. Lookups return pointers into `vars`, so
// `vars` must not change while those are in use.
class Catalogue {
public:
    explicit Catalogue(const File& f) : f_(f) {
        int ndims = 0, nvars = 0, natts = 0, unlimited = 0;
        netcdf_check(nc().inq(f.id(), &ndims, &nvars, &natts, &unlimited), f.name(), "its header");
        // Implausible counts are refused before the loops below start reading and storing entries.
        if (ndims < 0 || ndims > 10000 || nvars < 0 || nvars > 100000)
            throw GridError(f.name() + ": netCDF: the header declares " + std::to_string(ndims) + " dimensions and " +
                            std::to_string(nvars) + " variables");
        for (int d = 0; d < ndims; ++d) {
            char name[NC_MAX_NAME + 1] = {};
            std::size_t length = 0;
            netcdf_check(nc().inq_dim(f.id(), d, name, &length), f.name(), "dimension " + std::to_string(d));
            dims.push_back({name, length});
        }
        for (int v = 0; v < nvars; ++v) {
            char name[NC_MAX_NAME + 1] = {};
            nc_type type = 0;
            int n = 0;
            int ids[NC_MAX_VAR_DIMS] = {};
            netcdf_check(nc().inq_var(f.id(), v, name, &type, &n, ids, nullptr), f.name(), "variable " + std::to_string(v));
            Variable var;
            var.id = v;
            var.name = name;
            // Text variables are left out, so a position in `vars` can differ from the variable's
            // id; use `id` for library calls.
            if (type == NC_CHAR || type == NC_STRING) continue;
            var.standard_name = text_attribute(f.id(), v, "standard_name");
            var.units = text_attribute(f.id(), v, "units");
            var.dims.assign(ids, ids + n);
            vars.push_back(std::move(var));
        }
    }

    // The comparison is exact, including case; null when there is no such variable.
    [[nodiscard]] const Variable* named(const std::string& name) const {
        for (const Variable& v : vars)
            if (v.name == name) return &v;
        return nullptr;
    }
    // The coordinate variable of dimension d (same name, one dimension).
    [[nodiscard]] const Variable* coordinate(int d) const {
        // A variable that bears the dimension's name but has another shape, for instance a 2-D
        // one, is not its coordinate and gives null.
        const Variable* v = named(dims[static_cast<std::size_t>(d)].name);
        return v != nullptr && v->dims.size() == 1 && v->dims[0] == d ? v : nullptr;
    }

    // The values of a variable, or of its part from `start` counting `count`
    // (both empty: all of it); fill values missing, scale and offset applied.
    [[nodiscard]] std::vector<double> values(const Variable& v, std::vector<std::size_t> start = {},
                                             std::vector<std::size_t> count = {}) const {
        // An empty `start` asks for everything. For a scalar variable both lists stay empty, the
        // product below stays 1, and its one value is read.
        if (start.empty()) {
            for (int d : v.dims) {
                start.push_back(0);
                count.push_back(dims[static_cast<std::size_t>(d)].length);
            }
        }
        std::size_t n = 1;
        for (std::size_t c : count) n *= c;
        // Tested before the allocation; 2^31 values would already take 16 GiB as doubles.
        if (n > (std::size_t{1} << 31))
            throw GridError(f_.name() + ": the variable '" + v.name + "' is too large to read (" + std::to_string(n) + " values)");
        std::vector<double> data(n);
        if (n > 0)
            netcdf_check(nc().get_vara_double(f_.id(), v.id, start.data(), count.data(), data.data()), f_.name(),
                         "reading '" + v.name + "'");
        std::vector<double> markers;
        // The markers are compared with the values as stored, so they are read unscaled.
        for (const char* m : {"_FillValue", "missing_value"})
            if (const auto x = number_attribute(f_.id(), v.id, m)) markers.push_back(*x);
        const double scale = number_attribute(f_.id(), v.id, "scale_factor").value_or(1);
        const double offset = number_attribute(f_.id(), v.id, "add_offset").value_or(0);
        for (double& x : data) {
            bool missing = !std::isfinite(x);
            // Huge markers are often rounded between float and double, so an exact match is not
            // enough: with a marker of 1e36, values of magnitude 9.99e35 and above count as
            // missing, whatever their sign.
            for (double m : markers)
                if (x == m || (std::abs(m) > 1e30 && std::abs(x) >= std::abs(m) * 0.999)) missing = true;
            // Scaling comes after the marker test, since the markers are in stored units. With
            // scale 0.01 and offset 273.15 a stored 1500 becomes 288.15, while a stored marker
            // becomes NaN.
            x = missing ? NAN : x * scale + offset;
        }
        return data;
    }

    std::vector<Dimension> dims;
    std::vector<Variable> vars;

private:
    const File& f_;
};

// The whole text must match one of the spellings, apart from case; blanks within it or a prefix
// such as "kPa" do not pass.
bool is_pressure_units(const std::string& units) {
    const std::string u = lower(units);
    return u == "pa" || u == "hpa" || u == "mb" || u == "mbar" || u == "millibar" || u == "millibars" ||
           u == "hectopascal" || u == "hectopascals";
}

// Units other than Pa count as hPa, which includes an axis that was accepted by its standard_name
// and has no units. An axis value of 85000 Pa times 0.01 is 850 hPa.
double hpa_factor(const std::string& units) { return lower(units) == "pa" ? 0.01 : 1; }

// The variable of a quantity, by standard name first, then by name.
const Variable* find_quantity(const Catalogue& c, std::initializer_list<const char*> standard_names,
                              std::initializer_list<const char*> names,
                              const std::function<bool(const Variable&)>& fits) {
    // The order of the list outranks the order of the file: a later name is tried only when no
    // variable fits an earlier one. `fits` passes over variables with the right name but the wrong
    // shape, such as a surface field among the level fields.
    for (const char* s : standard_names)
        for (const Variable& v : c.vars)
            if (v.standard_name == s && fits(v)) return &v;
    for (const char* n : names)
        for (const Variable& v : c.vars)
            if (v.name == n && fits(v)) return &v;
    return nullptr;
}

// Seconds of a unit of time in "UNIT since DATE".
std::optional<double> unit_seconds(const std::string& unit) {
    // Long forms match by their beginning, so "hours" passes as "hour", but abbreviations must
    // match whole. Months and years have no fixed number of seconds and give nullopt.
    const std::string u = lower(unit);
    if (u.starts_with("second") || u == "s" || u == "sec") return 1;
    if (u.starts_with("minute") || u == "min") return 60;
    if (u.starts_with("hour") || u == "h" || u == "hr") return 3600;
    if (u.starts_with("day") || u == "d") return 86400;
    return std::nullopt;
}

long days_of(long y, long m, long d) { return static_cast<long>(days_from_civil(y, m, d)); }

// "YYYY-MM-DDTHH:MM:SSZ" of seconds since 1970; "a time out of range" beyond
// the years 0-9999 (a damaged or strange time axis).
std::string iso_of_seconds(double seconds) {
    // The comparison is negated so that NaN ends here too, before the rounding to an integer.
    if (!(std::abs(seconds) < 2.5e11)) return "a time out of range";
    const auto s = static_cast<long long>(std::llround(seconds));
    // Times before 1970 need days rounded down and not towards zero: -1 s is day -1 with 86399 s
    // left, which is 23:59:59 on 1969-12-31.
    const long long days = floor_days(s, 86400);
    const long long rest = s - days * 86400;
    const CivilDate date = civil_from_days(days);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02lld:%02lld:%02lldZ", date.year, date.month, date.day,
                  rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

// "hours since 2010-10-26T12:00:00+00:00": seconds per unit and the origin in seconds since 1970.
std::optional<std::pair<double, double>> time_units(const std::string& units) {
    // The blanks around "since" are part of the search, so the unit before it comes out without a
    // trailing blank and the date begins 7 characters further on.
    const std::size_t since = lower(units).find(" since ");
    if (since == std::string::npos) return std::nullopt;
    const std::optional<double> per = unit_seconds(units.substr(0, since));
    if (!per) return std::nullopt;
    const std::string date = units.substr(since + 7);
    long y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    // The three parts of the date are required; a missing time of day leaves zeros, which means
    // midnight. The separator, blanks or T, is skipped and not counted in n. Reading ends with the
    // seconds.
    const int n = std::sscanf(date.c_str(), "%ld-%ld-%ld%*[ T]%ld:%ld:%lf", &y, &mo, &d, &h, &mi, &sec);
    if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    // For "hours since 1970-01-02 06:00" this gives 3600 s per unit and an origin of 86400 + 21600
    // = 108000 s.
    return std::make_pair(*per, static_cast<double>(days_of(y, mo, d)) * 86400 + static_cast<double>(h) * 3600 +
                                    static_cast<double>(mi) * 60 + sec);
}

// The times a variable covers. `valid` has one entry per index of the time dimension, or a single
// one without such a dimension; `hours` may be empty, so check its size before indexing.
struct TimeAxis {
    int dim = -1;  // the time dimension, or -1
    std::vector<std::string> valid;  // per index (one when no dimension)
    std::vector<double> hours;       // forecast hours per index, when known
    std::string reference;
};

TimeAxis time_axis(const Catalogue& c, const Variable& sample) {
    TimeAxis t;
    // With four dimensions the first is taken as time, whatever its name, since the last three are
    // pressure and the horizontal ones.
    if (sample.dims.size() == 4) {
        t.dim = sample.dims[0];
        const Variable* v = c.coordinate(t.dim);
        const std::size_t n = c.dims[static_cast<std::size_t>(t.dim)].length;
        std::vector<double> values;
        std::optional<std::pair<double, double>> units;
        // The values are read only when the units can be understood. Otherwise, and for missing
        // values, the entries become "index 0", "index 1" and so on, so that `valid` still has one
        // entry per index.
        if (v != nullptr && (units = time_units(v->units))) values = c.values(*v);
        for (std::size_t k = 0; k < n; ++k) {
            if (units && k < values.size() && std::isfinite(values[k])) {
                t.valid.push_back(iso_of_seconds(units->second + values[k] * units->first));
                // Kept only provisionally: the hours are cleared below unless the units begin with
                // "hour since". "hours since" does not match that, and its origin is not taken for
                // the model run.
                t.hours.push_back(values[k] * units->first / 3600);
            } else {
                t.valid.push_back("index " + std::to_string(k));
            }
        }
        // NCEP's "Hour since <reference time>": the origin is the model run.
        if (units && v != nullptr && lower(v->units).starts_with("hour since")) t.reference = iso_of_seconds(units->second);
        else t.hours.clear();
        return t;
    }
    // cfgrib: scalar time (the reference), step and valid_time.
    const auto scalar = [&](const char* name) -> std::optional<double> {
        // Requires a variable without dimensions, with readable time units and a finite value;
        // anything else counts as absent.
        const Variable* v = c.named(name);
        if (v == nullptr || !v->dims.empty()) return std::nullopt;
        const auto u = time_units(v->units);
        const std::vector<double> x = c.values(*v);
        if (!u || x.empty() || !std::isfinite(x[0])) return std::nullopt;
        return u->second + x[0] * u->first;
    };
    // The valid time falls back to `time`, and then to an empty text. There is thus one entry in
    // any case, and index 0 exists for the caller.
    const std::optional<double> valid = scalar("valid_time");
    const std::optional<double> reference = scalar("time");
    if (valid) t.valid.push_back(iso_of_seconds(*valid));
    else if (reference) t.valid.push_back(iso_of_seconds(*reference));
    else t.valid.push_back("");
    // Forecast hours need both times: a reference at 00:00 and a valid time at 06:00 are 21600 s
    // apart, which gives 6.
    if (valid && reference) {
        t.reference = iso_of_seconds(*reference);
        t.hours.push_back((*valid - *reference) / 3600);
    }
    return t;
}

}  // namespace

namespace {
// Does the reading for both entry points. The temperature variable is found first and sets the
// grid and the time axis; the other quantities are optional here and are taken only when they lie
// on the same two horizontal dimensions. Coordinates and times are settled before any field is
// read, because the builder takes over the GridField that holds them.
GridField read_netcdf_grid_impl(const std::string& bytes, const std::string& path, const std::string& name,
                                bool from_memory, const ReadOptions& options) {
    // Declared before the catalogue, which refers to it, and so destroyed after it.
    const File file(bytes, path, name, from_memory);
    const Catalogue c(file);

    // The pressure dimension of a variable: its dimension before the last two.
    const auto pressure_dim = [&](const Variable& v) -> int {
        if (v.dims.size() != 3 && v.dims.size() != 4) return -1;
        // Third from the end: index 0 of (pressure, y, x) and index 1 of (time, pressure, y, x).
        const int d = v.dims[v.dims.size() - 3];
        const Variable* axis = c.coordinate(d);
        if (axis == nullptr) return -1;
        // Either sign is enough, so an axis without units passes by its standard_name. The result
        // is -1 when there is no pressure dimension.
        return is_pressure_units(axis->units) || axis->standard_name == "air_pressure" ? d : -1;
    };
    const auto on_levels = [&](const Variable& v) { return pressure_dim(v) >= 0; };

    // No test for the same grid here, since this variable is what defines the grid.
    const Variable* t = find_quantity(c, {"air_temperature"}, {"t", "T", "ta", "air", "temp", "Temperature_isobaric", "TMP"}, on_levels);
    if (t == nullptr)
        throw GridError(name + ": no temperature on pressure levels: expected a variable of standard_name "
                               "air_temperature (or named t, ta, Temperature_isobaric) with a pressure dimension "
                               "(a coordinate in Pa, hPa or mb) before its two horizontal dimensions");
    const int y_dim = t->dims[t->dims.size() - 2], x_dim = t->dims[t->dims.size() - 1];
    // Compares dimension ids and not lengths, so a field on another grid of equal size, such as a
    // staggered one, is not mixed in.
    const auto same_grid = [&](const Variable& v) {
        return v.dims.size() >= 2 && v.dims[v.dims.size() - 2] == y_dim && v.dims[v.dims.size() - 1] == x_dim;
    };
    const auto level_var = [&](const Variable& v) { return on_levels(v) && same_grid(v); };

    GridField g;
    g.source = name;
    g.format = "netCDF";
    g.ny = c.dims[static_cast<std::size_t>(y_dim)].length;
    g.nx = c.dims[static_cast<std::size_t>(x_dim)].length;
    // Refused early, because the code below reads first elements and builds arrays of this size.
    if (g.nx == 0 || g.ny == 0) throw GridError(name + ": the grid of '" + t->name + "' has no points");
    const std::size_t points = g.nx * g.ny;

    // Coordinates.
    const Variable* xc = c.coordinate(x_dim);
    const Variable* yc = c.coordinate(y_dim);
    // The standard_name or the units suffice alone; the units are compared without regard to case.
    const auto is_lat = [](const Variable& v) {
        const std::string u = lower(v.units);
        return v.standard_name == "latitude" || u == "degrees_north" || u == "degree_north" || u == "degrees_n";
    };
    const auto is_lon = [](const Variable& v) {
        const std::string u = lower(v.units);
        return v.standard_name == "longitude" || u == "degrees_east" || u == "degree_east" || u == "degrees_e";
    };
    // This branch needs latitude as the slower dimension and longitude as the faster one; a
    // variable with the two swapped goes to the other branch.
    if (xc != nullptr && yc != nullptr && is_lon(*xc) && is_lat(*yc)) {
        const std::vector<double> lon = c.values(*xc), lat = c.values(*yc);
        g.projection = Projection::latitude_longitude;
        // The 1-D axes are spread over all points, row by row, so that latitude and longitude of
        // point j * nx + i are found in the same way on both kinds of grid.
        for (std::size_t j = 0; j < g.ny; ++j)
            for (std::size_t i = 0; i < g.nx; ++i) {
                g.latitude_deg.push_back(lat[j]);
                g.longitude_deg.push_back(lon[i]);
            }
    } else {
        const Variable* lat2 = nullptr;
        const Variable* lon2 = nullptr;
        for (const Variable& v : c.vars) {
            // Just variables on exactly these two dimensions, in this order, qualify, so their
            // values line up with the points. When several match, the last one in the file is
            // used.
            if (v.dims.size() != 2 || v.dims[0] != y_dim || v.dims[1] != x_dim) continue;
            if (is_lat(v) || v.name == "lat" || v.name == "latitude") lat2 = &v;
            if (is_lon(v) || v.name == "lon" || v.name == "longitude") lon2 = &v;
        }
        if (lat2 == nullptr || lon2 == nullptr)
            throw GridError(name + ": the horizontal dimensions of '" + t->name + "' (" +
                            c.dims[static_cast<std::size_t>(y_dim)].name + ", " +
                            c.dims[static_cast<std::size_t>(x_dim)].name +
                            ") have neither 1-D latitude and longitude coordinates nor 2-D latitude and longitude "
                            "variables (units degrees_north and degrees_east)");
        g.latitude_deg = c.values(*lat2);
        g.longitude_deg = c.values(*lon2);
        g.projection = Projection::lambert_conformal;
        // Coordinates per point are not enough for a projected grid: the mapping variable that the
        // temperature names must exist and be a Lambert conformal one.
        const std::string mapping = text_attribute(file.id(), t->id, "grid_mapping");
        const Variable* m = mapping.empty() ? nullptr : c.named(mapping);
        if (m == nullptr || text_attribute(file.id(), m->id, "grid_mapping_name") != "lambert_conformal_conic")
            throw GridError(name + ": '" + t->name + "' is on a projected grid whose grid_mapping is not "
                                                     "lambert_conformal_conic; expected a latitude-longitude or a "
                                                     "Lambert conformal grid");
        LambertConformal& l = g.lambert;
        nc_type type = 0;
        std::size_t length = 0;
        // The attribute holds one or two numbers. Its length is checked before the read, as the
        // library writes all of its values into this array of two.
        double parallels[2] = {0, 0};
        if (nc().inq_att(file.id(), m->id, "standard_parallel", &type, &length) == NC_NOERR && length >= 1 &&
            length <= 2 && type != NC_CHAR && nc().get_att_double(file.id(), m->id, "standard_parallel", parallels) == NC_NOERR) {
            // A single parallel means a cone that touches the sphere there, expressed as two equal
            // parallels.
            if (length == 1) parallels[1] = parallels[0];
        }
        l.standard_parallel_1_deg = parallels[0];
        l.standard_parallel_2_deg = parallels[1];
        l.central_meridian_deg = number_attribute(file.id(), m->id, "longitude_of_central_meridian").value_or(0);
        // Without an origin latitude the first standard parallel stands in for it.
        l.latitude_of_origin_deg = number_attribute(file.id(), m->id, "latitude_of_projection_origin").value_or(parallels[0]);
        l.earth_radius_m = number_attribute(file.id(), m->id, "earth_radius").value_or(6371229);
        // The spacing comes from the first two values of each axis, so both axes need at least two
        // points.
        if (xc != nullptr && yc != nullptr && g.nx >= 2 && g.ny >= 2) {
            // Axes in km are converted and other units are taken as metres: x values 3 km apart
            // give dx_m = 3000.
            const double factor_x = lower(xc->units) == "km" ? 1000 : 1, factor_y = lower(yc->units) == "km" ? 1000 : 1;
            const std::vector<double> x = c.values(*xc), y = c.values(*yc);
            l.x0_m = x[0] * factor_x;
            l.y0_m = y[0] * factor_y;
            l.dx_m = (x[1] - x[0]) * factor_x;
            // The sign is kept: an axis that runs from north to south gives a negative dy_m.
            l.dy_m = (y[1] - y[0]) * factor_y;
            // A missing value among the first two of an axis makes the spacing NaN, and the axes
            // are then not declared usable.
            l.have_axes = std::isfinite(l.dx_m) && std::isfinite(l.dy_m);
        }
    }

    // The time.
    const TimeAxis times = time_axis(c, *t);
    std::size_t time_index = 0;
    if (!options.time.empty()) {
        const std::optional<std::string> wanted = parse_time(options.time);
        if (!wanted) throw GridError("--time '" + options.time + "': expected YYYYMMDDHH or YYYY-MM-DDTHH:MM");
        // The match is on text, so parse_time has to give the same form as iso_of_seconds,
        // "YYYY-MM-DDTHH:MM:SSZ". If a time occurs twice, the first index is used.
        const auto it = std::find(times.valid.begin(), times.valid.end(), *wanted);
        if (it == times.valid.end()) {
            std::string list;
            for (const std::string& v : times.valid) list += (list.empty() ? "" : ", ") + v;
            throw GridError(name + ": no field valid at " + *wanted + "; the file's valid times: " + list);
        }
        time_index = static_cast<std::size_t>(it - times.valid.begin());
    } else if (times.valid.size() > 1) {
        // With several times and no choice the run is refused with the list of times, so that no
        // time is picked silently.
        std::string list;
        for (const std::string& v : times.valid) list += (list.empty() ? "" : ", ") + v;
        throw GridError(name + ": the fields are valid at " + std::to_string(times.valid.size()) + " times (" + list +
                        "); choose one with --time");
    } else if (times.valid.empty()) {
        throw GridError(name + ": its time dimension is empty");
    }
    g.valid_time = times.valid[time_index];
    g.reference_time = times.reference;
    // `hours` may be empty, in which case forecast_hours keeps its initial value.
    if (time_index < times.hours.size()) g.forecast_hours = times.hours[time_index];

    // Copied out because `g` is moved into the builder on the next line and must not be read
    // afterwards.
    const std::size_t ny = g.ny, nx = g.nx;
    FieldBuilder builder(std::move(g));
    // The plane of `v` at level index `k` (or its only plane, k < 0), converted by `convert`.
    const auto plane = [&](const Variable& v, long k, const std::function<double(double)>& convert) {
        std::vector<std::size_t> start, count;
        // Counts the dimensions ahead of the level: 1 for (time, pressure, y, x) with k >= 0, and
        // 2 for a surface field (time, height, y, x) with k = -1.
        const std::size_t before = v.dims.size() - 2 - (k >= 0 ? 1 : 0);  // time, or a size-1 height
        for (std::size_t d = 0; d < before; ++d) {
            const int dim = v.dims[d];
            // Without a time dimension times.dim is -1, which matches no id. Dimensions other than
            // time are accepted only with length 1, as there would be no telling which index to
            // read.
            const bool is_time = dim == times.dim;
            if (!is_time && c.dims[static_cast<std::size_t>(dim)].length != 1)
                throw GridError(name + ": the variable '" + v.name + "' has the dimension '" +
                                c.dims[static_cast<std::size_t>(dim)].name + "' of length " +
                                std::to_string(c.dims[static_cast<std::size_t>(dim)].length) +
                                "; expected (time,) pressure, then the two horizontal dimensions");
            start.push_back(is_time ? time_index : 0);
            count.push_back(1);
        }
        if (k >= 0) {
            start.push_back(static_cast<std::size_t>(k));
            count.push_back(1);
        }
        // The full extent of both horizontal dimensions completes the request, so start and count
        // have one entry per dimension, in the variable's order.
        start.insert(start.end(), {0, 0});
        count.insert(count.end(), {ny, nx});
        const std::vector<double> values = c.values(v, start, count);
        Plane out(points);
        for (std::size_t p = 0; p < points; ++p) {
            const double x = convert(values[p]);
            // Tested after the conversion, so missing input, which is NaN, and a result that is
            // not finite both become NaN.
            out[p] = std::isfinite(x) ? static_cast<float>(x) : NAN;
        }
        return out;
    };
    // Adds a quantity level by level with one read per level, which keeps just one plane of
    // doubles in memory at a time. The variable must have passed on_levels, or pressure_dim gives
    // -1 and the lookup of the axis fails.
    const auto read_levels = [&](const Variable& v, Quantity q, const std::function<double(double)>& convert) {
        const Variable* axis = c.coordinate(pressure_dim(v));
        const std::vector<double> levels = c.values(*axis);
        const double factor = hpa_factor(axis->units);
        for (std::size_t k = 0; k < levels.size(); ++k) {
            // A level with a missing or non-positive pressure is skipped; the others keep their
            // index k, which addresses the data.
            if (!std::isfinite(levels[k]) || levels[k] <= 0) continue;
            // Rounding to 0.001 hPa removes the small errors that the factor 0.01 and axes stored
            // as float bring in, so equal levels of different variables get equal numbers.
            const double hpa = std::round(levels[k] * factor * 1000) / 1000;
            builder.add(q, hpa, plane(v, static_cast<long>(k), convert),
                        "'" + v.name + "' at " + std::to_string(k));
        }
    };
    // Builds the exception and leaves the throw to the caller.
    const auto unit_error = [&](const Variable& v, const char* expected) {
        return GridError(name + ": the variable '" + v.name + "' has units '" + v.units + "'; expected " + expected);
    };
    const auto identity = [](double x) { return x; };

    // Temperature: K or C.
    {
        const std::string u = lower(t->units);
        const bool celsius = u == "c" || u == "degc" || u == "celsius" || u == "degree_celsius" || u == "degrees_celsius";
        // Missing units are taken as K; units that are present but unknown are an error, since a
        // wrong guess would shift the whole profile.
        if (!celsius && !u.empty() && u != "k" && u != "kelvin" && u != "degk") throw unit_error(*t, "K or C");
        read_levels(*t, Quantity::temperature, [celsius](double x) { return celsius ? x + 273.15 : x; });
    }
    // Height: geopotential height in m or gpm, or geopotential in m2 s-2.
    if (const Variable* z = find_quantity(c, {"geopotential_height", "geopotential"},
                                          {"gh", "z", "zg", "hgt", "height", "Geopotential_height_isobaric", "HGT"},
                                          level_var)) {
        // "z" is used both for height and for geopotential, so the name does not decide: the
        // standard_name or the units do.
        const std::string u = lower(z->units);
        const bool geopotential = z->standard_name == "geopotential" || u == "m**2 s**-2" || u == "m2 s-2" ||
                                  u == "m^2/s^2" || u == "m2/s2" || u == "m^2 s^-2";
        if (!geopotential && !u.empty() && u != "m" && u != "gpm" && u != "metres" && u != "meters" && u != "m gpm")
            throw unit_error(*z, "m or gpm (geopotential height) or m2 s-2 (geopotential)");
        // Dividing by standard gravity turns geopotential into metres: 49033.25 m2 s-2 becomes
        // 5000 m.
        read_levels(*z, Quantity::height, [geopotential](double x) { return geopotential ? x / 9.80665 : x; });
    }
    if (const Variable* r = find_quantity(c, {"relative_humidity"}, {"r", "rh", "hur", "Relative_humidity_isobaric", "RH"}, level_var)) {
        const std::string u = lower(r->units);
        // Units of "1" mean a fraction here, so 0.85 becomes 85 %. Without units the values are
        // taken as percent.
        const bool fraction = u == "1" || u == "fraction" || u == "0-1";
        if (!fraction && !u.empty() && u != "%" && u != "percent") throw unit_error(*r, "% or 1");
        read_levels(*r, Quantity::relative_humidity, [fraction](double x) { return fraction ? x * 100 : x; });
    }
    if (const Variable* q = find_quantity(c, {"specific_humidity"}, {"q", "hus", "shum", "Specific_humidity_isobaric"}, level_var)) {
        const std::string u = lower(q->units);
        // Unlike relative humidity, "1" needs no scaling here because it equals kg/kg; 8 g/kg
        // becomes 0.008.
        const bool grams = u == "g/kg" || u == "g kg-1" || u == "g kg**-1";
        if (!grams && !u.empty() && u != "kg/kg" && u != "kg kg**-1" && u != "kg kg-1" && u != "1")
            throw unit_error(*q, "kg/kg or g/kg");
        read_levels(*q, Quantity::specific_humidity, [grams](double x) { return grams ? x / 1000 : x; });
    }
    if (const Variable* d = find_quantity(c, {"dew_point_temperature"}, {"dpt", "td", "Dewpoint_temperature_isobaric"}, level_var)) {
        const std::string u = lower(d->units);
        // Celsius is brought to K, the same scale as the temperature on levels.
        const bool celsius = u == "c" || u == "degc" || u == "celsius" || u == "degree_celsius";
        read_levels(*d, Quantity::dew_point, [celsius](double x) { return celsius ? x + 273.15 : x; });
    }
    // Picks the conversion once per variable, before any of its planes is read, so bad units are
    // reported first. The return type is spelled out because the returned lambdas have different
    // types. 20 knots become 10.28888 m/s, and missing units count as m/s.
    const auto wind_convert = [&](const Variable& v) -> std::function<double(double)> {
        const std::string u = lower(v.units);
        if (u == "knots" || u == "kt" || u == "knot") return [](double x) { return x * 0.514444; };
        if (!u.empty() && u != "m/s" && u != "m s-1" && u != "m s**-1" && u != "m s^-1" && u != "meters/second")
            throw unit_error(v, "m/s or knots");
        return identity;
    };
    if (const Variable* u = find_quantity(c, {"eastward_wind"}, {"u", "ua", "uwnd", "u-component_of_wind_isobaric", "UGRD"}, level_var))
        read_levels(*u, Quantity::u, wind_convert(*u));
    if (const Variable* v = find_quantity(c, {"northward_wind"}, {"v", "va", "vwnd", "v-component_of_wind_isobaric", "VGRD"}, level_var))
        read_levels(*v, Quantity::v, wind_convert(*v));

    // Surface fields: on the grid, no pressure dimension.
    const auto surface_var = [&](const Variable& v) { return same_grid(v) && !on_levels(v) && v.dims.size() <= 4; };
    // Pressure is handed on in Pa, unlike the levels, which are in hPa: 1013.25 hPa becomes
    // 101325. The level index -1 tells plane() that there is no pressure dimension.
    if (const Variable* sp = find_quantity(c, {"surface_air_pressure"}, {"sp", "ps", "Pressure_surface", "PRES_surface"}, surface_var)) {
        const double f = lower(sp->units) == "hpa" || lower(sp->units) == "mb" ? 100 : 1;
        builder.add(Surface::pressure, plane(*sp, -1, [f](double x) { return x * f; }));
    }
    if (const Variable* o = find_quantity(c, {"surface_altitude"}, {"orog", "Geopotential_height_surface", "HGT_surface"}, surface_var))
        builder.add(Surface::orography, plane(*o, -1, identity));
    // Found by name alone: a standard_name such as air_temperature does not tell the height, so it
    // could not set a 2 m field apart from others.
    if (const Variable* t2 = find_quantity(c, {}, {"t2m", "2t", "Temperature_height_above_ground"}, surface_var)) {
        const std::string u = lower(t2->units);
        const bool celsius = u == "c" || u == "degc" || u == "celsius";
        builder.add(Surface::temperature_2m, plane(*t2, -1, [celsius](double x) { return celsius ? x + 273.15 : x; }));
    }
    if (const Variable* r2 = find_quantity(c, {}, {"r2", "2r", "Relative_humidity_height_above_ground"}, surface_var))
        builder.add(Surface::relative_humidity_2m, plane(*r2, -1, identity));
    if (const Variable* q2 = find_quantity(c, {}, {"sh2", "2sh", "Specific_humidity_height_above_ground"}, surface_var))
        builder.add(Surface::specific_humidity_2m, plane(*q2, -1, identity));
    if (const Variable* d2 = find_quantity(c, {}, {"d2m", "2d", "Dewpoint_temperature_height_above_ground"}, surface_var))
        builder.add(Surface::dew_point_2m, plane(*d2, -1, identity));
    // The 10 m winds go through the same unit check and knots conversion as the winds on levels.
    if (const Variable* u10 = find_quantity(c, {}, {"u10", "10u", "u-component_of_wind_height_above_ground"}, surface_var))
        builder.add(Surface::u_10m, plane(*u10, -1, wind_convert(*u10)));
    if (const Variable* v10 = find_quantity(c, {}, {"v10", "10v", "v-component_of_wind_height_above_ground"}, surface_var))
        builder.add(Surface::v_10m, plane(*v10, -1, wind_convert(*v10)));
    // finish is called on an rvalue, which gives up the builder; planes have to be added before
    // this line.
    return std::move(builder).finish(name);
}
}  // namespace

// Reads the whole file first, as the header check works on its bytes, and then lets the library
// open it by path. Failures of the read are turned into GridError, so callers have one type to
// catch.
GridField read_netcdf_grid(const std::string& path, const ReadOptions& options) {
    std::string bytes;
    try {
        bytes = read_file(path);
    } catch (const std::exception& e) {
        throw GridError(path + ": cannot be read: " + e.what());
    }
    return read_netcdf_grid_impl(bytes, path, path, false, options);
}

// The path stays empty because it is not used when opening from memory; `name` serves for the
// messages and as the source of the field.
GridField read_netcdf_grid_bytes(const std::string& bytes, const std::string& name, const ReadOptions& options) {
    return read_netcdf_grid_impl(bytes, {}, name, true, options);
}

#endif

}  // namespace convcast::grid

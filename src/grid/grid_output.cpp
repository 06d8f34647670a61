/*
 * Turns the results of a grid run into a CF netCDF file, one variable per quantity over the
 * selected rows and columns. A table of variables and a function that picks a cell's value share
 * one index, so the definition pass and the data pass walk the same list. Missing results travel
 * as NaN and become fill values only when a variable's buffer is filled. The file is built under a
 * temporary name, defined first, then given its data, closed and renamed to the target. Built
 * without the netCDF library, only the table and the value lookup work, and the writer throws.
 */
#include "grid/grid_output.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#ifdef CONVCAST_HAVE_NETCDF
#include "grid/netcdf_library.h"
#endif
#include "grid/projection.h"

namespace convcast::grid {

// The position in this table is the index that output_value switches on and the writer loops over,
// so a new entry needs its case at the same place. The name also matters: the writer chooses the
// storage type by comparing it, and an empty unit means that no units attribute is written.
const std::vector<OutputVariable>& output_variables() {
    static const std::vector<OutputVariable> variables = {
        {"cloud_top_height", "highest cloud top of the modelled cloud, above the column's lowest level", "km"},
        {"cloud_thickness", "largest thickness (top minus base) of the modelled cloud", "km"},
        {"max_updraft", "strongest updraft of the modelled cloud", "m s-1"},
        {"dangerous_hail_bottom", "bottom of the layer of hail of mean radius 0.5 mm or more, above the lowest level", "km"},
        {"dangerous_hail_top", "top of the layer of hail of mean radius 0.5 mm or more, above the lowest level", "km"},
        {"especially_dangerous_hail_bottom", "bottom of the layer of hail of mean radius 1 mm or more, above the lowest level", "km"},
        {"especially_dangerous_hail_top", "top of the layer of hail of mean radius 1 mm or more, above the lowest level", "km"},
        {"thunderstorm", "thunderstorm forecast by the cloud model", ""},
        {"outcome", "outcome of the column's run", ""},
        {"ml_cape", "CAPE of the mixed-layer parcel (lowest 500 m)", "J kg-1"},
        {"ml_cin", "CIN of the mixed-layer parcel (lowest 500 m)", "J kg-1"},
        {"mu_cape", "CAPE of the most unstable parcel", "J kg-1"},
        {"mu_cin", "CIN of the most unstable parcel", "J kg-1"},
        {"lifted_index", "lifted index of the mixed-layer parcel at 500 hPa", "K"},
        {"bulk_shear_0_6km", "bulk wind shear 0-6 km above the lowest level", "m s-1"},
        {"srh_0_1km", "storm-relative helicity 0-1 km, Bunkers right mover", "m2 s-2"},
        {"srh_0_3km", "storm-relative helicity 0-3 km, Bunkers right mover", "m2 s-2"},
        {"ship", "significant hail parameter", "1"},
        {"levels_used", "levels of the column's sounding", "1"},
        {"levels_below_ground", "pressure levels left out as below the ground", "1"},
        {"lowest_level_pressure", "pressure of the column's lowest level", "hPa"},
    };
    return variables;
}

// Gives entry `index` of output_variables for one column as a double, whatever type the file
// stores. NaN stands for missing, and an index past the table gives NaN too.
double output_value(const ColumnResult& c, std::size_t index) {
    const ForecastSummary& s = c.summary;
    const bool f = c.has_forecast;
    // A layer counts as absent when its top is not above zero or its bottom is huge, and then both
    // its ends are missing together. A bottom of 2.5 and a top of 6 give 2.5 for case 3 and 6 for
    // case 4; a top of 0 gives NaN for both. The cast on NAN, a float, keeps the two return types
    // equal, as the deduced return type requires.
    const auto hail = [&](double bottom, double top, bool want_top) {
        if (!f || top <= 0 || bottom > 1e8) return static_cast<double>(NAN);
        return want_top ? top : bottom;
    };
    switch (index) {
    case 0: return f ? s.max_top_height_km : NAN;
    case 1: return f ? s.max_thickness_km : NAN;
    case 2: return f ? s.max_updraft_ms : NAN;
    case 3: return hail(s.dangerous_hail_bottom_km, s.dangerous_hail_top_km, false);
    case 4: return hail(s.dangerous_hail_bottom_km, s.dangerous_hail_top_km, true);
    case 5: return hail(s.severe_hail_bottom_km, s.severe_hail_top_km, false);
    case 6: return hail(s.severe_hail_bottom_km, s.severe_hail_top_km, true);
    // Any non-zero forecast becomes 1, so that the stored byte stays within the flag values 0 and
    // 1 declared for it.
    case 7: return f ? (s.thunderstorm_forecast != 0 ? 1 : 0) : NAN;
    // The enumerator's integer goes into the file, also for columns that did not run, so
    // renumbering ColumnOutcome changes the meaning of the output.
    case 8: return static_cast<double>(static_cast<int>(c.outcome));
    // The indices from here to case 17 do not depend on has_forecast: a column without a cloud
    // forecast still reports whatever they hold.
    case 9: return c.ml_cape;
    case 10: return c.ml_cin;
    case 11: return c.mu_cape;
    case 12: return c.mu_cin;
    case 13: return c.lifted_index;
    case 14: return c.shear_0_6;
    case 15: return c.srh_0_1;
    case 16: return c.srh_0_3;
    case 17: return c.ship;
    // Zero is a real count here; only a column that was not selected is missing.
    case 18: return c.outcome == ColumnOutcome::not_selected ? NAN : c.levels_used;
    case 19: return c.outcome == ColumnOutcome::not_selected ? NAN : c.levels_below_ground;
    // With no levels used there is no lowest level, so the pressure is missing even for a selected
    // column. The conditional applies to the whole `||` expression.
    case 20: return c.outcome == ColumnOutcome::not_selected || c.levels_used == 0 ? NAN : c.lowest_level_hpa;
    default: return NAN;
    }
}

#ifndef CONVCAST_HAVE_NETCDF

// Same signature as the real writer, so callers need no conditional code; the failure reaches them
// at run time as a GridError.
void write_grid_netcdf(const std::string& path, const GridField&, const Selection&, const GridRun&,
                       const OutputAttributes&) {
    throw GridError(path + ": this convcast was built without the netCDF library (Debian: libnetcdf-dev)");
}

#else

namespace {

// Each of these is both declared as _FillValue and written into the gaps; the two uses must agree
// for readers to mask the cells.
constexpr float fill_float = 9.96921e36F;
constexpr signed char fill_byte = -127;
constexpr short fill_short = -32767;

// Needs at least the date; time parts left out count as zero, and text after the seconds is not
// read. An empty or unreadable string gives NaN, which makes the caller leave the time variable
// out. The fields are taken as UTC: "1970-01-02T06" gives 86400 + 21600 = 108000.
double seconds_since_epoch(const std::string& iso) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3) return NAN;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<double>(timegm(&t));
}

// Owns one open netCDF file and sends the status of each call to netcdf_check, except in the
// destructor. Dimensions, variables and attributes have to be set before the caller ends define
// mode, and data written after it.
class Writer {
public:
    // `path` is the file created, `name` the one quoted in messages; they differ because the file
    // is built under a temporary name. NC_CLOBBER replaces a leftover of the same name, and the
    // 64-bit offset format allows larger files than the classic one.
    Writer(const std::string& path, const std::string& name) : name_(name) {
        check(netcdf_library().create(path.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &id_), "cannot create it");
    }
    // Covers the exits where close() was not reached. The status is dropped, since throwing while
    // another exception unwinds would end the program.
    ~Writer() {
        if (id_ >= 0) netcdf_library().close(id_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void close() {
        // The id is cleared before the call, so that a throwing check does not make the destructor
        // close the same id a second time.
        const int id = id_;
        id_ = -1;
        check(netcdf_library().close(id), "cannot finish it");
    }
    void check(int status, const std::string& what) const { netcdf_check(status, name_, what); }
    [[nodiscard]] int id() const { return id_; }
    int dim(const char* name, std::size_t length) {
        int d = -1;
        check(netcdf_library().def_dim(id_, name, length, &d), std::string("dimension ") + name);
        return d;
    }
    // An empty `dims` defines a scalar, as used for the times and the grid mapping.
    int var(const char* name, nc_type type, std::vector<int> dims) {
        int v = -1;
        check(netcdf_library().def_var(id_, name, type, static_cast<int>(dims.size()), dims.data(), &v),
              std::string("variable ") + name);
        return v;
    }
    // The length is passed explicitly, so no terminating null is stored. `var` may be NC_GLOBAL
    // for an attribute of the file.
    void text(int var, const char* name, const std::string& value) {
        check(netcdf_library().put_att_text(id_, var, name, value.size(), value.c_str()), std::string("attribute ") + name);
    }
    void number(int var, const char* name, double value) {
        check(netcdf_library().put_att_double(id_, var, name, NC_DOUBLE, 1, &value), std::string("attribute ") + name);
    }
    void numbers(int var, const char* name, const std::vector<double>& values) {
        check(netcdf_library().put_att_double(id_, var, name, NC_DOUBLE, values.size(), values.data()),
              std::string("attribute ") + name);
    }

private:
    std::string name_;
    // Negative while no file is open, which is what the destructor tests.
    int id_ = -1;
};

}  // namespace

// Expects run.cells to hold one result per selected cell, row by row with the column varying
// fastest: each variable is written whole, so the library reads ny times nx values from the
// buffer. An existing target stays untouched until the final rename, and on any exception the
// temporary file is removed and the exception passed on.
void write_grid_netcdf(const std::string& path, const GridField& field, const Selection& sel, const GridRun& run,
                       const OutputAttributes& attributes) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // For out.nc and process 1234 this gives .out.nc.part-1234. It lies in the target's own
    // directory so that the rename need not cross file systems, and the process id keeps
    // concurrent runs apart.
    std::string part = target.filename().string();
    part.insert(0, 1, '.');
    part.append(".part-");
    part.append(std::to_string(::getpid()));
    const fs::path temporary = target.parent_path() / part;
    try {
        // Declared inside the try block, so unwinding closes the file before the handler removes
        // it.
        Writer w(temporary.string(), path);
        const bool lambert = field.projection == Projection::lambert_conformal;
        const std::size_t ny = sel.rows.size(), nx = sel.columns.size();
        const int ydim = w.dim(lambert ? "y" : "latitude", ny);
        const int xdim = w.dim(lambert ? "x" : "longitude", nx);
        // An id left at -1 means that the variable was not defined; the data pass tests for this
        // before writing x and y or a time.
        int lat = -1, lon = -1, x = -1, y = -1, mapping = -1;
        if (lambert) {
            // Without axes the y and x dimensions get no coordinate variables, and cells are
            // located by the two-dimensional latitude and longitude alone.
            if (field.lambert.have_axes) {
                y = w.var("y", NC_DOUBLE, {ydim});
                w.text(y, "standard_name", "projection_y_coordinate");
                w.text(y, "long_name", "y coordinate of the projection");
                w.text(y, "units", "m");
                w.text(y, "axis", "Y");
                x = w.var("x", NC_DOUBLE, {xdim});
                w.text(x, "standard_name", "projection_x_coordinate");
                w.text(x, "long_name", "x coordinate of the projection");
                w.text(x, "units", "m");
                w.text(x, "axis", "X");
            }
            lat = w.var("latitude", NC_DOUBLE, {ydim, xdim});
            lon = w.var("longitude", NC_DOUBLE, {ydim, xdim});
            // A scalar that serves only to carry the projection's attributes; no value is written
            // to it. The output variables refer to it by name through grid_mapping.
            mapping = w.var("lambert_conformal", NC_INT, {});
            w.text(mapping, "grid_mapping_name", "lambert_conformal_conic");
            w.numbers(mapping, "standard_parallel",
                      {field.lambert.standard_parallel_1_deg, field.lambert.standard_parallel_2_deg});
            w.number(mapping, "longitude_of_central_meridian", field.lambert.central_meridian_deg);
            w.number(mapping, "latitude_of_projection_origin", field.lambert.latitude_of_origin_deg);
            w.number(mapping, "earth_radius", field.lambert.earth_radius_m);
            w.number(mapping, "false_easting", 0);
            w.number(mapping, "false_northing", 0);
        } else {
            // One-dimensional and named like their dimensions, which makes them coordinate
            // variables that CF readers find without a coordinates attribute.
            lat = w.var("latitude", NC_DOUBLE, {ydim});
            lon = w.var("longitude", NC_DOUBLE, {xdim});
            w.text(lat, "axis", "Y");
            w.text(lon, "axis", "X");
        }
        w.text(lat, "standard_name", "latitude");
        w.text(lat, "long_name", "latitude");
        w.text(lat, "units", "degrees_north");
        w.text(lon, "standard_name", "longitude");
        w.text(lon, "long_name", "longitude");
        w.text(lon, "units", "degrees_east");
        // A time that cannot be parsed gets no variable, but its text, if not empty, is still
        // recorded in the global attributes below.
        const double valid = seconds_since_epoch(field.valid_time);
        const double reference = seconds_since_epoch(field.reference_time);
        int time = -1, reference_var = -1;
        if (std::isfinite(valid)) {
            time = w.var("time", NC_DOUBLE, {});
            w.text(time, "standard_name", "time");
            w.text(time, "long_name", "valid time of the input fields");
            w.text(time, "units", "hours since 1970-01-01 00:00:00");
            w.text(time, "calendar", "proleptic_gregorian");
        }
        if (std::isfinite(reference)) {
            reference_var = w.var("forecast_reference_time", NC_DOUBLE, {});
            w.text(reference_var, "standard_name", "forecast_reference_time");
            w.text(reference_var, "long_name", "start of the model run of the input fields");
            w.text(reference_var, "units", "hours since 1970-01-01 00:00:00");
            w.text(reference_var, "calendar", "proleptic_gregorian");
        }
        // Lists the coordinates a reader could not find from the dimension names. A Lambert grid
        // with both times gets "latitude longitude time forecast_reference_time"; a
        // latitude-longitude grid with only a valid time gets "time".
        std::string coordinates = lambert ? "latitude longitude" : "";
        if (time >= 0) coordinates += coordinates.empty() ? "time" : " time";
        if (reference_var >= 0) coordinates += " forecast_reference_time";
        const std::vector<OutputVariable>& outputs = output_variables();
        // Runs parallel to `outputs`: ids[k] is the file's variable for entry k.
        std::vector<int> ids;
        for (const OutputVariable& o : outputs) {
            const std::string name = o.name;
            // The data pass repeats these name tests to choose its buffer and fill value, so a
            // change here has to be made there too.
            const bool flag = name == "thunderstorm" || name == "outcome";
            const bool count = name == "levels_used" || name == "levels_below_ground";
            const int v = w.var(o.name, flag ? NC_BYTE : count ? NC_SHORT : NC_FLOAT, {ydim, xdim});
            ids.push_back(v);
            w.text(v, "long_name", o.long_name);
            if (*o.units != '\0') w.text(v, "units", o.units);
            if (name == "thunderstorm") {
                const signed char values[2] = {0, 1};
                w.check(netcdf_library().put_att_schar(w.id(), v, "_FillValue", NC_BYTE, 1, &fill_byte), "_FillValue");
                w.check(netcdf_library().put_att_schar(w.id(), v, "flag_values", NC_BYTE, 2, values), "flag_values");
                w.text(v, "flag_meanings", "no_thunderstorm thunderstorm");
            } else if (name == "outcome") {
                // No _FillValue here, because output_value gives a code for every cell. CF pairs
                // values and meanings by position, so column_outcome_meanings must list its words
                // in the order 0 to 5.
                const signed char values[6] = {0, 1, 2, 3, 4, 5};
                w.check(netcdf_library().put_att_schar(w.id(), v, "flag_values", NC_BYTE, 6, values), "flag_values");
                w.text(v, "flag_meanings", column_outcome_meanings);
            } else if (count) {
                w.check(netcdf_library().put_att_short(w.id(), v, "_FillValue", NC_SHORT, 1, &fill_short), "_FillValue");
            } else {
                w.check(netcdf_library().put_att_float(w.id(), v, "_FillValue", NC_FLOAT, 1, &fill_float), "_FillValue");
            }
            // Matches the four hail layer variables; "ship" does not contain the word and gets no
            // such comment.
            if (name.find("hail") != std::string::npos)
                w.text(v, "comment", "missing where the column grew no hail of this size or could not run");
            if (!coordinates.empty()) w.text(v, "coordinates", coordinates);
            if (lambert) w.text(v, "grid_mapping", "lambert_conformal");
        }
        w.text(NC_GLOBAL, "Conventions", "CF-1.8");
        w.text(NC_GLOBAL, "title", "convcast: the cloud model and the indices on every column of a grid");
        w.text(NC_GLOBAL, "source", "convcast " + attributes.version);
        w.text(NC_GLOBAL, "history", attributes.command_line);
        w.text(NC_GLOBAL, "input_file", field.source);
        w.text(NC_GLOBAL, "input_format", field.format);
        if (!field.valid_time.empty()) w.text(NC_GLOBAL, "input_valid_time", field.valid_time);
        if (!field.reference_time.empty()) w.text(NC_GLOBAL, "input_reference_time", field.reference_time);
        w.text(NC_GLOBAL, "input_humidity", humidity_name(field.humidity));
        w.text(NC_GLOBAL, "dew_point_formula",
               "Td = 243.5 x / (17.67 - x), x = ln(e / 6.112 hPa), e the vapour pressure from the humidity: "
               "RH/100 es(T) (RH within 1-100 %) or q p / (0.622 + 0.378 q); es(T) = 6.112 exp(17.67 T / (T + 243.5)) "
               "over water (Bolton 1980)");
        w.text(NC_GLOBAL, "selection", attributes.selection.empty() ? std::string("all points") : attributes.selection);
        w.text(NC_GLOBAL, "settings", attributes.settings);
        // Leaves define mode; the classic format accepts variable data only after this.
        w.check(netcdf_library().enddef(w.id()), "ending its definitions");

        // Coordinates.
        std::vector<double> lats, lons;
        if (lambert) {
            // sel.point turns the cell's number within the selection into its index in the input
            // grid, in the same cell order as the results.
            for (std::size_t c = 0; c < sel.cells(); ++c) {
                const std::size_t p = sel.point(field, c);
                lats.push_back(field.latitude_deg[p]);
                lons.push_back(field.longitude_deg[p]);
            }
            if (x >= 0) {
                std::vector<double> xs, ys;
                // Uses the index in the full input grid, not the place in the selection, so a
                // subset keeps its true position: with x0 = 0 and a spacing of 3000 m, column 10
                // lies at 30000 m even if it is the first one selected.
                for (std::size_t i : sel.columns) xs.push_back(field.lambert.x0_m + static_cast<double>(i) * field.lambert.dx_m);
                for (std::size_t j : sel.rows) ys.push_back(field.lambert.y0_m + static_cast<double>(j) * field.lambert.dy_m);
                w.check(netcdf_library().put_var_double(w.id(), x, xs.data()), "x");
                w.check(netcdf_library().put_var_double(w.id(), y, ys.data()), "y");
            }
        } else {
            // Takes the first point of each row, as all points of a row share one latitude on this
            // kind of grid. With nx = 100, row 3 reads point 300.
            for (std::size_t j : sel.rows) lats.push_back(field.latitude_deg[j * field.nx]);
            lons = sel.longitudes;
        }
        w.check(netcdf_library().put_var_double(w.id(), lat, lats.data()), "latitude");
        w.check(netcdf_library().put_var_double(w.id(), lon, lons.data()), "longitude");
        if (time >= 0) {
            // Matches the units attribute, which counts hours: 108000 s becomes 30.
            const double hours = valid / 3600;
            w.check(netcdf_library().put_var_double(w.id(), time, &hours), "time");
        }
        if (reference_var >= 0) {
            const double hours = reference / 3600;
            w.check(netcdf_library().put_var_double(w.id(), reference_var, &hours), "forecast_reference_time");
        }
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            const std::string name = outputs[k].name;
            const bool flag = name == "thunderstorm" || name == "outcome";
            const bool count = name == "levels_used" || name == "levels_below_ground";
            if (flag) {
                std::vector<signed char> values;
                for (const ColumnResult& c : run.cells) {
                    const double v = output_value(c, k);
                    // Finiteness is tested before the cast, since converting NaN to an integer
                    // type is undefined in C++.
                    values.push_back(std::isfinite(v) ? static_cast<signed char>(v) : fill_byte);
                }
                w.check(netcdf_library().put_var_schar(w.id(), ids[k], values.data()), name);
            } else if (count) {
                std::vector<short> values;
                for (const ColumnResult& c : run.cells) {
                    const double v = output_value(c, k);
                    values.push_back(std::isfinite(v) ? static_cast<short>(v) : fill_short);
                }
                w.check(netcdf_library().put_var_short(w.id(), ids[k], values.data()), name);
            } else {
                std::vector<float> values;
                for (const ColumnResult& c : run.cells) {
                    const double v = output_value(c, k);
                    values.push_back(std::isfinite(v) ? static_cast<float>(v) : fill_float);
                }
                w.check(netcdf_library().put_var_float(w.id(), ids[k], values.data()), name);
            }
        }
        // Closed explicitly before the rename, because closing flushes the data and may report a
        // failed write, which the destructor would ignore.
        w.close();
        std::error_code error;
        // On POSIX systems this replaces an existing target in one step, so a reader sees either
        // the old file or the complete new one.
        fs::rename(temporary, target, error);
        if (error) throw GridError(path + ": cannot be written: " + error.message());
    } catch (...) {
        // The non-throwing overload keeps a failed removal from replacing the exception being
        // handled. If creation itself failed, there may be nothing to remove, which is not an
        // error here.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

#endif

}  // namespace convcast::grid

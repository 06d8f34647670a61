// ARM sonde netCDF files (datastreams such as twpsondewnpnC3.b1): one record
// per sample along the time dimension, with the variables
//   pres (hPa), tdry (C), dp (C), float32, missing_value -9999.
// Other names of the same quantities (pressure, temp, dewpoint, ...) and the
// units Pa, kPa and K are read too. A value is missing when it equals the
// variable's missing_value or _FillValue, or is NaN. Records are counted from
// 0, as netCDF tools show them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_output.h"
#include "common/text.h"
#include "files/files.h"
#include "formats/readers.h"
#include "formats/source_value.h"

#ifdef CONVCAST_HAVE_NETCDF
#include "formats/loaded_library.h"
#include <netcdf.h>
#include <netcdf_mem.h>
#endif

namespace convcast {

#ifndef CONVCAST_HAVE_NETCDF

bool netcdf_supported() { return false; }

namespace import_detail {

bool classic_netcdf_header_fits(std::string_view) { return true; }

SourceSounding read_arm_netcdf(std::string_view, const std::string&, const ImportOptions&) {
    throw ImportError(0, "this is a netCDF file, and this convcast was built without the netCDF library "
                         "(configure with -DCONVCAST_NETCDF=ON and the package libnetcdf-dev)");
}

}  // namespace import_detail

#else

bool netcdf_supported() { return true; }

namespace import_detail {

namespace {

// The netCDF library is loaded when a netCDF file is first read, not linked
// in: with its HDF5 and other libraries it would add some 12 ms to the start
// of every plain run, which never reads netCDF. Its functions are looked up
// once, typed as netcdf.h declares them, and called through netcdf().
struct NetcdfLibrary {
    decltype(&::nc_open) open = nullptr;
    decltype(&::nc_open_mem) open_mem = nullptr;
    decltype(&::nc_close) close = nullptr;
    decltype(&::nc_strerror) strerror = nullptr;
    decltype(&::nc_inq_att) inq_att = nullptr;
    decltype(&::nc_inq_dimlen) inq_dimlen = nullptr;
    decltype(&::nc_inq_var) inq_var = nullptr;
    decltype(&::nc_inq_varid) inq_varid = nullptr;
    decltype(&::nc_get_att_double) get_att_double = nullptr;
    decltype(&::nc_get_att_float) get_att_float = nullptr;
    decltype(&::nc_get_att_text) get_att_text = nullptr;
    decltype(&::nc_get_var_double) get_var_double = nullptr;
    decltype(&::nc_get_var_float) get_var_float = nullptr;
    std::string error;  // why it could not be loaded
};

NetcdfLibrary load_netcdf_library() {
    NetcdfLibrary l;
    LoadedLibrary library(CONVCAST_NETCDF_LIBRARY, l.error);
    if (!library.opened()) return l;
    library.bind(l.open, "nc_open");
    library.bind(l.open_mem, "nc_open_mem");
    library.bind(l.close, "nc_close");
    library.bind(l.strerror, "nc_strerror");
    library.bind(l.inq_att, "nc_inq_att");
    library.bind(l.inq_dimlen, "nc_inq_dimlen");
    library.bind(l.inq_var, "nc_inq_var");
    library.bind(l.inq_varid, "nc_inq_varid");
    library.bind(l.get_att_double, "nc_get_att_double");
    library.bind(l.get_att_float, "nc_get_att_float");
    library.bind(l.get_att_text, "nc_get_att_text");
    library.bind(l.get_var_double, "nc_get_var_double");
    library.bind(l.get_var_float, "nc_get_var_float");
    return l;
}

const NetcdfLibrary& netcdf() {
    // Loaded once (the initialization of a local static is thread-safe), then only read.
    static const NetcdfLibrary library = load_netcdf_library();
    if (!library.error.empty())
        throw ImportError(0, "netCDF: the library cannot be loaded (Debian: libnetcdf19): " + library.error);
    return library;
}

void check(int status, const std::string& what) {
    if (status != NC_NOERR) throw ImportError(0, "netCDF: " + what + ": " + netcdf().strerror(status));
}

// The header of a classic netCDF file (CDF-1, CDF-2 and CDF-5), walked before
// the library reads it: the library allocates whatever counts the header
// declares without checking the allocation, so that a damaged header of a
// few hundred bytes crashes it. Every count must fit in the bytes after it,
// every type must be one of the format's, every dimension a declared one.
class ClassicHeader {
public:
    // True when `bytes` starts with a classic header whose counts all fit.
    static bool fits(std::string_view bytes) {
        ClassicHeader h(bytes);
        return h.walk();
    }

private:
    explicit ClassicHeader(std::string_view bytes) : b_(bytes), wide_(bytes.size() > 3 && bytes[3] == 5) {}

    [[nodiscard]] std::uint64_t left() const { return b_.size() - at_; }
    bool word(std::uint64_t& v, int bytes) {
        if (left() < static_cast<std::uint64_t>(bytes)) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b_[at_++]);
        return true;
    }
    bool count(std::uint64_t& n) { return word(n, wide_ ? 8 : 4); }
    // n items of at least `size` bytes each must fit in what is left.
    [[nodiscard]] bool room(std::uint64_t n, std::uint64_t size) const { return n <= left() / size; }
    bool skip_padded(std::uint64_t n) {
        if (n > left()) return false;
        const std::uint64_t padded = (n + 3) / 4 * 4;
        if (padded > left()) return false;
        at_ += padded;
        return true;
    }
    // A name the library can hand back: at most NC_MAX_NAME (256) bytes, which
    // is what the callers' buffers hold (the library copies a longer one past
    // their end).
    bool name() {
        std::uint64_t n = 0;
        return count(n) && n <= 256 && skip_padded(n);
    }
    // Bytes of a value of `type`; 0 for a type the format does not have (the
    // library divides by that size).
    [[nodiscard]] std::uint64_t type_size(std::uint64_t type) const {
        if (!wide_ && type > 6) return 0;  // unsigned and 64-bit types are CDF-5 only
        switch (type) {
        case 1: case 2: case 7: return 1;   // byte, char, unsigned byte
        case 3: case 8: return 2;           // short, unsigned short
        case 4: case 5: case 9: return 4;   // int, float, unsigned int
        case 6: case 10: case 11: return 8; // double, 64-bit integers
        default: return 0;
        }
    }
    // A list: its tag (or 0 when absent) and the number of its items.
    bool list(std::uint64_t tag, std::uint64_t& n, std::uint64_t item_size) {
        std::uint64_t found = 0;
        if (!word(found, 4) || !count(n)) return false;
        if (found == 0) return n == 0;
        return found == tag && room(n, item_size);
    }
    bool attributes() {
        std::uint64_t n = 0;
        if (!list(0x0C, n, 12)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t type = 0, values = 0;
            if (!name() || !word(type, 4) || !count(values)) return false;
            const std::uint64_t size = type_size(type);
            if (size == 0 || !room(values, size) || !skip_padded(values * size)) return false;
        }
        return true;
    }
    bool walk() {
        std::uint64_t records = 0, n = 0, value = 0;
        if (!count(records)) return false;
        if (!list(0x0A, n, wide_ ? 16 : 8)) return false;
        std::vector<bool> is_record_dimension;  // length 0: the one unlimited dimension
        for (std::uint64_t i = 0; i < n; ++i) {
            if (!name() || !count(value)) return false;
            is_record_dimension.push_back(value == 0);
        }
        if (std::count(is_record_dimension.begin(), is_record_dimension.end(), true) > 1) return false;
        if (!attributes()) return false;
        if (!list(0x0B, n, wide_ ? 48 : 28)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t dims = 0, type = 0;
            if (!name() || !count(dims) || !room(dims, wide_ ? 8 : 4)) return false;
            for (std::uint64_t d = 0; d < dims; ++d) {
                std::uint64_t id = 0;
                if (!count(id) || id >= is_record_dimension.size()) return false;
                if (d > 0 && is_record_dimension[id]) return false;  // the record dimension comes first
            }
            if (!attributes() || !word(type, 4) || type_size(type) == 0 || !count(value) ||
                !word(value, b_[3] == 1 ? 4 : 8))
                return false;
        }
        return true;
    }

    std::string_view b_;
    std::size_t at_ = 4;  // after the signature
    bool wide_;           // CDF-5: 64-bit counts
};

bool is_classic(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 3) == "CDF" && (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 5);
}

}  // namespace

bool classic_netcdf_header_fits(std::string_view bytes) { return !is_classic(bytes) || ClassicHeader::fits(bytes); }

namespace {

void check_classic_header(std::string_view bytes) {
    if (is_classic(bytes) && !ClassicHeader::fits(bytes))
        throw ImportError(0, "netCDF: the file is damaged: its header declares more dimensions, attributes or "
                             "variables than the file holds");
}

// Closes the file however the reading ends.
class OpenFile {
public:
    OpenFile(std::string_view content, const std::string& path) {
        if (!path.empty()) {
            std::string bytes;
            try {
                bytes = read_file(path);
            } catch (const std::exception& e) {
                throw ImportError(0, "netCDF: cannot open the file: " + std::string(e.what()));
            }
            check_classic_header(bytes);
            note_size(bytes);
            check(netcdf().open(path.c_str(), NC_NOWRITE, &id_), "cannot open the file");
        } else {
            check_classic_header(content);
            note_size(content);
            // The library wants a writable pointer even to read; give it a copy.
            copy_.assign(content.begin(), content.end());
            check(netcdf().open_mem("sounding", NC_NOWRITE, copy_.size(), copy_.data(), &id_), "cannot read the data");
        }
    }
    ~OpenFile() { netcdf().close(id_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int id() const { return id_; }
    // The bytes of a classic file, which stores every value uncompressed; 0
    // for netCDF-4 (HDF5), whose values may be compressed.
    [[nodiscard]] std::size_t classic_bytes() const { return classic_bytes_; }

private:
    void note_size(std::string_view bytes) { classic_bytes_ = is_classic(bytes) ? bytes.size() : 0; }

    std::vector<char> copy_;
    int id_ = -1;
    std::size_t classic_bytes_ = 0;
};

std::string text_attribute(int file, int variable, const char* name) {
    nc_type type = 0;
    std::size_t length = 0;
    if (netcdf().inq_att(file, variable, name, &type, &length) != NC_NOERR || type != NC_CHAR) return {};
    std::string text(length, '\0');
    if (netcdf().get_att_text(file, variable, name, text.data()) != NC_NOERR) return {};
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

struct Variable {
    std::string name;
    int id = -1;
    nc_type type = 0;
    std::size_t length = 0;
    std::string units;
    std::vector<double> markers;  // missing_value and _FillValue, in the variable's type
};

int find_variable(int file, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        int id = -1;
        if (netcdf().inq_varid(file, name, &id) == NC_NOERR) return id;
    }
    return -1;
}

Variable describe(int file, int id, const char* quantity, std::size_t classic_bytes) {
    Variable v;
    v.id = id;
    char name[NC_MAX_NAME + 1] = {};
    int dims = 0;
    int dim_ids[NC_MAX_VAR_DIMS] = {};
    check(netcdf().inq_var(file, id, name, &v.type, &dims, dim_ids, nullptr),
          std::string("the ") + quantity + " variable");
    v.name = name;
    if (dims != 1)
        throw ImportError(0, "netCDF: the " + std::string(quantity) + " variable '" + v.name + "' has " +
                                 std::to_string(dims) + " dimensions, expected 1 (time)");
    check(netcdf().inq_dimlen(file, dim_ids[0], &v.length), "the dimension of '" + v.name + "'");
    if (v.type == NC_CHAR || v.type == NC_STRING)
        throw ImportError(0, "netCDF: the " + std::string(quantity) + " variable '" + v.name +
                                 "' holds text, expected numbers");
    // A classic file holds every record of the variable, a byte or more each.
    if (classic_bytes > 0 && v.length > classic_bytes)
        throw ImportError(0, "netCDF: the file is damaged: the " + std::string(quantity) + " variable '" + v.name +
                                 "' declares " + std::to_string(v.length) + " records, more than the file's " +
                                 std::to_string(classic_bytes) + " bytes can hold");
    v.units = text_attribute(file, id, "units");
    for (const char* marker : {"missing_value", "_FillValue"}) {
        std::size_t length = 0;
        nc_type type = 0;
        if (netcdf().inq_att(file, id, marker, &type, &length) != NC_NOERR || length != 1 || type == NC_CHAR) continue;
        if (v.type == NC_FLOAT) {
            float f = 0;
            if (netcdf().get_att_float(file, id, marker, &f) == NC_NOERR) v.markers.push_back(f);
        } else {
            double d = 0;
            if (netcdf().get_att_double(file, id, marker, &d) == NC_NOERR) v.markers.push_back(d);
        }
    }
    return v;
}

// The values of a variable as input.dat values; empty where missing.
std::vector<std::optional<ImportedValue>> read_values(int file, const Variable& v) {
    std::vector<std::optional<ImportedValue>> out(v.length);
    const auto missing = [&v](double x) {
        if (std::isnan(x)) return true;
        for (double m : v.markers)
            if (x == m) return true;
        return false;
    };
    if (v.type == NC_FLOAT) {
        std::vector<float> data(v.length);
        if (v.length > 0) check(netcdf().get_var_float(file, v.id, data.data()), "reading '" + v.name + "'");
        for (std::size_t k = 0; k < v.length; ++k)
            if (!missing(data[k]) && std::isfinite(data[k])) out[k] = value_from_float(data[k]);
    } else {
        std::vector<double> data(v.length);
        if (v.length > 0) check(netcdf().get_var_double(file, v.id, data.data()), "reading '" + v.name + "'");
        for (std::size_t k = 0; k < v.length; ++k)
            if (!missing(data[k]) && std::isfinite(data[k])) out[k] = value_from_double(data[k]);
    }
    return out;
}

void convert_pressure(std::vector<std::optional<ImportedValue>>& values, const Variable& v) {
    const std::string u = lower(v.units);
    int shift = 0;
    if (u.empty() || u == "hpa" || u == "mb" || u == "mbar" || u == "millibar" || u == "millibars") shift = 0;
    else if (u == "pa") shift = 2;
    else if (u == "kpa") shift = -1;
    else
        throw ImportError(0, "netCDF: the pressure variable '" + v.name + "' has units '" + v.units +
                                 "', expected hPa, mb, Pa or kPa");
    if (shift != 0)
        for (auto& x : values)
            if (x) x = shift_decimal(*x, shift);
}

void convert_temperature(std::vector<std::optional<ImportedValue>>& values, const Variable& v) {
    const std::string u = lower(v.units);
    if (u.empty() || u == "c" || u == "degc" || u == "deg c" || u == "celsius" || u == "degree_celsius" ||
        u == "degrees_celsius" || u == "\xC2\xB0" "c")
        return;
    if (u == "k" || u == "kelvin" || u == "degk") {
        for (auto& x : values)
            if (x) x = kelvin_to_celsius(*x);
        return;
    }
    throw ImportError(0, "netCDF: the variable '" + v.name + "' has units '" + v.units + "', expected C or K");
}

}  // namespace

SourceSounding read_arm_netcdf(std::string_view content, const std::string& path, const ImportOptions& options) {
    check_single_sounding(options, SourceFormat::arm_netcdf);
    const OpenFile file(content, path);
    const int f = file.id();
    const int p_id = find_variable(f, {"pres", "pressure", "PRES", "air_pressure", "p"});
    const int t_id = find_variable(f, {"tdry", "temp", "temperature", "TEMP", "air_temperature", "ta", "T"});
    const int td_id =
        find_variable(f, {"dp", "dewpoint", "dew_point", "DWPT", "dew_point_temperature", "dwpt", "td", "Td"});
    if (p_id < 0 || t_id < 0 || td_id < 0)
        throw ImportError(0, std::string("netCDF: no ") +
                                 (p_id < 0 ? "pressure" : t_id < 0 ? "temperature" : "dew-point") +
                                 " variable; expected the ARM sonde variables pres, tdry and dp");
    const Variable p = describe(f, p_id, "pressure", file.classic_bytes());
    const Variable t = describe(f, t_id, "temperature", file.classic_bytes());
    const Variable td = describe(f, td_id, "dew-point", file.classic_bytes());
    if (t.length != p.length || td.length != p.length)
        throw ImportError(0, "netCDF: '" + p.name + "', '" + t.name + "' and '" + td.name + "' have " +
                                 std::to_string(p.length) + ", " + std::to_string(t.length) + " and " +
                                 std::to_string(td.length) + " records, expected the same number");
    std::vector<std::optional<ImportedValue>> pressure = read_values(f, p);
    std::vector<std::optional<ImportedValue>> temperature = read_values(f, t);
    std::vector<std::optional<ImportedValue>> dew_point = read_values(f, td);
    convert_pressure(pressure, p);
    convert_temperature(temperature, t);
    convert_temperature(dew_point, td);

    SourceSounding out;
    out.format = SourceFormat::arm_netcdf;
    const std::string facility = text_attribute(f, NC_GLOBAL, "facility_id");
    const int base_time = find_variable(f, {"base_time"});
    const std::string launch = base_time >= 0 ? text_attribute(f, base_time, "string") : std::string();
    out.description = facility + (facility.empty() || launch.empty() ? "" : ", ") + launch;
    // The winds, when the file has them: wspd (m/s, or knots when its units
    // say so), deg (degrees) and alt (m); variables of another length or
    // unit are not read.
    std::vector<std::optional<ImportedValue>> speed, direction, altitude;
    double speed_factor = 1;
    const auto optional_variable = [&](std::initializer_list<const char*> names, const char* what,
                                       std::vector<std::optional<ImportedValue>>& values) -> std::string {
        const int id = find_variable(f, names);
        if (id < 0) return {};
        const Variable v = describe(f, id, what, file.classic_bytes());
        if (v.length != p.length) return {};
        values = read_values(f, v);
        return lower(v.units);
    };
    const std::string speed_units = optional_variable({"wspd", "wind_speed"}, "wind speed", speed);
    if (speed_units == "knots" || speed_units == "kt" || speed_units == "knot") speed_factor = knot_ms;
    else if (!speed_units.empty() && speed_units != "m/s" && speed_units != "m s-1" && speed_units != "m s^-1")
        speed.clear();
    optional_variable({"deg", "wdir", "wind_direction", "wind_from_direction"}, "wind direction", direction);
    const std::string altitude_units = optional_variable({"alt", "altitude"}, "altitude", altitude);
    if (!altitude_units.empty() && altitude_units != "m" && altitude_units.find("meters") != 0) altitude.clear();

    out.levels.resize(p.length);
    for (std::size_t k = 0; k < p.length; ++k) {
        SourceLevel& level = out.levels[k];
        level.where = "record " + std::to_string(k);
        level.pressure_hpa = std::move(pressure[k]);
        level.temperature_c = std::move(temperature[k]);
        level.dew_point_c = std::move(dew_point[k]);
        if (k < altitude.size() && altitude[k]) level.height_m = altitude[k];
        if (k < speed.size() && k < direction.size() && speed[k] && direction[k]) {
            level.wind_direction_deg = direction[k]->value;
            level.wind_speed_ms = speed[k]->value * speed_factor;
        }
    }
    return out;
}

}  // namespace import_detail

#endif

}  // namespace convcast

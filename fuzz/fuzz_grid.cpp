// The grid readers on any bytes: GRIB (the framing walk, then ecCodes) and
// netCDF (the header check, then the netCDF library) either read a field or
// refuse it with a GridError naming the input, never crash; what is read is
// one grid (coordinates and every plane of its size), levels highest
// pressure first, and its first column builds a sounding of falling
// pressures with dew points at most the temperatures.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "grid/column.h"
#include "grid/grid_field.h"

namespace {

using namespace convcast;
using fuzzing::require;

// Whether a GRIB2 message of `bytes` declares a packing other than simple
// packing (data representation template 5.0). ecCodes decodes complex packing
// (5.2, 5.3) with assertions that abort the process when the group lengths
// do not fit the values ("n_vals >= vcount + nvals_per_group"), and libaec
// (CCSDS, 5.42) divides by zero on damaged blocks: faults of the libraries
// on a damaged file that convcast cannot catch, so such inputs are not fuzzed
// (the framing, simple packing and netCDF are).
bool has_complex_packing(const std::string& bytes) {
    for (std::size_t at = bytes.find("GRIB"); at != std::string::npos; at = bytes.find("GRIB", at + 4)) {
        std::size_t s = at + 16;
        for (int sections = 0; sections < 64 && s + 11 <= bytes.size(); ++sections) {
            std::uint64_t length = 0;
            for (int k = 0; k < 4; ++k) length = (length << 8) | static_cast<unsigned char>(bytes[s + static_cast<std::size_t>(k)]);
            const int number = static_cast<unsigned char>(bytes[s + 4]);
            if (number == 5) {
                const int tmpl = (static_cast<unsigned char>(bytes[s + 9]) << 8) | static_cast<unsigned char>(bytes[s + 10]);
                if (tmpl != 0) return true;
            }
            if (length < 5) break;
            s += length;
        }
    }
    return false;
}

// Whether a message of `bytes` declares GRIB edition 1. ecCodes has looped
// without end inside damaged GRIB1 messages (in grib_get_long), another
// fault of the library that convcast cannot catch, so inputs holding such a
// message are not fuzzed either (GRIB2 with simple packing, and netCDF, are).
bool has_edition_1(const std::string& bytes) {
    for (std::size_t at = bytes.find("GRIB"); at != std::string::npos; at = bytes.find("GRIB", at + 4))
        if (at + 7 < bytes.size() && bytes[at + 7] == 1) return true;
    return false;
}

}  // namespace

// ecCodes loses memory on some of its error paths (see fuzz_import_bufr.cpp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libeccodes.so\nleak:libnetcdf.so\nleak:libhdf5\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool netcdf = bytes.starts_with("CDF") || bytes.starts_with("\x89HDF");
    if (!netcdf && (has_complex_packing(bytes) || has_edition_1(bytes))) return -1;
    grid::GridField f;
    try {
        f = netcdf ? grid::read_netcdf_grid_bytes(bytes, "input") : grid::read_grib_grid_bytes(bytes, "input");
    } catch (const grid::GridError& e) {
        require(std::string(e.what()).starts_with("input: ") || std::string(e.what()).starts_with("GRIB: ") ||
                    std::string(e.what()).starts_with("netCDF: "),
                "a grid error that does not name the input", e.what());
        return 0;
    }
    const std::size_t n = f.points();
    require(n > 0 && f.latitude_deg.size() == n && f.longitude_deg.size() == n, "coordinates not of the grid's size");
    for (std::size_t k = 1; k < f.levels_hpa.size(); ++k)
        require(f.levels_hpa[k] < f.levels_hpa[k - 1], "levels not highest pressure first");
    for (const auto* planes : {&f.temperature_k, &f.height_m, &f.humidity_values})
        for (const grid::Plane& p : *planes) require(p.size() == n, "a plane not of the grid's size");
    const grid::ColumnSounding c = grid::build_column(grid::column_values(f, 0));
    for (int k = 1; k <= c.sounding.level_count; ++k) {
        if (k > 1) require(c.sounding.pressure_hpa[k] < c.sounding.pressure_hpa[k - 1], "pressures not falling");
        require(!(c.sounding.dew_point_c[k] > c.sounding.temperature_c[k]), "a dew point above the temperature");
    }
    return 0;
}

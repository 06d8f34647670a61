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

}  // namespace

// ecCodes loses memory on some of its error paths (see fuzz_import_bufr.cpp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libeccodes.so\nleak:libnetcdf.so\nleak:libhdf5\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool netcdf = bytes.starts_with("CDF") || bytes.starts_with("\x89HDF");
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

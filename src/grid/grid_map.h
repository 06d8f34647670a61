#pragma once
// The map page of a grid run (OUT.nc): the modelled cloud top shaded, the
// thunderstorm area hatched over it, SHIP contoured, the coastlines of GSHHG
// (Debian's gmt-gshhg-low) drawn, a legend and the valid time; a
// latitude-longitude grid drawn in plate carree, a Lambert conformal one in
// its projection.

#include <string>
#include <vector>

#include "grid/grid_field.h"

namespace convcast::grid {

// The results as OUT.nc holds them, read back for the map.
struct MapInput {
    std::string title;       // the input file
    std::string valid_time;  // ISO 8601, or empty
    bool lambert = false;
    LambertConformal projection;
    std::size_t ny = 0, nx = 0;
    std::vector<double> latitude, longitude;  // per cell (row-major)
    std::vector<double> cloud_top_km, thunderstorm, ship;  // per cell, NaN where missing
};

// Reads OUT.nc; throws GridError.
[[nodiscard]] MapInput read_map_input(const std::string& path);

// A coastline: points (latitude, longitude) in order.
struct Coastline {
    std::vector<std::pair<double, double>> points;
};

// The coastlines of the GSHHG binned netCDF file `path` (binned_GSHHS_l.nc)
// within the box; throws GridError when the file cannot be read.
[[nodiscard]] std::vector<Coastline> read_gshhg(const std::string& path, double lat0, double lat1, double lon0,
                                                double lon1);

// The coastlines of default_gshhg_file around the map's points.
[[nodiscard]] std::vector<Coastline> map_coastlines(const MapInput& input);

// The SVG page.
[[nodiscard]] std::string map_svg(const MapInput& input, const std::vector<Coastline>& coasts);

// Where Debian's gmt-gshhg-low puts the low-resolution coastlines.
inline constexpr const char* default_gshhg_file = "/usr/share/gmt-gshhg/binned_GSHHS_l.nc";

}  // namespace convcast::grid

#pragma once
// A forecast or analysis field on pressure levels, as the grid readers give
// it: the grid (its points' latitudes and longitudes, and for a Lambert
// conformal grid the projection), the levels, and per level and point the
// temperature, geopotential height, humidity and wind, with the surface
// fields where the file has them. Points are numbered row by row as the file
// stores them: point = j * nx + i.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace convcast::grid {

// The humidity a file gives on its levels.
enum class Humidity {
    relative_percent,  // relative humidity, % (over water)
    specific_kgkg,     // specific humidity, kg/kg
    dew_point_k,       // dew-point temperature, K
};

[[nodiscard]] const char* humidity_name(Humidity humidity);

enum class Projection {
    latitude_longitude,  // a regular grid: every row one latitude, every column one longitude
    lambert_conformal,   // Lambert conformal conic; the points' coordinates from the file
};

struct LambertConformal {
    double standard_parallel_1_deg = 0;
    double standard_parallel_2_deg = 0;
    double central_meridian_deg = 0;          // LoV
    double latitude_of_origin_deg = 0;        // LaD
    double earth_radius_m = 6371229;
    // Projection coordinates of point (0, 0) and the spacing, m.
    double x0_m = 0, y0_m = 0, dx_m = 0, dy_m = 0;
    bool have_axes = false;  // x0, y0, dx, dy known
};

// Values per point of one level (or of a surface field); NaN where missing.
using Plane = std::vector<float>;

struct GridField {
    std::string source;  // the file, as given
    std::string format;  // "GRIB2", "netCDF"
    Projection projection = Projection::latitude_longitude;
    LambertConformal lambert;
    std::size_t nx = 0, ny = 0;
    std::vector<double> latitude_deg;   // per point
    std::vector<double> longitude_deg;  // per point, as the file gives them (0-360 or -180-180)

    std::vector<double> levels_hpa;  // the pressure levels, highest pressure (lowest level) first
    std::vector<Plane> temperature_k;  // [level][point]
    std::vector<Plane> height_m;       // geopotential height
    Humidity humidity = Humidity::relative_percent;
    std::vector<Plane> humidity_values;
    std::vector<Plane> u_ms, v_ms;     // empty when the file has no winds

    // Surface fields; empty when the file has none.
    Plane surface_pressure_pa;
    Plane orography_m;
    Plane temperature_2m_k;
    Humidity humidity_2m = Humidity::relative_percent;
    Plane humidity_2m_values;
    Plane u_10m_ms, v_10m_ms;

    std::string reference_time;  // ISO 8601 "2011-01-10T12:00:00Z"; empty when unknown
    std::string valid_time;
    std::optional<double> forecast_hours;  // valid time minus reference time

    std::vector<std::string> notes;  // what the reader left out or assumed

    [[nodiscard]] std::size_t points() const { return nx * ny; }
};

// Which valid time a file with several is read for (--time).
struct ReadOptions {
    std::string time;  // "YYYYMMDDHH", "YYYY-MM-DDTHH[:MM]", or empty: the file's only time
};

// A file that cannot be read as a grid: the message names the message or
// variable at fault, what was found and what was expected.
class GridError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a GRIB2 file (through the ecCodes library, loaded when first needed).
[[nodiscard]] GridField read_grib_grid(const std::string& path, const ReadOptions& options = {});
// The same, of bytes in memory (for the fuzz targets); `name` names them in messages.
[[nodiscard]] GridField read_grib_grid_bytes(const std::string& bytes, const std::string& name,
                                             const ReadOptions& options = {});

// Reads a CF netCDF file (through the netCDF library, loaded when first needed).
[[nodiscard]] GridField read_netcdf_grid(const std::string& path, const ReadOptions& options = {});
[[nodiscard]] GridField read_netcdf_grid_bytes(const std::string& bytes, const std::string& name,
                                               const ReadOptions& options = {});

// Reads either, by the file's first bytes ("GRIB", or a netCDF signature).
[[nodiscard]] GridField read_grid(const std::string& path, const ReadOptions& options = {});

// Whether this build reads GRIB and netCDF grids.
[[nodiscard]] bool grib_supported();
[[nodiscard]] bool netcdf_grid_supported();

// "2011-01-10T12:00:00Z" from a date YYYYMMDD and a time HHMM.
[[nodiscard]] std::string iso_time(long date, long hhmm);

// Reads --time's text into the form iso_time gives; nothing when it cannot.
[[nodiscard]] std::optional<std::string> parse_time(const std::string& text);

}  // namespace convcast::grid

/*
 * Turns the netCDF output of a grid run into an SVG map page. read_map_input loads the cell values
 * and coordinates into a MapInput, map_coastlines asks read_gshhg for the shorelines around those
 * coordinates, and map_svg draws both. Cell arrays share one numbering, point = j * nx + i,
 * whatever the projection, and the drawing code relies on it. Positions pass through two steps in
 * map_svg: project gives kilometres on a plane, and page fits those into a box in millimetres.
 * Without the netCDF library only the drawing works, as the two file readers throw.
 */
#include "grid/grid_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "grid/projection.h"
#include "tools/plot/contours.h"
#include "tools/plot/svg_writer.h"

#ifdef CONVCAST_HAVE_NETCDF
#include "grid/netcdf_library.h"
#endif

namespace convcast::grid {

using plot::Point;

#ifndef CONVCAST_HAVE_NETCDF

// The stubs keep both signatures in a build without netCDF, so callers still link and learn of the
// lack from the error at run time.
MapInput read_map_input(const std::string& path) {
    throw GridError(path + ": this convcast was built without the netCDF library");
}
std::vector<Coastline> read_gshhg(const std::string& path, double, double, double, double) {
    throw GridError(path + ": this convcast was built without the netCDF library");
}

#else

namespace {

// Owns one open netCDF file from constructor to destructor. Copying is deleted because two owners
// would close the same id twice.
class OpenNetcdf {
public:
    // If the constructor throws, the destructor does not run, so an id that was not opened is not
    // closed.
    explicit OpenNetcdf(const std::string& path) : path_(path) {
        netcdf_check(netcdf_library().open(path.c_str(), NC_NOWRITE, &id_), path, "cannot open it");
    }
    ~OpenNetcdf() { netcdf_library().close(id_); }
    OpenNetcdf(const OpenNetcdf&) = delete;
    OpenNetcdf& operator=(const OpenNetcdf&) = delete;

    [[nodiscard]] bool has(const char* name) const {
        int v = -1;
        return netcdf_library().inq_varid(id_, name, &v) == NC_NOERR;
    }
    // All values of a variable, its _FillValue NaN.
    [[nodiscard]] std::vector<double> values(const char* name) const {
        int v = -1;
        netcdf_check(netcdf_library().inq_varid(id_, name, &v), path_, std::string("no variable ") + name);
        int dims = 0;
        int ids[NC_MAX_VAR_DIMS] = {};
        nc_type type = 0;
        netcdf_check(netcdf_library().inq_var(id_, v, nullptr, &type, &dims, ids, nullptr), path_, name);
        // Start and count cover the whole variable in one read, and n is the product of the
        // dimension lengths: 37 by 73 gives 2701 values, last dimension varying fastest. A scalar
        // variable has no dimensions and keeps n at 1. A zero-length dimension makes n 0 and skips
        // the read.
        std::vector<std::size_t> start(static_cast<std::size_t>(dims), 0), count;
        std::size_t n = 1;
        for (int d = 0; d < dims; ++d) {
            std::size_t length = 0;
            netcdf_check(netcdf_library().inq_dim(id_, ids[d], nullptr, &length), path_, name);
            count.push_back(length);
            n *= length;
        }
        std::vector<double> out(n);
        if (n > 0) netcdf_check(netcdf_library().get_vara_double(id_, v, start.data(), count.data(), out.data()), path_, name);
        // With a _FillValue attribute present, huge magnitudes are blanked as well as exact
        // matches. The limit of 1e36 also catches netCDF's default float fill of about 9.97e36.
        // Without the attribute the values stay as read.
        double fill = 0;
        if (netcdf_library().get_att_double(id_, v, "_FillValue", &fill) == NC_NOERR)
            for (double& x : out)
                if (x == fill || std::abs(x) > 1e36) x = NAN;
        return out;
    }
    // A missing attribute, or one that is not of type NC_CHAR, gives an empty string instead of an
    // error, so title and valid time are optional in the file.
    [[nodiscard]] std::string text(int var, const char* name) const {
        nc_type type = 0;
        std::size_t length = 0;
        if (netcdf_library().inq_att(id_, var, name, &type, &length) != NC_NOERR || type != NC_CHAR) return {};
        std::string t(length, '\0');
        if (netcdf_library().get_att_text(id_, var, name, t.data()) != NC_NOERR) return {};
        return t;
    }
    // Reads one element of a numeric attribute, or NaN when the variable, the attribute or that
    // element is absent.
    [[nodiscard]] double number(const char* var, const char* name, std::size_t index = 0) const {
        int v = -1;
        if (netcdf_library().inq_varid(id_, var, &v) != NC_NOERR) return NAN;
        double values[4] = {NAN, NAN, NAN, NAN};
        nc_type type = 0;
        std::size_t length = 0;
        // get_att_double writes the whole attribute, not just the element asked for, so a length
        // above the four-element buffer has to be refused before the call.
        if (netcdf_library().inq_att(id_, v, name, &type, &length) != NC_NOERR || length > 4 || index >= length) return NAN;
        if (netcdf_library().get_att_double(id_, v, name, values) != NC_NOERR) return NAN;
        return values[index];
    }

private:
    std::string path_;
    int id_ = -1;
};

}  // namespace

// Accepts both layouts of the file. A Lambert grid carries latitude and longitude per point, while
// a regular grid carries one axis of each; both leave here with per-point coordinates.
MapInput read_map_input(const std::string& path) {
    const OpenNetcdf f(path);
    MapInput m;
    m.title = f.text(NC_GLOBAL, "input_file");
    m.valid_time = f.text(NC_GLOBAL, "input_valid_time");
    if (!f.has("cloud_top_height") || !f.has("latitude"))
        throw GridError(path + ": no cloud_top_height or latitude; expected the OUT.nc of 'convcast grid'");
    // The presence of the projection variable is what tells a Lambert grid from a regular one.
    m.lambert = f.has("lambert_conformal");
    const std::vector<double> lat = f.values("latitude"), lon = f.values("longitude");
    m.cloud_top_km = f.values("cloud_top_height");
    m.thunderstorm = f.values("thunderstorm");
    m.ship = f.values("ship");
    if (m.lambert) {
        m.latitude = lat;
        m.longitude = lon;
        // The point count alone does not give the row length, so nx comes from the length of the x
        // axis and ny follows by division.
        m.nx = m.latitude.size() == m.cloud_top_km.size() && !lat.empty() ? f.values("x").size() : 0;
        // Keeps the division below from being by zero.
        if (m.nx == 0) m.nx = 1;
        m.ny = m.cloud_top_km.size() / m.nx;
        m.projection.standard_parallel_1_deg = f.number("lambert_conformal", "standard_parallel", 0);
        m.projection.standard_parallel_2_deg = f.number("lambert_conformal", "standard_parallel", 1);
        m.projection.central_meridian_deg = f.number("lambert_conformal", "longitude_of_central_meridian");
        m.projection.latitude_of_origin_deg = f.number("lambert_conformal", "latitude_of_projection_origin");
        m.projection.earth_radius_m = f.number("lambert_conformal", "earth_radius");
    } else {
        // The two axes are spread out to one pair per point, row by row: 2 latitudes and 3
        // longitudes become 6 points, with point 4 at lat[1], lon[1].
        m.ny = lat.size();
        m.nx = lon.size();
        for (std::size_t j = 0; j < m.ny; ++j)
            for (std::size_t i = 0; i < m.nx; ++i) {
                m.latitude.push_back(lat[j]);
                m.longitude.push_back(lon[i]);
            }
    }
    // Also catches a division above that left a remainder: 10 values with nx 3 give ny 3, and 9 is
    // not 10. map_svg indexes thunderstorm and ship with the cloud-top index, so their sizes must
    // agree too.
    if (m.nx * m.ny != m.cloud_top_km.size() || m.thunderstorm.size() != m.cloud_top_km.size() ||
        m.ship.size() != m.cloud_top_km.size())
        throw GridError(path + ": its variables do not match its grid");
    return m;
}

// GSHHG's binned files (as GMT reads them): bins of Bin_size_in_minutes,
// numbered row by row from the north-west; each bin's segments in turn, a
// segment's points as unsigned 16-bit offsets from the bin's south-west
// corner in 1/65535 of the bin size; a segment's point count is its
// Embedded_npts_levels_exit_entry_for_a_segment shifted right by 9 bits, its
// level (1 the shoreline, 2 lakes, ...) the next 3 bits.
std::vector<Coastline> read_gshhg(const std::string& path, double lat0, double lat1, double lon0, double lon1) {
    // The window is in degrees, and bins that do not touch it are skipped before their points are
    // decoded. Returned longitudes are counted eastward from 0 as the bins are, not moved into the
    // window, so the caller has to try shifts of 360.
    const OpenNetcdf f(path);
    const double size = f.values("Bin_size_in_minutes").at(0) / 60;
    const auto nlon = static_cast<long>(f.values("N_bins_in_360_longitude_range").at(0));
    const std::vector<double> first_segment = f.values("Id_of_first_segment_in_a_bin");
    const std::vector<double> segments = f.values("N_segments_in_a_bin");
    const std::vector<double> info = f.values("Embedded_npts_levels_exit_entry_for_a_segment");
    const std::vector<double> first_point = f.values("Id_of_first_point_in_a_segment");
    const std::vector<double> dx = f.values("Relative_longitude_from_SW_corner_of_bin");
    const std::vector<double> dy = f.values("Relative_latitude_from_SW_corner_of_bin");
    // Has to stand before the loop, which divides by nlon. Written as !(size > 0), the test also
    // refuses NaN.
    if (!(size > 0) || nlon <= 0) throw GridError(path + ": not a GSHHG binned coastline file");
    std::vector<Coastline> out;
    for (std::size_t b = 0; b < first_segment.size() && b < segments.size(); ++b) {
        // Column and row come from the bin number. With 10-degree bins there are 36 to a row, so
        // bin 40 is column 4 of row 1: west 40, south 90 - 2 * 10 = 70.
        const double west = static_cast<double>(static_cast<long>(b) % nlon) * size;
        const double south = 90 - static_cast<double>(static_cast<long>(b) / nlon + 1) * size;
        if (south > lat1 || south + size < lat0) continue;
        // The window may use negative longitudes or pass 360, so the bin is tried a turn either
        // way. A bin at 350 to 360 meets a window of -20 to 30 once shifted to -10 to 0. A window
        // of a full turn or more takes every bin in its latitudes.
        bool near = lon1 - lon0 >= 360;
        for (double shift : {-360.0, 0.0, 360.0})
            if (west + shift <= lon1 && west + shift + size >= lon0) near = true;
        if (!near) continue;
        for (long s = 0; s < static_cast<long>(segments[b]); ++s) {
            const auto seg = static_cast<std::size_t>(first_segment[b]) + static_cast<std::size_t>(s);
            // Segment ids come from the file, so they are checked against both arrays before use;
            // the first one out of range ends this bin.
            if (seg >= info.size() || seg >= first_point.size()) break;
            // As an example, 5184 is 10 * 512 + 64: shifted right by 9 it gives 10 points, and
            // bits 6 to 8 give level 1, a shoreline.
            const auto bits = static_cast<long>(info[seg]);
            if (((bits >> 6) & 7) != 1) continue;  // shorelines only
            const long n = bits >> 9;
            Coastline c;
            for (long k = 0; k < n; ++k) {
                const auto p = static_cast<std::size_t>(first_point[seg]) + static_cast<std::size_t>(k);
                if (p >= dx.size() || p >= dy.size()) break;
                // The offsets are unsigned, but a signed 16-bit type hands back the upper half as
                // negative numbers. Adding 65536 restores them: -1 becomes 65535, the far edge of
                // the bin, and -32768 becomes 32768, about its middle.
                const double ux = dx[p] < 0 ? dx[p] + 65536 : dx[p], uy = dy[p] < 0 ? dy[p] + 65536 : dy[p];
                // Points are stored latitude first, then longitude, the order in which map_svg
                // unpacks them.
                c.points.emplace_back(south + uy / 65535 * size, west + ux / 65535 * size);
            }
            // A single point makes no line.
            if (c.points.size() >= 2) out.push_back(std::move(c));
        }
    }
    return out;
}

#endif

// Takes the bounding box of the finite cell coordinates and widens it by 10 degrees on each side,
// so that coastlines run past the map's edge and are cut by the clip path instead of ending inside
// the frame.
std::vector<Coastline> map_coastlines(const MapInput& m) {
    double lat0 = 90, lat1 = -90, lon0 = 1e9, lon1 = -1e9;
    for (std::size_t k = 0; k < m.latitude.size(); ++k) {
        if (!std::isfinite(m.latitude[k]) || !std::isfinite(m.longitude[k])) continue;
        lat0 = std::min(lat0, m.latitude[k]);
        lat1 = std::max(lat1, m.latitude[k]);
        lon0 = std::min(lon0, m.longitude[k]);
        lon1 = std::max(lon1, m.longitude[k]);
    }
    return read_gshhg(default_gshhg_file, lat0 - 10, lat1 + 10, lon0 - 10, lon1 + 10);
}

namespace {

// Cloud-top classes, km, and their colours.
constexpr double top_classes[] = {0.5, 2, 4, 6, 8, 10, 12, 14};
// Entry k colours the class that starts at top_classes[k], so both arrays must keep the same
// length. The index also names the style "t" plus k used for cells and legend.
constexpr const char* top_colours[] = {"#e8f1fa", "#c6dbef", "#9ecae1", "#6baed6", "#4292c6",
                                       "#2171b5", "#08519c", "#3f007d"};
// Levels from 1 up are drawn with the thicker line style. The legend names these levels in fixed
// text, so a change here needs one there.
constexpr double ship_levels[] = {0.25, 0.5, 1, 2};

}  // namespace

// Builds the page in painting order, since later SVG elements cover earlier ones: cells, storm
// hatching, graticule, coastlines, SHIP contours, then frame and legend. The coordinate and value
// arrays must hold nx * ny entries, because they are indexed without checks.
std::string map_svg(const MapInput& m, const std::vector<Coastline>& coasts) {
    // Projected positions of the cell centres.
    const std::size_t nx = m.nx, ny = m.ny;
    // Positions in kilometres on the projection plane, x to the east and y to the north, not yet
    // page millimetres.
    std::vector<Point> centre(nx * ny);
    std::optional<LambertProjection> lambert;
    if (m.lambert) lambert.emplace(m.projection);
    double mid_lat = 0;
    for (double lat : m.latitude) mid_lat += lat;
    mid_lat /= std::max<std::size_t>(m.latitude.size(), 1);
    // On a latitude-longitude map a degree of longitude is shrunk by the cosine of the mean
    // latitude: at 60 degrees it is half as wide as a degree of latitude, 55.6 against 111.2 km.
    // The floor of 0.2 stops a map near a pole from collapsing to a sliver.
    const double aspect = std::max(std::cos(mid_lat * M_PI / 180), 0.2);
    double lon_ref = m.longitude.empty() ? 0 : m.longitude[0];
    // Both branches return kilometres, so the fitting to the page does not depend on the
    // projection. The second is linear in longitude, so a shift of 360 degrees moves a point a
    // whole map width.
    const auto project = [&](double lat, double lon) -> Point {
        if (lambert) {
            const ProjectedPoint p = lambert->forward(lat, lon);
            return {p.x_m / 1000, p.y_m / 1000};
        }
        return {lon * aspect * 111.2, lat * 111.2};
    };
    for (std::size_t k = 0; k < centre.size(); ++k) centre[k] = project(m.latitude[k], m.longitude[k]);
    // A centre at (j, i), extrapolated linearly beyond the edges.
    const auto at = [&](long j, long i) {
        // Clamping keeps reads inside the array. It also settles grids one cell wide or high,
        // which have no neighbour to extrapolate from and reuse the edge centre.
        const auto clampj = [&](long v) { return std::clamp(v, 0L, static_cast<long>(ny) - 1); };
        const auto clampi = [&](long v) { return std::clamp(v, 0L, static_cast<long>(nx) - 1); };
        const auto c = [&](long jj, long ii) { return centre[static_cast<std::size_t>(clampj(jj)) * nx + static_cast<std::size_t>(clampi(ii))]; };
        Point p = c(j, i);
        // Steps one spacing outward from the edge row: with rows at y 0 and 10, row -1 lands at 0
        // - 10 = -10.
        if (ny > 1 && (j < 0 || j >= static_cast<long>(ny))) {
            const long e = j < 0 ? 0 : static_cast<long>(ny) - 1, f = j < 0 ? 1 : static_cast<long>(ny) - 2;
            const Point a = c(e, i), b = c(f, i);
            p = {2 * a.x - b.x, 2 * a.y - b.y};
            // Beyond a grid corner both directions are missing, so the column spacing along the
            // edge row is added to the point already extrapolated across rows.
            if (i < 0 || i >= static_cast<long>(nx)) {
                const long g = i < 0 ? 0 : static_cast<long>(nx) - 1, h = i < 0 ? 1 : static_cast<long>(nx) - 2;
                const Point a2 = c(e, g), b2 = c(e, h);
                p = {p.x + (a2.x - b2.x), p.y + (a2.y - b2.y)};
            }
        } else if (nx > 1 && (i < 0 || i >= static_cast<long>(nx))) {
            const long g = i < 0 ? 0 : static_cast<long>(nx) - 1, h = i < 0 ? 1 : static_cast<long>(nx) - 2;
            const Point a = c(j, g), b = c(j, h);
            p = {2 * a.x - b.x, 2 * a.y - b.y};
        }
        return p;
    };
    // Averaging four centres puts the outline halfway between neighbours, also on a curved or
    // uneven grid. Adjacent cells ask for the same corner and so meet exactly. With the
    // extrapolated centres, the outer outline lies half a cell beyond the edge centres.
    const auto corner = [&](long j, long i) {  // the corner between centres (j-1..j, i-1..i)
        const Point a = at(j - 1, i - 1), b = at(j - 1, i), c = at(j, i - 1), d = at(j, i);
        return Point{(a.x + b.x + c.x + d.x) / 4, (a.y + b.y + c.y + d.y) / 4};
    };
    // Bounds are taken over the corners, not the centres, so that the edge cells fit in full.
    // There is one more corner than cells in each direction, hence the inclusive loops.
    double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
    for (long j = 0; j <= static_cast<long>(ny); ++j)
        for (long i = 0; i <= static_cast<long>(nx); ++i) {
            const Point p = corner(j, i);
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    // The page: A4 landscape in mm, the map in a box on the left, the legend on the right.
    const plot::Box box{12, 22, 210, 176};
    // The smaller of the two ratios fits both directions without distorting the map. The floor of
    // 1e-9 avoids dividing by a zero extent.
    const double scale = std::min(box.width / std::max(x1 - x0, 1e-9), box.height / std::max(y1 - y0, 1e-9));
    // The room left over in the looser direction is split evenly, which centres the map in the
    // box.
    const double left = box.left + (box.width - (x1 - x0) * scale) / 2, top = box.top + (box.height - (y1 - y0) * scale) / 2;
    // SVG's y grows downward while projected y grows northward, so y is measured from the top, y1.
    const auto page = [&](Point p) { return Point{left + (p.x - x0) * scale, top + (y1 - p.y) * scale}; };
    const plot::Box frame{left, top, (x1 - x0) * scale, (y1 - y0) * scale};

    plot::Svg svg;
    svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"297mm\" height=\"210mm\" viewBox=\"0 0 297 210\">\n"
            "<style>\n"
            "text{font-family:sans-serif;font-size:3.2px;fill:#222}\n"
            ".title{font-size:5px;font-weight:bold}.sub{font-size:3.6px}\n"
            ".coast{fill:none;stroke:#333;stroke-width:0.3}.grat{fill:none;stroke:#999;stroke-width:0.12;stroke-dasharray:1 1}\n"
            ".frame{fill:none;stroke:#222;stroke-width:0.3}.none{fill:#bbbbbb}.bg{fill:#ffffff}\n"
            ".storm{fill:url(#hatch);stroke:none}.ship{fill:none;stroke:#d7301f;stroke-width:0.45}\n"
            ".ship2{fill:none;stroke:#d7301f;stroke-width:0.8}.key{stroke:#666;stroke-width:0.15}\n");
    // Goes inside the style element opened above, so it has to come before the closing tag below.
    // The stroke has the fill's own colour and covers hairline gaps between neighbouring cells.
    for (std::size_t k = 0; k < std::size(top_colours); ++k)
        svg.raw(".t" + std::to_string(k) + "{fill:" + top_colours[k] + ";stroke:" + top_colours[k] + ";stroke-width:0.05}\n");
    svg.raw("</style>\n<defs><pattern id=\"hatch\" patternUnits=\"userSpaceOnUse\" width=\"2\" height=\"2\" "
            "patternTransform=\"rotate(45)\"><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"2\" stroke=\"#e6550d\" "
            "stroke-width=\"0.6\"/></pattern></defs>\n");
    // The group below refers to this clip path as "map". It cuts graticule, coastlines and
    // contours that run beyond the frame.
    svg.clip_path("map", frame);
    svg.rect(frame.left, frame.top, frame.width, frame.height, "bg");
    svg.open_group("clip-path=\"url(#map)\"");
    // Cells: the cloud-top class, grey where the column did not run.
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            const double top_km = m.cloud_top_km[j * nx + i];
            // Ends at the last class whose lower bound is reached: 5 km passes 0.5, 2 and 4 and
            // gets class 2. NaN fails each comparison and keeps -1.
            int cls = -1;
            for (std::size_t k = 0; k < std::size(top_classes); ++k)
                if (top_km >= top_classes[k]) cls = static_cast<int>(k);
            // A finite top below 0.5 km draws nothing and shows the white background, while NaN
            // goes on to be painted grey.
            if (std::isfinite(top_km) && cls < 0) continue;
            const auto jj = static_cast<long>(j), ii = static_cast<long>(i);
            const std::vector<Point> cell = {page(corner(jj, ii)), page(corner(jj, ii + 1)), page(corner(jj + 1, ii + 1)),
                                             page(corner(jj + 1, ii))};
            svg.polygon(cell, std::isfinite(top_km) ? "t" + std::to_string(cls) : std::string("none"));
        }
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            // Anything but exactly 1 is skipped, which includes NaN. The hatch lines leave the
            // cloud-top colour underneath visible.
            if (m.thunderstorm[j * nx + i] != 1) continue;
            const auto jj = static_cast<long>(j), ii = static_cast<long>(i);
            svg.polygon({page(corner(jj, ii)), page(corner(jj, ii + 1)), page(corner(jj + 1, ii + 1)), page(corner(jj + 1, ii))},
                        "storm");
        }
    // Graticule every 10 degrees.
    const auto line_of = [&](const std::vector<std::pair<double, double>>& points, double shift) {
        std::vector<Point> out;
        for (const auto& [lat, lon] : points) out.push_back(page(project(lat, lon + shift)));
        return out;
    };
    {
        double la0 = 90, la1 = -90, lo0 = 1e9, lo1 = -1e9;
        for (std::size_t k = 0; k < m.latitude.size(); ++k) {
            la0 = std::min(la0, m.latitude[k]);
            la1 = std::max(la1, m.latitude[k]);
            lo0 = std::min(lo0, m.longitude[k]);
            lo1 = std::max(lo1, m.longitude[k]);
        }
        // Starts on a multiple of ten outside the map: a southern edge at 43 starts at 30. Each
        // parallel is built in steps of one degree so that it bends smoothly in the Lambert
        // projection. Latitudes stay within 89 degrees because that projection runs off to
        // infinity at one pole.
        for (double lat = std::floor(la0 / 10) * 10 - 10; lat <= la1 + 10; lat += 10) {
            std::vector<std::pair<double, double>> p;
            for (double lon = lo0 - 20; lon <= lo1 + 20; lon += 1) p.emplace_back(std::clamp(lat, -89.0, 89.0), lon);
            svg.polyline(line_of(p, 0), "grat");
        }
        // Meridians start two lines further out than the rounded edge, since in a Lambert map they
        // converge and ones from outside the corner longitudes can cross the frame.
        for (double lon = std::floor(lo0 / 10) * 10 - 20; lon <= lo1 + 20; lon += 10) {
            std::vector<std::pair<double, double>> p;
            for (double lat = std::max(la0 - 10, -89.0); lat <= std::min(la1 + 10, 89.0); lat += 1) p.emplace_back(lat, lon);
            svg.polyline(line_of(p, 0), "grat");
        }
        // Coastlines, each segment where it falls in the map's longitudes.
        for (const Coastline& c : coasts) {
            // On a latitude-longitude map a segment is drawn at each turn that falls near the map:
            // with a grid from 350 to 370, a coast at 5 is drawn at 365.
            for (double shift : {-360.0, 0.0, 360.0}) {
                if (lambert && shift != 0) continue;
                // For Lambert this starts true, so each segment is drawn once, unshifted, and the
                // clip path removes what lies outside.
                bool inside = lambert.has_value();
                for (const auto& [lat, lon] : c.points)
                    if (lon + shift >= lo0 - 10 && lon + shift <= lo1 + 10) inside = true;
                if (inside) svg.polyline(line_of(c.points, shift), "coast");
            }
        }
        (void)lon_ref;
    }
    // SHIP contours, in the grid's index space mapped onto the page.
    if (nx >= 2 && ny >= 2) {
        // The contour grid takes row numbers as x and column numbers as y, which matches the
        // row-by-row order of m.ship. In the points that come back, x is therefore a fractional
        // row and y a fractional column.
        plot::Grid g;
        for (std::size_t j = 0; j < ny; ++j) g.xs.push_back(static_cast<double>(j));
        for (std::size_t i = 0; i < nx; ++i) g.ys.push_back(static_cast<double>(i));
        g.values = m.ship;
        // Bilinear interpolation between the four centres around a fractional index. Row 1.5,
        // column 2.25 gives a 0.5 and b 0.25 from the cell at (1, 2), so a contour follows the
        // curved grid.
        const auto place = [&](Point p) {
            const double fj = std::clamp(p.x, 0.0, static_cast<double>(ny - 1)), fi = std::clamp(p.y, 0.0, static_cast<double>(nx - 1));
            // The lower index stops at ny - 2 and nx - 2 so that its neighbour exists. On the last
            // row j is then ny - 2 and a is 1, which gives that row exactly.
            const auto j = std::min(static_cast<std::size_t>(fj), ny - 2), i = std::min(static_cast<std::size_t>(fi), nx - 2);
            const double a = fj - static_cast<double>(j), b = fi - static_cast<double>(i);
            const Point c00 = centre[j * nx + i], c01 = centre[j * nx + i + 1], c10 = centre[(j + 1) * nx + i],
                        c11 = centre[(j + 1) * nx + i + 1];
            return page({(1 - a) * ((1 - b) * c00.x + b * c01.x) + a * ((1 - b) * c10.x + b * c11.x),
                         (1 - a) * ((1 - b) * c00.y + b * c01.y) + a * ((1 - b) * c10.y + b * c11.y)});
        };
        for (double level : ship_levels)
            for (const std::vector<Point>& line : plot::contour_lines(g, level)) {
                std::vector<Point> placed;
                for (const Point& p : line) placed.push_back(place(p));
                svg.polyline(placed, level >= 1 ? "ship2" : "ship");
                // Short contours go without a label, which would cover most of the line.
                if (placed.size() >= 14)
                    svg.text(placed[placed.size() / 2], plot::label_number(level, level < 1 ? 2 : 0), "sub", "middle",
                             "fill=\"#d7301f\"");
            }
    }
    // The group ends before the frame is drawn, so that the frame's stroke is not clipped to half
    // its width.
    svg.close_group();
    svg.rect(frame.left, frame.top, frame.width, frame.height, "frame");
    // Title, valid time, legend.
    std::string valid = m.valid_time;
    // Turns "2011-01-10T12:00:00Z" into "2011-01-10 12:00 UTC". The length test keeps both substr
    // calls in range, and a shorter text is shown as it is.
    if (valid.size() >= 16) valid = valid.substr(0, 10) + " " + valid.substr(11, 5) + " UTC";
    svg.text({12, 10}, "convcast grid: the modelled cloud top and the thunderstorm area", "title");
    svg.text({12, 16}, plot::escape_xml(m.title) + (valid.empty() ? "" : "   valid " + valid) +
                           (m.lambert ? "   (Lambert conformal)" : "   (latitude-longitude)"),
             "sub");
    // y runs down the legend column and is advanced after each entry, so a new entry moves the
    // ones below it. The column starts at 230 mm, right of the map box that ends at 222.
    double y = 30;
    const double lx = 230;
    svg.text({lx, y}, "Modelled cloud top, km", "sub");
    y += 4;
    svg.text({lx, y}, "above the column's lowest level", "");
    y += 2;
    for (std::size_t k = 0; k < std::size(top_classes); ++k) {
        svg.rect(lx, y, 6, 4.5, "t" + std::to_string(k));
        // The first label reads "0.5 - 2" and the last "14 and more", as the top class has no
        // upper bound. Labels and swatches come from the arrays that colour the cells, so these
        // follow a change of classes, unlike the "below 0.5" text further down.
        const std::string label = k + 1 < std::size(top_classes)
                                      ? plot::label_number(top_classes[k], k == 0 ? 1 : 0) + " - " +
                                            plot::label_number(top_classes[k + 1], 0)
                                      : plot::label_number(top_classes[k], 0) + " and more";
        svg.text({lx + 8, y + 3.4}, label, "");
        y += 5.5;
    }
    svg.rect(lx, y, 6, 4.5, "bg key");
    svg.text({lx + 8, y + 3.4}, "no cloud (below 0.5)", "");
    y += 5.5;
    svg.rect(lx, y, 6, 4.5, "none");
    svg.text({lx + 8, y + 3.4}, "column did not run", "");
    y += 9;
    svg.rect(lx, y, 6, 4.5, "storm key");
    svg.text({lx + 8, y + 3.4}, "thunderstorm forecast", "");
    y += 9;
    svg.line({lx, y + 2}, {lx + 6, y + 2}, "ship");
    svg.text({lx + 8, y + 3}, "SHIP 0.25, 0.5", "");
    y += 5.5;
    svg.line({lx, y + 2}, {lx + 6, y + 2}, "ship2");
    svg.text({lx + 8, y + 3}, "SHIP 1, 2 (significant hail)", "");
    y += 9;
    svg.line({lx, y + 2}, {lx + 6, y + 2}, "coast");
    svg.text({lx + 8, y + 3}, "coastline (GSHHG)", "");
    svg.raw("</svg>\n");
    return svg.take();
}

}  // namespace convcast::grid

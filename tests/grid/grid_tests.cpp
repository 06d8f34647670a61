// The grid readers against values read by hand (grib_get_data and the netCDF
// library), the levels left out below the ground, the humidity's dew point,
// the points a region selects, and `convcast grid` end to end.

#include <gtest/gtest.h>

#include <cmath>

#include "grid/column.h"
#include "grid/grid_field.h"
#include "grid/grid_output.h"
#include "grid/grid_run.h"
#include "program.h"
#include "test_support.h"

namespace convcast::grid {
namespace {

using convcast::testing::ScratchDir;
using convcast::testing::source_dir;
using convcast::testing::thrown_message;

std::string grids(const std::string& name) { return (source_dir() / "tests" / "data" / "grids" / name).string(); }

std::size_t level_index(const GridField& f, double hpa) {
    for (std::size_t k = 0; k < f.levels_hpa.size(); ++k)
        if (f.levels_hpa[k] == hpa) return k;
    ADD_FAILURE() << "no level " << hpa;
    return 0;
}

// Values printed by `grib_get_data -w shortName=...,level=...` (GRIB) and by
// the netCDF library (Python's netCDF4) at one point of each file.
struct HandValues {
    const char* file;
    std::size_t point;  // j * nx + i in the file's order
    double latitude, longitude;
    double level_hpa;
    double t_k, z_m, rh, u, v;
    double sp_pa, orog_m;  // NaN: not in the file
};

const HandValues hand_values[] = {
    // 30 S 25 E: row 48 of 73 (north to south), column 10 of 144.
    {"gfs_2p5deg.grib2", 48 * 144 + 10, -30, 25, 850, 300.2, 1467.696, 31, 1.32, -2.88, 86244.1, 1339.18},
    // Lambert grid, row 40, column 50 (grib_get_data's line 40 * 93 + 50).
    {"eta_lambert.grib2", 40 * 93 + 50, 46.208, 263.040, 700, 266.0, 2884.0, 49, 0.0, NAN, 96790, 304},
    // 47 N 265 E: row 8 (55 N first), column 10 (255 E first).
    {"gfs_analysis.nc", 8 * 26 + 10, 47, 265, 850, 283.3, 1084.73, 99, -10.08, 10.82, NAN, NAN},
    {"gfs_analysis.nc", 8 * 26 + 10, 47, 265, 1000, 290.5, -285.571, 99, -5.18, 0.69, NAN, NAN},
};

TEST(GridReaders, GiveTheFilesValuesAtHandPickedPoints) {
    for (const HandValues& h : hand_values) {
        SCOPED_TRACE(std::string(h.file) + " " + std::to_string(h.level_hpa));
        const GridField f = read_grid(grids(h.file));
        ASSERT_LT(h.point, f.points());
        EXPECT_NEAR(f.latitude_deg[h.point], h.latitude, 1e-3);
        EXPECT_NEAR(f.longitude_deg[h.point], h.longitude, 1e-3);
        const std::size_t k = level_index(f, h.level_hpa);
        EXPECT_NEAR(f.temperature_k[k][h.point], h.t_k, 1e-3);
        EXPECT_NEAR(f.height_m[k][h.point], h.z_m, 1e-3);
        EXPECT_EQ(f.humidity, Humidity::relative_percent);
        EXPECT_NEAR(f.humidity_values[k][h.point], h.rh, 1e-3);
        EXPECT_NEAR(f.u_ms[k][h.point], h.u, 1e-3);
        if (!std::isnan(h.v)) {
            EXPECT_NEAR(f.v_ms[k][h.point], h.v, 1e-3);
        }
        if (std::isnan(h.sp_pa)) {
            EXPECT_TRUE(f.surface_pressure_pa.empty());
        } else {
            EXPECT_NEAR(f.surface_pressure_pa[h.point], h.sp_pa, 0.1);
            EXPECT_NEAR(f.orography_m[h.point], h.orog_m, 1e-2);
        }
    }
}

TEST(GridReaders, DescribeTheGridAndTheTimes) {
    const GridField gfs = read_grid(grids("gfs_2p5deg.grib2"));
    EXPECT_EQ(gfs.nx, 144u);
    EXPECT_EQ(gfs.ny, 73u);
    EXPECT_EQ(gfs.projection, Projection::latitude_longitude);
    EXPECT_EQ(gfs.latitude_deg.front(), 90);  // rows north to south
    EXPECT_EQ(gfs.valid_time, "2011-01-15T12:00:00Z");
    EXPECT_EQ(gfs.reference_time, "2011-01-10T12:00:00Z");
    EXPECT_EQ(gfs.forecast_hours.value_or(-1), 120);
    EXPECT_EQ(gfs.levels_hpa.front(), 1000);
    EXPECT_EQ(gfs.levels_hpa.back(), 100);
    const GridField eta = read_grid(grids("eta_lambert.grib2"));
    EXPECT_EQ(eta.projection, Projection::lambert_conformal);
    EXPECT_EQ(eta.lambert.central_meridian_deg, 265);
    EXPECT_EQ(eta.lambert.standard_parallel_1_deg, 25);
    EXPECT_EQ(eta.valid_time, "2004-12-09T12:00:00Z");
    const GridField analysis = read_grid(grids("gfs_analysis.nc"));
    EXPECT_EQ(analysis.valid_time, "2010-10-26T12:00:00Z");
    EXPECT_EQ(analysis.latitude_deg.front(), 55);
    // Relative humidity is on 25 of the 26 levels: none at 20 hPa.
    EXPECT_TRUE(std::isnan(analysis.humidity_values[level_index(analysis, 20)][0]));
    EXPECT_EQ(read_grid(grids("gfs_analysis.nc"), {"2010102612"}).valid_time, "2010-10-26T12:00:00Z");
    EXPECT_NE(thrown_message<GridError>([] { (void)read_grid(grids("gfs_analysis.nc"), {"2010102700"}); })
                  .find("no field valid at 2010-10-27T00:00:00Z; the file's valid times: 2010-10-26T12:00:00Z"),
              std::string::npos);
}

TEST(GridColumns, LeaveOutTheLevelsBelowTheGround) {
    // GFS at 30 S 25 E: the surface pressure is 862.441 hPa, so 1000, 950 and
    // 900 hPa are below the ground; the ground (2 m values) is the lowest level.
    const GridField gfs = read_grid(grids("gfs_2p5deg.grib2"));
    const ColumnSounding gc = build_column(column_values(gfs, 48 * 144 + 10));
    EXPECT_EQ(gc.levels_below_ground, 3);
    EXPECT_TRUE(gc.ground_level);
    EXPECT_NEAR(gc.sounding.pressure_hpa[1], 862.441, 1e-3);
    EXPECT_EQ(gc.sounding.pressure_hpa[2], 850);
    EXPECT_NEAR(gc.sounding.temperature_c[2], 300.2 - 273.15, 1e-3);
    // Its dew point from RH 31 % at 300.2 K (Bolton's es inverted, computed by hand).
    EXPECT_NEAR(gc.sounding.dew_point_c[2], 8.4923, 1e-3);
    // The netCDF analysis at 47 N 265 E has no surface pressure or orography:
    // 1000 hPa (-285.6 m) and 975 hPa (-69.6 m) are below sea level.
    const GridField analysis = read_grid(grids("gfs_analysis.nc"));
    const ColumnSounding ac = build_column(column_values(analysis, 8 * 26 + 10));
    EXPECT_EQ(ac.levels_below_ground, 2);
    EXPECT_EQ(ac.sounding.pressure_hpa[1], 950);
    // 20 hPa has no humidity: left out of the sounding, its wind kept.
    EXPECT_EQ(ac.levels_incomplete, 1);
    EXPECT_EQ(ac.sounding.level_count, 26 - 2 - 1);
    EXPECT_EQ(ac.winds.size(), 26u - 2);
}

TEST(GridColumns, HeightsGivenAloneLeaveOutWhatIsBelowTheOrographyOrOutOfOrder) {
    ColumnValues c;
    c.pressure_hpa = {1000, 925, 850, 700};
    c.temperature_k = {300, 296, 292, 283};
    c.height_m = {100, 760, 1450, 3000};
    c.humidity = {80, 70, 60, 50};
    c.orography_m = 800;
    EXPECT_EQ(build_column(c).levels_below_ground, 2);
    c.orography_m = NAN;
    c.height_m = {-20, 760, 700, 3000};  // below sea level; and 925 hPa not below 850 hPa above it
    const ColumnSounding s = build_column(c);
    EXPECT_EQ(s.levels_below_ground, 2);
    EXPECT_EQ(s.sounding.pressure_hpa[1], 850);  // from the top down the heights must fall: 925 is left out
}

TEST(GridColumns, DewPointOfEachHumidity) {
    struct Case {
        Humidity kind;
        double value, t_k, p_hpa, td_c;  // td by hand from the formula of column.h
    };
    const Case cases[] = {
        {Humidity::relative_percent, 50, 293.15, 1000, 9.27009},
        {Humidity::relative_percent, 0, 213.15, 100, -90.12348},  // taken as 1 %
        {Humidity::relative_percent, 104, 268.15, 800, -5.0},      // taken as 100 %
        {Humidity::specific_kgkg, 0.01, 300.15, 1000, 14.00599},
        {Humidity::dew_point_k, 280.15, 290.15, 900, 7.0},
        {Humidity::dew_point_k, 295.15, 290.15, 900, 17.0},  // at most the temperature
    };
    for (const Case& c : cases) {
        const std::optional<double> td = dew_point_c(c.kind, c.value, c.t_k, c.p_hpa);
        ASSERT_TRUE(td.has_value());
        EXPECT_NEAR(*td, c.td_c, 1e-4) << humidity_name(c.kind) << " " << c.value;
    }
    EXPECT_FALSE(dew_point_c(Humidity::relative_percent, NAN, 290, 900).has_value());
}

TEST(GridSelection, RegionsAcrossTheWrapAndOfAProjectedGrid) {
    const GridField gfs = read_grid(grids("gfs_2p5deg.grib2"));
    // Across 0 E on a 0-360 grid: the columns go eastward from 350 (-10) E.
    const Selection s = select_points(gfs, Region{-5, 5, -10, 10}, 2);
    ASSERT_EQ(s.columns.size(), 5u);  // -10, -5, 0, 5, 10 of the 9 points at 2.5 degrees
    EXPECT_EQ(s.columns.front(), 140u);
    EXPECT_EQ(s.columns[2], 0u);
    EXPECT_EQ(s.longitudes, (std::vector<double>{-10, -5, 0, 5, 10}));
    ASSERT_EQ(s.rows.size(), 3u);  // 5 N, 0, 5 S: the file's row order
    EXPECT_EQ(gfs.latitude_deg[s.rows.front() * gfs.nx], 5);
    // The same region given in 0-360.
    EXPECT_EQ(select_points(gfs, Region{-5, 5, 350, 10}, 2).columns, s.columns);
    // A projected grid: the box of the region's points, those outside it not run.
    const GridField eta = read_grid(grids("eta_lambert.grib2"));
    const Selection e = select_points(eta, Region{20, 50, -130, -60}, 1);
    EXPECT_GT(e.cells(), 0u);
    std::size_t runs = 0;
    for (std::size_t c = 0; c < e.cells(); ++c) {
        const std::size_t p = e.point(eta, c);
        const bool inside = eta.latitude_deg[p] >= 20 && eta.latitude_deg[p] <= 50 && eta.longitude_deg[p] >= 230 &&
                            eta.longitude_deg[p] <= 300;
        EXPECT_EQ(e.runs[c], inside);
        runs += inside;
    }
    EXPECT_LT(runs, e.cells());
    EXPECT_NE(thrown_message<GridError>([&] { (void)select_points(gfs, Region{10, 10, 1, 2}, 1); })
                  .find("no point of the grid in --region 10,10,1,2"),
              std::string::npos);
}

TEST(GridReaders, RefuseDamagedFilesWithTheirPlace) {
    ScratchDir dir;
    std::string bytes = convcast::testing::slurp(grids("eta_lambert.grib2"));
    struct Case {
        std::string bytes;
        const char* expected;
    };
    std::string cut = bytes.substr(0, 5000);
    std::string no_end = bytes;
    no_end[bytes.find("7777") + 1] = 'x';
    const Case cases[] = {
        {cut, "bytes, but the file has only 1083 from there"},
        {no_end, "does not end with \"7777\""},
        {std::string("GRIB\0\0\0\x03", 8) + std::string(20, '\0'), "declares edition 3; expected GRIB edition 1 or 2"},
        {"CDF\x01" + std::string(40, '\xff'), "the file is damaged"},
        {"plain text", "neither GRIB"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / "bad.grib2").string();
        convcast::testing::spit(path, c.bytes);
        const std::string message = thrown_message<GridError>([&] { (void)read_grid(path); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

TEST(GridCommand, WritesCfNetcdfThatNcdumpReadsAndKeepsAnEarlierFileOnFailure) {
    ScratchDir dir;
    const std::string out = (dir / "out.nc").string();
    const auto run = convcast::testing::run_program(
        dir.path(), {"grid", grids("gfs_analysis.nc"), "-o", out, "--step", "5", "-j", "2", "--map", "map.svg"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("note: " + grids("gfs_analysis.nc") + ": no surface pressure or orography"), std::string::npos);
    // ncdump reads it without a word on stderr.
    const auto dump = convcast::testing::run_captured("ncdump -h " + convcast::testing::shell_quoted(out), dir.path());
    ASSERT_EQ(dump.status, 0);
    EXPECT_EQ(dump.err, "");
    for (const char* text : {"latitude = 5 ;", "longitude = 6 ;", ":Conventions = \"CF-1.8\"", "cloud_top_height:units = \"km\"",
                             "thunderstorm:flag_meanings = \"no_thunderstorm thunderstorm\"", ":input_file = ",
                             ":settings = \"reserved_01=0", "ship:_FillValue", "outcome:flag_values = 0b, 1b, 2b, 3b, 4b, 5b"})
        EXPECT_NE(dump.out.find(text), std::string::npos) << text;
    EXPECT_NE(convcast::testing::slurp(dir / "map.svg").find("coastline (GSHHG)"), std::string::npos);
    // A run that fails leaves the earlier file as it was.
    convcast::testing::spit(out, "earlier");
    const auto bad = convcast::testing::run_program(dir.path(), {"grid", grids("gfs_analysis.nc"), "-o", out, "--region", "0,1,0,1"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("no point of the grid in --region 0,1,0,1"), std::string::npos) << bad.err;
    EXPECT_EQ(convcast::testing::slurp(out), "earlier");
}

TEST(GridCommand, RefusesABadCommandLine) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {{"grid", "x.grib2"}, "-o OUT.nc is missing"},
        {{"grid", "-o", "a.nc"}, "the FILE of fields on pressure levels is missing"},
        {{"grid", "x", "-o", "a.nc", "--region", "1,2,3"}, "found 3 numbers, expected 4"},
        {{"grid", "x", "-o", "a.nc", "--region", "5,1,3,4"}, "expected -90 <= LAT0 <= LAT1 <= 90"},
        {{"grid", "x", "-o", "a.nc", "--time", "tomorrow"}, "--time 'tomorrow'"},
        {{"grid", "x", "-o", "a.nc", "--step", "0"}, "--step"},
    };
    for (const Case& c : cases) {
        const auto run = convcast::testing::run_program(dir.path(), c.args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace convcast::grid

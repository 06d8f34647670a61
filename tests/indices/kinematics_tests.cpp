// The wind parameters: hodographs whose answers can be worked out by hand,
// and the observed soundings of the SARS hail database against that
// database's own figures (tests/data/soundings/sars_parameters.tsv).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "indices/indices.h"
#include "indices/kinematics.h"
#include "indices/thermodynamics.h"
#include "sounding/sounding_file.h"
#include "test_support.h"

namespace convcast {
namespace {

constexpr double knot = 1852.0 / 3600.0;  // m/s

// A wind level at a height, from the east and north components.
WindLevel at_height(double height_m, double u, double v) {
    WindLevel w;
    w.height_m = height_m;
    w.speed_ms = std::hypot(u, v);
    double d = std::atan2(-u, -v) * 180 / std::numbers::pi;
    if (d < 0) d += 360;
    w.direction_deg = d;
    return w;
}

// Winds by height alone (no temperatures): heights above the lowest wind.
Kinematics winds_only(const std::vector<WindLevel>& winds) {
    return compute_kinematics(std::span<const double>{}, std::span<const double>{}, std::span<const double>{},
                              Indices{}, winds);
}

TEST(WindComponents, DirectionIsWhereTheWindComesFrom) {
    const struct {
        double direction, u, v;
    } cases[] = {{0, 0, -10}, {90, -10, 0}, {180, 0, 10}, {270, 10, 0}, {360, 0, -10}, {225, 7.0710678, 7.0710678}};
    for (const auto& c : cases) {
        const HodographPoint p = wind_components(c.direction, 10);
        EXPECT_NEAR(p.u_ms, c.u, 1e-6) << c.direction;
        EXPECT_NEAR(p.v_ms, c.v, 1e-6) << c.direction;
    }
}

TEST(BulkShear, IsZeroForAConstantWind) {
    for (const double direction : {0.0, 45.0, 200.0, 360.0}) {
        for (const double speed : {0.0, 5.0, 40.0}) {
            std::vector<WindLevel> winds;
            for (double h = 0; h <= 12000; h += 750) {
                WindLevel w;
                w.height_m = 350 + h;  // given above sea level
                w.direction_deg = direction;
                w.speed_ms = speed;
                winds.push_back(w);
            }
            const Kinematics k = winds_only(winds);
            for (const auto* s : {&k.bulk_shear_0_1_ms, &k.bulk_shear_0_3_ms, &k.bulk_shear_0_6_ms, &k.bulk_shear_0_9_ms}) {
                ASSERT_TRUE(s->has_value());
                EXPECT_NEAR(**s, 0, 1e-9);
            }
            // No shear, no direction to deviate in: the storm motions are empty.
            EXPECT_FALSE(k.right_mover_u_ms);
            ASSERT_NE(k.reason("right_mover_u_ms"), nullptr);
            EXPECT_NE(k.reason("srh_0_3_m2s2")->find("right-mover"), std::string::npos);
        }
    }
}

// u = 5 m/s per km, v = 0, turned by an angle: the 0-6 km mean wind is the
// wind at 3 km, 15 m/s along the line; the shear vector from the 0-0.5 km
// mean (1.25 m/s) to the 5.5-6 km mean (28.75 m/s) lies along the line, so
// the right mover is 7.5 m/s to its right and the left mover 7.5 m/s to its
// left. Relative to a storm off the line by d, the helicity of a straight
// hodograph is d times the length of the hodograph segment: 7.5 x 5 = 37.5
// m2/s2 over 0-1 km, 112.5 over 0-3 km.
TEST(Bunkers, StraightLineHodograph) {
    for (const double turn_deg : {0.0, 90.0, 137.0, 270.0}) {
        const double c = std::cos(turn_deg * std::numbers::pi / 180), s = std::sin(turn_deg * std::numbers::pi / 180);
        // Along (c, s); to its right (s, -c).
        std::vector<WindLevel> winds;
        for (double h = 0; h <= 10000; h += 500) winds.push_back(at_height(1000 + h, 5e-3 * h * c, 5e-3 * h * s));
        const Kinematics k = winds_only(winds);
        SCOPED_TRACE(turn_deg);
        ASSERT_TRUE(k.right_mover_u_ms && k.left_mover_u_ms && k.srh_0_3_m2s2);
        EXPECT_NEAR(*k.bulk_shear_0_1_ms, 5, 1e-9);
        EXPECT_NEAR(*k.bulk_shear_0_3_ms, 15, 1e-9);
        EXPECT_NEAR(*k.bulk_shear_0_6_ms, 30, 1e-9);
        EXPECT_NEAR(*k.bulk_shear_0_9_ms, 45, 1e-9);
        EXPECT_NEAR(*k.mean_wind_0_6_u_ms, 15 * c, 1e-9);
        EXPECT_NEAR(*k.mean_wind_0_6_v_ms, 15 * s, 1e-9);
        EXPECT_NEAR(*k.right_mover_u_ms, 15 * c + 7.5 * s, 1e-9);
        EXPECT_NEAR(*k.right_mover_v_ms, 15 * s - 7.5 * c, 1e-9);
        EXPECT_NEAR(*k.left_mover_u_ms, 15 * c - 7.5 * s, 1e-9);
        EXPECT_NEAR(*k.left_mover_v_ms, 15 * s + 7.5 * c, 1e-9);
        EXPECT_NEAR(*k.right_mover_speed_ms, std::hypot(15, 7.5), 1e-9);
        EXPECT_NEAR(*k.srh_0_1_m2s2, 37.5, 1e-9);
        EXPECT_NEAR(*k.srh_0_3_m2s2, 112.5, 1e-9);
    }
}

TEST(Bunkers, WesterlyShearRightMoverFromTheWestNorthwest) {
    // The textbook picture: winds from the west growing with height; the
    // right mover moves to the right of the mean wind, from about 297 deg,
    // the left mover from about 243 deg.
    std::vector<WindLevel> winds;
    for (double h = 0; h <= 8000; h += 1000) winds.push_back(at_height(h, 5e-3 * h, 0));
    const Kinematics k = winds_only(winds);
    ASSERT_TRUE(k.right_mover_direction_deg);
    EXPECT_NEAR(*k.right_mover_direction_deg, 270 + std::atan2(7.5, 15) * 180 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(*k.left_mover_direction_deg, 270 - std::atan2(7.5, 15) * 180 / std::numbers::pi, 1e-9);
}

// A half circle of 20 m/s radius over 0-6 km: winds from the east at the
// ground turning through the south-southwest at 3 km to the west at 6 km
// (clockwise, veering), then constant; and its mirror image about the shear line, which
// backs. The mirror turns every vector product around: the right mover of
// the mirror is the mirror of the left mover, and its helicity is minus the
// left mover's helicity of the original.
TEST(Helicity, VeeringAndBackingHodographsHaveOppositeSigns) {
    std::vector<WindLevel> veering, backing;
    std::vector<HodographPoint> points;
    for (double h = 0; h <= 6000; h += 250) {
        const double a = h / 6000 * std::numbers::pi;
        points.push_back({h, 5 - 20 * std::cos(a), 20 * std::sin(a)});
    }
    for (double h = 6500; h <= 10000; h += 500) points.push_back({h, 25, 0});
    for (const HodographPoint& p : points) {
        veering.push_back(at_height(p.height_m, p.u_ms, p.v_ms));
        backing.push_back(at_height(p.height_m, p.u_ms, -p.v_ms));
    }
    const Kinematics v = winds_only(veering);
    const Kinematics b = winds_only(backing);
    ASSERT_TRUE(v.srh_0_1_m2s2 && v.srh_0_3_m2s2 && b.srh_0_1_m2s2 && b.srh_0_3_m2s2);
    EXPECT_GT(*v.srh_0_1_m2s2, 50);
    EXPECT_GT(*v.srh_0_3_m2s2, 150);
    EXPECT_LT(*b.srh_0_1_m2s2, -50);
    EXPECT_LT(*b.srh_0_3_m2s2, -150);
    // The shear does not see the mirror.
    EXPECT_NEAR(*v.bulk_shear_0_6_ms, *b.bulk_shear_0_6_ms, 1e-9);
    EXPECT_NEAR(*v.bulk_shear_0_6_ms, 40, 1e-9);
    // The mirror's right mover is the original's left mover mirrored.
    EXPECT_NEAR(*b.right_mover_u_ms, *v.left_mover_u_ms, 1e-9);
    EXPECT_NEAR(*b.right_mover_v_ms, -*v.left_mover_v_ms, 1e-9);
}

TEST(Winds, LevelsThatCannotBeUsedAreLeftOutWithANote) {
    std::vector<WindLevel> winds;
    for (double h = 0; h <= 10000; h += 500) winds.push_back(at_height(h, 5e-3 * h, 0));
    const Kinematics clean = winds_only(winds);
    std::vector<WindLevel> bad = winds;
    WindLevel fast = at_height(2750, 0, 0);
    fast.speed_ms = 151;
    WindLevel turned = at_height(4750, 0, 0);
    turned.direction_deg = 361;
    WindLevel nowhere;  // neither pressure nor height
    nowhere.speed_ms = 3;
    WindLevel nan_speed = at_height(5250, 0, 0);
    nan_speed.speed_ms = std::nan("");
    bad.insert(bad.begin() + 6, fast);
    bad.insert(bad.begin() + 11, turned);
    bad.push_back(nowhere);
    bad.push_back(nan_speed);
    const Kinematics k = winds_only(bad);
    EXPECT_EQ(k.wind_level_count, clean.wind_level_count);
    ASSERT_EQ(k.notes.size(), 4u);
    EXPECT_NE(k.notes[0].find("above 150 m/s"), std::string::npos) << k.notes[0];
    EXPECT_NE(k.notes[1].find("outside 0-360"), std::string::npos) << k.notes[1];
    EXPECT_NE(k.notes[2].find("neither a pressure nor a height"), std::string::npos) << k.notes[2];
    EXPECT_NE(k.notes[3].find("not a finite number"), std::string::npos) << k.notes[3];
    EXPECT_EQ(*k.bulk_shear_0_6_ms, *clean.bulk_shear_0_6_ms);
    EXPECT_EQ(*k.srh_0_3_m2s2, *clean.srh_0_3_m2s2);
}

TEST(Winds, ShallowWindsGiveEmptyValuesWithTheirReason) {
    std::vector<WindLevel> winds;
    for (double h = 0; h <= 4000; h += 500) winds.push_back(at_height(h, 5e-3 * h, 0));
    const Kinematics k = winds_only(winds);
    EXPECT_TRUE(k.bulk_shear_0_3_ms);
    EXPECT_FALSE(k.bulk_shear_0_6_ms);
    EXPECT_FALSE(k.right_mover_u_ms);
    EXPECT_FALSE(k.srh_0_1_m2s2);
    ASSERT_NE(k.reason("bulk_shear_0_6_ms"), nullptr);
    EXPECT_EQ(*k.reason("bulk_shear_0_6_ms"), "the winds end at 4000 m above the lowest level, below 6000 m");
    EXPECT_NE(k.reason("srh_0_1_m2s2")->find("below 6000 m"), std::string::npos);
    // Every empty value has its reason, every set value none.
    for (const IndexValue& v : kinematic_values(k)) EXPECT_EQ(v.value.has_value(), k.reason(v.name) == nullptr) << v.name;

    const Kinematics none = winds_only({});
    EXPECT_EQ(*none.reason("bulk_shear_0_1_ms"), "the sounding has fewer than two usable wind levels");
}

TEST(WindFile, ReadsItsLinesAndLeavesOutWhatItCannotRead) {
    const WindFile f = read_wind_file("# pressure height direction speed\r\n"
                                      "881.00 1099.00 200 11.992\n"
                                      "\n"
                                      "850 - 210 15\n"
                                      "- 9000 270 40.5\n"
                                      "700 3000 250\n"
                                      "600 4000 x 12\n"
                                      "500 5600 260 30");
    ASSERT_EQ(f.levels.size(), 4u);
    EXPECT_EQ(*f.levels[0].pressure_hpa, 881);
    EXPECT_EQ(*f.levels[0].height_m, 1099);
    EXPECT_EQ(f.levels[0].speed_ms, 11.992);
    EXPECT_FALSE(f.levels[1].height_m);
    EXPECT_FALSE(f.levels[2].pressure_hpa);
    EXPECT_EQ(f.levels[2].direction_deg, 270);
    EXPECT_EQ(f.levels[3].speed_ms, 30);  // the last line without its line end
    ASSERT_EQ(f.notes.size(), 2u);
    EXPECT_EQ(f.notes[0], "wind.dat line 6 is left out: 3 values, expected 4 (pressure height direction speed)");
    EXPECT_EQ(f.notes[1], "wind.dat line 7 is left out: a value that is not a number");
}

TEST(WindFile, TheReportGivesBothSetsTheirWinds) {
    const Sounding sounding =
        read_sounding_levels(testing::slurp(testing::soundings_dir() / "oun_19970617_00z" / "input.dat"));
    std::vector<WindLevel> winds;
    for (double h = 0; h <= 10000; h += 500) winds.push_back(at_height(h, 5e-3 * h, 2e-3 * h));
    Settings settings;
    settings.t_adjust_on = 1;
    settings.t_surface_c = 36;
    settings.t_adjust_top_hpa = 700;
    const IndicesReport report = indices_report(sounding, &settings, winds);
    ASSERT_TRUE(report.winds && report.adjusted && report.adjusted->winds);
    // The same winds: the same shear; the warmer ground: more CAPE, more SHIP.
    EXPECT_EQ(*report.winds->bulk_shear_0_6_ms, *report.adjusted->winds->bulk_shear_0_6_ms);
    EXPECT_NEAR(*report.winds->bulk_shear_0_6_ms, std::hypot(30, 12), 1e-9);
    ASSERT_TRUE(report.winds->ship && report.adjusted->winds->ship);
    EXPECT_GT(*report.adjusted->most_unstable.cape_jkg, *report.most_unstable.cape_jkg);
    EXPECT_GT(*report.adjusted->winds->ship, *report.winds->ship);
    EXPECT_FALSE(indices_report(sounding, &settings).winds);
    const std::string json = indices_json(report);
    EXPECT_NE(json.find("\"winds\": {\n    \"wind_level_count\": 21,\n    \"bulk_shear_0_1_ms\": 5.4,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\n    \"winds\": {\n      \"wind_level_count\": 21"), std::string::npos) << json;
}

// ---------------------------------------------------------------------------
// The observed soundings of the SARS hail database.

struct SourceLevel {
    double p, h, t, td, direction, speed_kt;
};

// The levels of an SPC %RAW% file (LEVEL, HGHT, TEMP, DWPT, WDIR, WSPD in
// knots, -9999 missing) or of a Wyoming TEXT:LIST page (PRES HGHT TEMP DWPT
// RELH MIXR DRCT SKNT ..., columns of 7 characters, blank missing).
std::vector<SourceLevel> source_levels(const std::string& text) {
    std::vector<SourceLevel> out;
    std::istringstream in(text);
    std::string line;
    const bool raw = text.find("%RAW%") != std::string::npos;
    bool inside = !raw;
    while (std::getline(in, line)) {
        if (raw) {
            if (line.find("%RAW%") != std::string::npos) {
                inside = true;
                continue;
            }
            if (line.find("%END%") != std::string::npos) break;
            if (!inside) continue;
            SourceLevel l{};
            if (std::sscanf(line.c_str(), " %lf , %lf , %lf , %lf , %lf , %lf", &l.p, &l.h, &l.t, &l.td, &l.direction,
                            &l.speed_kt) == 6)
                out.push_back(l);
        } else {
            const auto column = [&](std::size_t i) {
                if (line.size() < 7 * (i + 1)) return -9999.0;
                const std::string cell = line.substr(7 * i, 7);
                return cell.find_first_not_of(' ') == std::string::npos ? -9999.0 : std::stod(cell);
            };
            if (line.size() < 7 || line.find_first_not_of(" 0123456789.-") != std::string::npos ||
                line.find_first_of("0123456789") == std::string::npos)
                continue;
            out.push_back({column(0), column(1), column(2), column(3), column(6), column(7)});
        }
    }
    return out;
}

std::vector<WindLevel> source_winds(const std::vector<SourceLevel>& levels) {
    std::vector<WindLevel> winds;
    for (const SourceLevel& l : levels) {
        if (l.p == -9999 || l.direction == -9999 || l.speed_kt == -9999) continue;
        WindLevel w;
        w.pressure_hpa = l.p;
        if (l.h != -9999) w.height_m = l.h;
        w.direction_deg = l.direction;
        w.speed_ms = l.speed_kt * knot;
        winds.push_back(w);
    }
    return winds;
}

struct SarsRow {
    std::string name;
    std::map<std::string, double> values;
};

std::vector<SarsRow> sars_rows() {
    std::ifstream in(testing::soundings_dir() / "sars_parameters.tsv");
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header;
    {
        std::istringstream h(line);
        std::string cell;
        while (std::getline(h, cell, '\t')) header.push_back(cell);
    }
    std::vector<SarsRow> rows;
    while (std::getline(in, line)) {
        std::istringstream r(line);
        std::string cell;
        SarsRow row;
        for (std::size_t i = 0; std::getline(r, cell, '\t'); ++i) {
            if (i == 0) row.name = cell;
            else if (i >= 2 && i < header.size()) row.values[header[i]] = std::stod(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

struct Computed {
    Indices indices;
    Kinematics winds;
    double virtual_lapse_rate_700_500 = 0;  // K/km
};

// The lapse rate of the virtual temperature from 700 to 500 hPa, both levels
// of every sounding here.
double virtual_lapse_rate(const Sounding& s) {
    const std::vector<double> z =
        level_heights(s.pressure_hpa.values(), s.temperature_c.values(), s.dew_point_c.values());
    double tv700 = 0, tv500 = 0, z700 = 0, z500 = 0;
    for (int k = 1; k <= s.level_count; ++k) {
        const double p = s.pressure_hpa[k];
        if (p != 700 && p != 500) continue;
        const double w = thermo::mixing_ratio(thermo::saturation_vapour_pressure(s.dew_point_c[k]), p).value_or(0);
        const double tv = thermo::virtual_temperature(s.temperature_c[k] + thermo::kelvin, w);
        (p == 700 ? tv700 : tv500) = tv;
        (p == 700 ? z700 : z500) = z[static_cast<std::size_t>(k - 1)];
    }
    return (tv700 - tv500) / ((z500 - z700) / 1000);
}

Computed compute_case(const std::string& name) {
    const Sounding sounding = read_sounding_levels(testing::slurp(testing::soundings_dir() / name / "input.dat"));
    const std::string source = testing::slurp(testing::soundings_dir() / name / "source.txt");
    Computed c;
    c.indices = compute_indices(sounding);
    c.winds = compute_kinematics(sounding, c.indices, source_winds(source_levels(source)));
    c.virtual_lapse_rate_700_500 = virtual_lapse_rate(sounding);
    return c;
}

// The database computed its figures with its own parcel (a surface-based
// or most unstable parcel of its own choice of levels and virtual
// temperature), its own heights (the file's heights, ours are hypsometric
// from input.dat) and from winds of 1 knot (0.5 m/s) resolution; the
// tolerances allow for that:
//   - shear: 2 m/s or 8 % (a height difference of 50-100 m in a layer of
//     strong shear, 5-10 m/s per km, moves the wind at the layer's top by
//     0.5-1 m/s; the database's wind at the top of a layer may be from a
//     coarser interpolation),
//   - SRH 0-3 km: 25 m2/s2 plus 2.5 m/s times the 0-3 km shear (the database
//     does not give its storm motion; moving the storm motion by 2.5 m/s
//     across the 0-3 km shear vector changes SRH by 2.5 m/s times that
//     shear, and variants of the Bunkers method, point winds or layer means
//     for the shear vector, differ by that much),
//   - the 700-500 hPa lapse rate 0.15 K/km (one decimal in the table, and the
//     heights of 700 and 500 hPa); the database's figures are lapse rates of
//     the virtual temperature (ours of the temperature are 0.2-0.5 K/km
//     lower in moist air, where the two differ), so that one is compared,
//   - the 500 hPa temperature 0.15 C (one decimal),
//   - MUCAPE 15 % (the database's parcel and integration differ; the README
//     of tests/data/soundings finds surface CAPE 0.88-0.99 of the database's),
//   - the MU mixing ratio 0.6 g/kg (the choice of the most unstable level),
//   - SHIP 0.35 or 15 % (the product of the terms above). The database's
//     figures are the product with its limits but without the published
//     reductions (MUCAPE/1300 below 1300 J/kg, lapse rate/5.8 below
//     5.8 K/km, freezing level/2400 m below 2400 m): BOI, BUF and OTX have
//     MUCAPE below 1300 J/kg and SHIP of the plain product. Ours with those
//     reductions undone is compared.
// oun_19990504_00z is not the database's file but the Wyoming page of the
// same ascent, which ends at 269 hPa with the most unstable parcel still
// buoyant, and starts at 959 hPa: its MUCAPE, MU mixing ratio and SHIP are
// not those of the database's file and are left out of the comparison.
struct Tolerance {
    const char* column;
    double absolute, relative;
};
constexpr Tolerance tolerances[] = {
    {"0-3SH", 2, 0.08},    {"0-6SH", 2, 0.08},   {"0-9SH", 2, 0.08},   {"SRH3", 25, 0}, {"7-5 LR", 0.15, 0},
    {"500TEMP", 0.15, 0},  {"MUCAPE", 0, 0.15}, {"MUMR", 0.6, 0},     {"SHIP", 0.35, 0.15},
};

std::optional<double> ours(const Computed& c, const std::string& column) {
    const Kinematics& k = c.winds;
    if (column == "0-3SH") return k.bulk_shear_0_3_ms;
    if (column == "0-6SH") return k.bulk_shear_0_6_ms;
    if (column == "0-9SH") return k.bulk_shear_0_9_ms;
    if (column == "SRH3") return k.srh_0_3_m2s2;
    if (column == "7-5 LR") return c.virtual_lapse_rate_700_500;
    if (column == "500TEMP") return k.temperature_500_c;
    if (column == "MUCAPE") return c.indices.most_unstable.cape_jkg;
    if (column == "MUMR") return k.most_unstable_mixing_ratio_gkg;
    if (column == "SHIP") {
        const std::optional<double>& cape = c.indices.most_unstable.cape_jkg;
        if (!k.ship || !cape) return std::nullopt;
        double ship = *k.ship;
        if (*cape < 1300) ship /= *cape / 1300;
        if (*k.lapse_rate_700_500_kkm < 5.8) ship /= *k.lapse_rate_700_500_kkm / 5.8;
        if (*c.indices.freezing_level_m < 2400) ship /= *c.indices.freezing_level_m / 2400;
        return ship;
    }
    return std::nullopt;
}

TEST(SarsHailSoundings, ShearIsInMetresPerSecond) {
    // The table's shear against ours in m/s and in knots: the ratio tells the unit.
    double sum_ms = 0, sum_kt = 0;
    int n = 0;
    for (const SarsRow& row : sars_rows()) {
        const Computed c = compute_case(row.name);
        if (!c.winds.bulk_shear_0_6_ms) continue;
        sum_ms += std::abs(std::log(row.values.at("0-6SH") / *c.winds.bulk_shear_0_6_ms));
        sum_kt += std::abs(std::log(row.values.at("0-6SH") / (*c.winds.bulk_shear_0_6_ms / knot)));
        ++n;
    }
    ASSERT_EQ(n, 19);
    EXPECT_LT(sum_ms / n, 0.1);
    EXPECT_GT(sum_kt / n, 0.5);
}

TEST(SarsHailSoundings, AgreeWithTheDatabase) {
    const std::vector<SarsRow> rows = sars_rows();
    ASSERT_EQ(rows.size(), 19u);
    std::map<std::string, std::vector<double>> differences;
    std::map<std::string, int> within;
    std::printf("%-18s %8s %8s %8s %8s %8s %8s\n", "case", "0-6SH", "ours", "SRH3", "ours", "SHIP", "ours");
    for (const SarsRow& row : rows) {
        const Computed c = compute_case(row.name);
        SCOPED_TRACE(row.name);
        const auto show = [](const std::optional<double>& v) { return v ? *v : std::nan(""); };
        std::printf("%-18s %8.1f %8.1f %8.0f %8.0f %8.1f %8.2f\n", row.name.c_str(), row.values.at("0-6SH"),
                    show(c.winds.bulk_shear_0_6_ms), row.values.at("SRH3"), show(c.winds.srh_0_3_m2s2),
                    row.values.at("SHIP"), show(c.winds.ship));
        for (const Tolerance& t : tolerances) {
            const std::string column = t.column;
            if (row.name == "oun_19990504_00z" && (column == "MUCAPE" || column == "MUMR" || column == "SHIP"))
                continue;
            const double theirs = row.values.at(t.column);
            const std::optional<double> mine = ours(c, t.column);
            ASSERT_TRUE(mine) << t.column;
            const double d = *mine - theirs;
            differences[t.column].push_back(d);
            const double allowed = column == "SRH3" ? t.absolute + 2.5 * *c.winds.bulk_shear_0_3_ms
                                                    : std::max(t.absolute, t.relative * std::abs(theirs));
            const bool ok = std::abs(d) <= allowed;
            within[t.column] += ok ? 1 : 0;
            EXPECT_TRUE(ok) << t.column << ": database " << theirs << ", computed " << *mine;
        }
    }
    std::printf("%-8s %7s %12s %12s\n", "column", "within", "median |d|", "largest |d|");
    for (const Tolerance& t : tolerances) {
        std::vector<double> a = differences[t.column];
        for (double& x : a) x = std::abs(x);
        std::sort(a.begin(), a.end());
        std::printf("%-8s %4d/%zu %12.2f %12.2f\n", t.column, within[t.column], a.size(), a[a.size() / 2], a.back());
    }
}

// The effective inflow layer of an unstable afternoon sounding starts at the
// ground; SCP and STP are positive where helicity is large and the winds veer.
TEST(SarsHailSoundings, EffectiveLayerAndCompositesOfAnUnstableVeeringCase) {
    const Computed c = compute_case("inl_19950823_00z");
    ASSERT_TRUE(c.winds.effective_inflow_bottom_m && c.winds.effective_inflow_top_m);
    EXPECT_EQ(*c.winds.effective_inflow_bottom_m, 0);
    EXPECT_GT(*c.winds.effective_inflow_top_m, 500);
    ASSERT_TRUE(c.winds.effective_srh_m2s2 && c.winds.effective_bulk_shear_ms && c.winds.scp && c.winds.stp);
    EXPECT_GT(*c.winds.effective_srh_m2s2, 100);
    EXPECT_GT(*c.winds.scp, 1);
    EXPECT_GT(*c.winds.stp, 0);
    // The effective layer of an elevated case does not start at the ground.
    const Computed jan = compute_case("jan_20060130_12z");
    ASSERT_TRUE(jan.winds.effective_inflow_bottom_m);
    EXPECT_GT(*jan.winds.effective_inflow_bottom_m, 0);
}

}  // namespace
}  // namespace convcast

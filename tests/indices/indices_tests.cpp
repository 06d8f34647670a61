// The parcels and indices of made-up soundings: a worked example computed
// apart from the program, the definitions on soundings built for them, the
// reasons of empty values, the adjusted set, and soundings at the edges of
// what validates.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "indices/indices.h"
#include "indices/thermodynamics.h"
#include "sounding_fixture.h"

namespace convcast {
namespace {

using testing::sounding_of;

// Every empty value has a reason and every value that is set is finite and
// has none; the parcel paths are finite and rise.
void expect_consistent(const Indices& r, const std::string& what) {
    for (const IndexValue& v : index_values(r)) {
        if (v.value) {
            EXPECT_TRUE(std::isfinite(*v.value)) << what << ": " << v.name;
            EXPECT_EQ(r.reason(v.name), nullptr) << what << ": " << v.name << " is set and has a reason";
        } else {
            ASSERT_NE(r.reason(v.name), nullptr) << what << ": " << v.name << " is empty without a reason";
            EXPECT_FALSE(r.reason(v.name)->empty()) << what << ": " << v.name;
        }
    }
    for (const Parcel* p : {&r.surface, static_cast<const Parcel*>(&r.mixed_layer), &r.most_unstable})
        for (std::size_t i = 0; i < p->path.size(); ++i) {
            EXPECT_TRUE(std::isfinite(p->path[i].temperature_c) && std::isfinite(p->path[i].virtual_temperature_c))
                << what;
            if (i > 0) {
                EXPECT_LT(p->path[i].pressure_hpa, p->path[i - 1].pressure_hpa) << what;
            }
        }
}

// The worked example. Eight levels, the environment linear in ln p between
// them (temperature and mixing ratio):
//
//   p hPa    1000   900   850   700   500   300   200   150
//   T C        30    22    18     6   -12   -40   -56   -58
//   Td C       22    16    12    -4   -30   -55   -75   -80
//
// Surface parcel (1000 hPa, 30 C, 22 C), by Bolton (1980):
//   es(22 C) = 6.112 exp(17.67 * 22 / 265.5) = 26.40 hPa (eq. 10),
//   w = 0.622 es / (1000 - es) = 16.885 g/kg;
//   TL = 1 / (1 / (295.15 - 56) + ln(303.15 / 295.15) / 800) + 56 = 293.253 K (eq. 15);
//   kappa = 0.2854 (1 - 0.28e-3 * 16.885) = 0.28405,
//   pL = 1000 (293.253 / 303.15)^(1 / 0.28405) = 889.72 hPa;
//   thetaE = 353.47 K (eq. 43).
// Heights by the hypsometric equation with the mean virtual temperature of
// each layer: 0, 930.8, 1424.6, 3052.3, 5716.7, 9412.9, 12085.0, 13905.1 m;
// within a layer the virtual temperature is linear in ln p, so that the
// height x = ln(p_k / p) above level k is z_k + Rd/g x (Tv_k + Tv(p)) / 2.
// A python3 script, written apart from the program, then followed the parcel
// on 40000 equal steps of ln p from 1000 to 150 hPa (bisection of eq. 43 for
// the saturated temperature above the LCL) and integrated
// Rd (Tv parcel - Tv environment) d ln p: LCL at 1030.6 m; LFC 882.52 hPa
// (1101.1 m); EL 180.03 hPa (12752.4 m); CAPE 4250.0 J/kg; CIN -5.49 J/kg.
// By hand, the rule of thumb 125 m per kelvin of dew-point depression puts
// the LCL near 1000 m.
//
// Indices by hand: K = (18 + 12) + 12 - (6 + 4) = 32; cross totals 12 + 12 = 24;
// vertical totals 18 + 12 = 30; totals 54. Freezing level: T reaches 0 C a
// third of the way from 700 to 500 hPa in ln p, at p = 625.73 hPa, x = 0.11216;
// Tv is 279.838 K at 700 hPa and 261.251 K at 500 hPa, 273.642 K there; the
// height is 3052.3 + 29.270 * 0.11216 * (279.838 + 273.642) / 2 = 3960.8 m.
// Precipitable water: the level mixing ratios are 16.885, 12.816,
// 10.428, 4.070, 0.636, 0.073, 0.007, 0.005 g/kg; the trapezoidal sum is
// 3699.1 g/kg hPa, times 100 / 9.80665 / 1000 = 37.72 mm. Thickness
// 1000-500 hPa: 5716.7 m.
const std::vector<SoundingLevel> worked_example = {{1000, 30, 22}, {900, 22, 16},   {850, 18, 12},   {700, 6, -4},
                                           {500, -12, -30}, {300, -40, -55}, {200, -56, -75}, {150, -58, -80}};

TEST(Indices, WorkedExample) {
    const Indices r = compute_indices(sounding_of(worked_example));
    expect_consistent(r, "worked example");
    const Parcel& s = r.surface;
    EXPECT_DOUBLE_EQ(*s.start_pressure_hpa, 1000);
    EXPECT_NEAR(*s.lcl_temperature_k, 293.253, 0.001);
    EXPECT_NEAR(*s.lcl_pressure_hpa, 889.72, 0.01);
    EXPECT_NEAR(*s.lcl_height_m, 1030.6, 0.5);
    EXPECT_NEAR(*s.lfc_pressure_hpa, 882.52, 0.3);
    EXPECT_NEAR(*s.lfc_height_m, 1101.1, 3);
    EXPECT_NEAR(*s.el_pressure_hpa, 180.03, 0.3);
    EXPECT_NEAR(*s.el_height_m, 12752.4, 5);
    EXPECT_NEAR(*s.cape_jkg, 4250.0, 0.002 * 4250);
    EXPECT_NEAR(*s.cin_jkg, -5.49, 0.1);

    EXPECT_DOUBLE_EQ(*r.k_index, 32);
    EXPECT_DOUBLE_EQ(*r.cross_totals, 24);
    EXPECT_DOUBLE_EQ(*r.vertical_totals, 30);
    EXPECT_DOUBLE_EQ(*r.totals_totals, 54);
    EXPECT_NEAR(*r.freezing_level_m, 3960.8, 0.1);
    EXPECT_NEAR(*r.precipitable_water_mm, 37.72, 0.005);
    EXPECT_NEAR(*r.thickness_1000_500_m, 5716.7, 0.1);
    // The wet bulb of moist air reaches 0 C below the temperature.
    EXPECT_GT(*r.wet_bulb_zero_m, 2000);
    EXPECT_LT(*r.wet_bulb_zero_m, *r.freezing_level_m);
    // The most unstable parcel of this sounding is the surface one.
    EXPECT_DOUBLE_EQ(*r.most_unstable.start_pressure_hpa, 1000);
    EXPECT_DOUBLE_EQ(*r.most_unstable.cape_jkg, *s.cape_jkg);
    // The path starts at the surface, passes the LCL at its temperature, and
    // ends at the top.
    ASSERT_FALSE(s.path.empty());
    EXPECT_DOUBLE_EQ(s.path.front().pressure_hpa, 1000);
    EXPECT_DOUBLE_EQ(s.path.front().temperature_c, 30);
    EXPECT_DOUBLE_EQ(s.path.back().pressure_hpa, 150);
    bool passes_lcl = false;
    for (const ParcelPoint& x : s.path)
        if (x.pressure_hpa == *s.lcl_pressure_hpa) {
            passes_lcl = true;
            EXPECT_NEAR(x.temperature_c + thermo::kelvin, *s.lcl_temperature_k, 1e-9);
        }
    EXPECT_TRUE(passes_lcl);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.level_count, 8);
}

// A well-mixed lowest kilometre (constant potential temperature and mixing
// ratio) has exactly those means, and its mixed-layer parcel is the surface
// parcel.
TEST(Indices, MixedLayerOfAWellMixedLayer) {
    const double theta = 300;
    const double w = 0.010;
    std::vector<SoundingLevel> levels;
    for (double p : {1000.0, 980.0, 960.0, 940.0, 920.0, 900.0}) {
        const double t = thermo::dry_adiabat_temperature(theta, p) - thermo::kelvin;
        const double td = *thermo::dew_point_of_vapour_pressure(thermo::vapour_pressure_of_mixing_ratio(w, p));
        levels.push_back({p, t, td});
    }
    for (const SoundingLevel& l : std::vector<SoundingLevel>{{700, -2, -20}, {500, -20, -40}, {300, -45, -60}}) levels.push_back(l);
    const Indices r = compute_indices(sounding_of(levels));
    expect_consistent(r, "well mixed");
    EXPECT_NEAR(*r.mixed_layer.mean_potential_temperature_k, theta, 1e-9);
    EXPECT_NEAR(*r.mixed_layer.mean_mixing_ratio_gkg, 10, 1e-9);
    EXPECT_NEAR(*r.mixed_layer.lcl_pressure_hpa, *r.surface.lcl_pressure_hpa, 1e-9);
    EXPECT_NEAR(*r.mixed_layer.lcl_temperature_k, *r.surface.lcl_temperature_k, 1e-9);
    // The lifted index is the 500 hPa difference of environment and parcel.
    ASSERT_FALSE(r.mixed_layer.path.empty());
    for (const ParcelPoint& x : r.mixed_layer.path)
        if (x.pressure_hpa == 500) {
            EXPECT_NEAR(*r.lifted_index, -20 - x.temperature_c, 1e-9);
        }
}

// The most unstable parcel starts at the level of largest thetaE within
// 300 hPa of the ground: here the moist layer above a cold, dry surface
// inversion. A moister level beyond 300 hPa is not looked at.
TEST(Indices, MostUnstableParcelIsTheLevelOfLargestThetaE) {
    const Indices elevated = compute_indices(
        sounding_of({{1000, 2, -10}, {950, 8, 0}, {900, 16, 14}, {850, 13, 11}, {700, 2, -5}, {500, -15, -30}}));
    EXPECT_DOUBLE_EQ(*elevated.most_unstable.start_pressure_hpa, 900);
    EXPECT_GT(*elevated.most_unstable.cape_jkg, *elevated.surface.cape_jkg);
    const Indices beyond = compute_indices(
        sounding_of({{1000, 20, 10}, {900, 12, 4}, {800, 4, -4}, {650, 20, 19}, {500, -15, -30}}));
    EXPECT_DOUBLE_EQ(*beyond.most_unstable.start_pressure_hpa, 1000);
}

bool contains(const std::string* text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

// Values that cannot be had, and why.
TEST(Indices, EmptyValuesSayWhy) {
    const struct Case {
        std::string what;
        std::vector<SoundingLevel> levels;
        std::vector<std::string> names;  // empty values
        std::string reason;              // part of each of their reasons
    } cases[] = {
        {"ends at 600 hPa",
         {{1000, 20, 10}, {850, 10, 5}, {700, 2, -5}, {600, -5, -15}},
         {"lifted_index", "lifted_index_virtual", "showalter_index", "k_index", "cross_totals", "vertical_totals",
          "totals_totals", "thickness_1000_500_m"},
         "the sounding ends below 500 hPa (at 600 hPa)"},
        {"starts at 800 hPa",
         {{800, 20, 5}, {700, 12, 0}, {500, -8, -25}, {300, -38, -50}},
         {"showalter_index", "k_index", "cross_totals", "vertical_totals", "totals_totals"},
         "the sounding starts above 850 hPa (at 800 hPa)"},
        {"starts at 950 hPa",
         {{950, 20, 5}, {850, 12, 0}, {700, 2, -8}, {500, -15, -30}},
         {"thickness_1000_500_m"},
         "the sounding starts above 1000 hPa (at 950 hPa)"},
        {"stable",
         {{1000, 10, 0}, {900, 14, -5}, {700, 10, -20}, {500, -2, -30}, {300, -25, -50}},
         {"surface.lfc_pressure_hpa", "surface.lfc_height_m", "surface.el_pressure_hpa", "surface.el_height_m"},
         "the parcel is nowhere warmer than the environment above its LCL"},
        {"cut off at 300 hPa",
         {{1000, 30, 22}, {900, 22, 16}, {850, 18, 12}, {700, 6, -4}, {500, -12, -30}, {300, -40, -55}},
         {"surface.el_pressure_hpa", "surface.el_height_m"},
         "the parcel is still warmer than the environment at the top of the sounding (300 hPa)"},
        {"shallow",
         {{1000, 20, 10}, {990, 19, 9}},
         {"mixed_layer.cape_jkg", "mixed_layer.mean_potential_temperature_k", "mixed_layer.mean_mixing_ratio_gkg"},
         "less than the 500 m of the mixed layer"},
        {"dry and deep LCL",
         {{1000, 30, -30}, {900, 20, -35}, {800, 11, -40}},
         {"surface.lcl_height_m", "surface.lfc_pressure_hpa"},
         "the top of the sounding (800 hPa)"},
        {"warm throughout",
         {{1000, 30, 20}, {900, 24, 15}, {800, 18, 10}},
         {"freezing_level_m", "wet_bulb_zero_m"},
         "stays above 0 C up to the top of the sounding (800 hPa)"},
        {"first level too warm",
         {{1000, 75, 10}, {900, 24, 15}, {800, 18, 10}},
         {"surface.start_pressure_hpa", "k_index", "precipitable_water_mm", "freezing_level_m"},
         "fewer than two levels can be used: level 1 has the temperature 75 C, above 60 C"},
    };
    for (const Case& c : cases) {
        const Indices r = compute_indices(sounding_of(c.levels));
        expect_consistent(r, c.what);
        for (const std::string& name : c.names) {
            EXPECT_TRUE(contains(r.reason(name), c.reason))
                << c.what << ": " << name << ": " << (r.reason(name) ? *r.reason(name) : "no reason");
        }
    }
}

// Without a free convection level CAPE and CIN are 0; the surface below
// freezing puts the freezing level at the ground.
TEST(Indices, StableColdSounding) {
    const Indices r =
        compute_indices(sounding_of({{1000, -5, -8}, {900, 1, -6}, {700, -6, -20}, {500, -25, -40}, {300, -50, -60}}));
    expect_consistent(r, "cold");
    EXPECT_EQ(*r.surface.cape_jkg, 0);
    EXPECT_EQ(*r.surface.cin_jkg, 0);
    EXPECT_EQ(*r.freezing_level_m, 0);
    EXPECT_EQ(*r.wet_bulb_zero_m, 0);
}

// A level out of range ends the levels used, with a note; the indices of the
// rest stay.
TEST(Indices, LevelsBeyondTheRangeAreLeftOut) {
    std::vector<SoundingLevel> levels = worked_example;
    levels[5].dew_point_c = -160;  // 300 hPa
    const Indices r = compute_indices(sounding_of(levels));
    expect_consistent(r, "dew point -160");
    EXPECT_EQ(r.level_count, 5);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("levels 6 to 8 are left out: level 6 has the dew point -160 C, below -150 C"),
              std::string::npos)
        << r.notes[0];
    EXPECT_DOUBLE_EQ(*r.k_index, 32);
    EXPECT_TRUE(contains(r.reason("surface.el_pressure_hpa"), "at the top of the sounding (500 hPa)"));
}

TEST(Indices, PlainTablesGiveTheSameAsTheSounding) {
    std::vector<double> p, t, td;
    for (const SoundingLevel& l : worked_example) {
        p.push_back(l.pressure_hpa);
        t.push_back(l.temperature_c);
        td.push_back(l.dew_point_c);
    }
    const Indices a = compute_indices(p, t, td);
    const Indices b = compute_indices(sounding_of(worked_example));
    const std::vector<IndexValue> va = index_values(a), vb = index_values(b);
    ASSERT_EQ(va.size(), vb.size());
    for (std::size_t i = 0; i < va.size(); ++i) EXPECT_EQ(va[i].value, vb[i].value) << va[i].name;
    td.pop_back();
    EXPECT_THROW((void)compute_indices(p, t, td), std::invalid_argument);
    // Levels out of order (the plain tables are not validated) end the levels used.
    std::swap(p[3], p[4]);
    td.push_back(-80);
    EXPECT_EQ(compute_indices(p, t, td).level_count, 4);
}

// The adjusted set: the run's taper of temperature and dew point applied to
// every level, in pressure, to zero at the top pressure.
TEST(Indices, AdjustedSet) {
    const Sounding s = sounding_of(worked_example);
    EXPECT_FALSE(indices_report(s).adjusted);
    Settings settings;
    EXPECT_FALSE(indices_report(s, &settings).adjusted);  // both adjustments off

    settings.t_adjust_on = 1;
    settings.t_surface_c = 34;
    settings.t_adjust_top_hpa = 800;
    const IndicesReport warmer = indices_report(s, &settings);
    ASSERT_TRUE(warmer.adjusted);
    expect_consistent(*warmer.adjusted, "adjusted");
    ASSERT_FALSE(warmer.adjusted->surface.path.empty());
    EXPECT_DOUBLE_EQ(warmer.adjusted->surface.path.front().temperature_c, 34);
    EXPECT_DOUBLE_EQ(*warmer.surface.cape_jkg, *compute_indices(s).surface.cape_jkg);
    EXPECT_GT(*warmer.adjusted->surface.cape_jkg, *warmer.surface.cape_jkg);
    // 850 hPa gets (34 - 30) (850 - 800) / (1000 - 800) = 1 K more: the
    // vertical totals grow by 1; 500 hPa is above the top and unchanged.
    EXPECT_NEAR(*warmer.adjusted->vertical_totals, 31, 1e-9);

    // A dew point brought above the temperature is taken as the temperature.
    Settings moist;
    moist.td_adjust_on = 1;
    moist.td_surface_c = 33;
    moist.td_adjust_top_hpa = 900;
    const IndicesReport saturated = indices_report(s, &moist);
    ASSERT_TRUE(saturated.adjusted);
    expect_consistent(*saturated.adjusted, "saturated");
    ASSERT_FALSE(saturated.adjusted->notes.empty());
    EXPECT_NE(saturated.adjusted->notes[0].find("the dew point above the temperature at 1 level"), std::string::npos)
        << saturated.adjusted->notes[0];
    EXPECT_NEAR(*saturated.adjusted->surface.lcl_pressure_hpa, 1000, 1e-6);
}

// Soundings that validate but lie at or beyond the edges of the atmosphere:
// every value is finite or empty with a reason, and the work ends.
TEST(Indices, EdgesOfWhatValidates) {
    std::vector<SoundingLevel> fine;  // 3000 levels, 0.3 hPa apart
    for (int i = 0; i < 3000; ++i) fine.push_back({1000 - 0.3 * i, 25 - 0.01 * i, 15 - 0.02 * i});
    std::vector<SoundingLevel> deep;  // to a millionth of a hPa
    for (double p = 1000; p > 1e-6; p /= 3) deep.push_back({p, std::max(-80.0, 20 - 0.02 * (1000 - p)), -100});
    const struct Case {
        std::string what;
        std::vector<SoundingLevel> levels;
    } cases[] = {
        {"two levels", {{1000, 20, 10}, {999, 20, 10}}},
        {"isothermal and saturated", {{1000, 10, 10}, {900, 10, 10}, {700, 10, 10}, {500, 10, 10}, {300, 10, 10}}},
        {"dew points at the lower limit", {{1000, 20, -150}, {700, 0, -150}, {400, -30, -150}}},
        {"hot and moist", {{1100, 59, 58}, {1000, 50, 49}, {500, 30, 29}, {100, 0, -1}}},
        {"very cold", {{1000, -140, -149}, {500, -140, -149}, {100, -149, -150}}},
        {"tiny pressures", {{1e-3, -50, -90}, {1e-6, -50, -90}, {1e-12, -50, -90}}},
        {"huge range", {{1000, 20, 10}, {1e-280, -50, -100}}},
        {"absurd temperatures", {{1000, 1e300, -1e300}, {900, 0, -1}}},
        {"below absolute zero higher up", {{1000, 20, 10}, {900, 10, 5}, {800, -300, -400}}},
        {"superadiabatic", {{1000, 45, 25}, {990, 20, 10}, {500, -10, -20}, {200, -50, -60}}},
        {"fine", fine},
        {"deep", deep},
    };
    for (const Case& c : cases) {
        const IndicesReport r = indices_report(sounding_of(c.levels));
        expect_consistent(r, c.what);
        Settings settings;
        settings.t_adjust_on = 1;
        settings.td_adjust_on = 1;
        settings.t_surface_c = 1e9;
        settings.td_surface_c = -1e9;
        settings.t_adjust_top_hpa = 0;
        settings.td_adjust_top_hpa = -5;
        const IndicesReport adjusted = indices_report(sounding_of(c.levels), &settings);
        ASSERT_TRUE(adjusted.adjusted) << c.what;
        expect_consistent(*adjusted.adjusted, c.what + ", adjusted");
        const std::string json = indices_json(adjusted);
        EXPECT_EQ(json.find("nan"), std::string::npos) << c.what;
        EXPECT_EQ(json.find("inf"), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace convcast

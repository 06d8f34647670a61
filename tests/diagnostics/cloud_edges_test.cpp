// find_cloud_edges: the cloud-water and hail tops, the cloud top and the base.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "diagnostics_test_support.h"

namespace convcast {
namespace {

struct EdgeCase {
    std::string name;
    std::vector<double> cloud_water, hail;  // levels 1..5
    double water_top, hail_top, top, base;  // km
};

constexpr double w = 2e-5;  // cloud or hail well above the threshold of 1e-05
const double below = std::nextafter(1e-05, 0.0);

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// Levels are 500 m apart: level k is at 0.5 (k - 1) km.
const std::vector<EdgeCase> edge_cases = {
    {"OneLayer", {0, w, w, 0, 0}, {0, 0, 0, 0, 0}, 1.5, 0, 1.5, 0.5},
    {"ThresholdCounts", {0, 1e-05, 1e-05, 0, 0}, {0, 0, 0, 0, 0}, 1.5, 0, 1.5, 0.5},
    {"JustBelowThresholdDoesNot", {0, 1e-05, below, 0, 0}, {0, 0, 0, 0, 0}, 1.0, 0, 1.0, 0.5},
    {"HailAboveTheCloudRaisesTheTop", {0, w, 0, 0, 0}, {0, w, w, w, 0}, 1.0, 2.0, 2.0, 0.5},
    {"HailBelowTheCloudTopLeavesIt", {0, w, w, w, 0}, {0, w, 0, 0, 0}, 2.0, 1.0, 2.0, 0.5},
    {"NoCloudWaterTopNoCloudTop", {0, 0, 0, 0, 0}, {0, w, 0, 0, 0}, 0, 1.0, 0, 0},
    // Cloud water up to level nz has no level above it: no top at all.
    {"CloudReachingTheTopLevel", {0, 0, w, w, w}, {0, w, 0, 0, 0}, 0, 1.0, 0, 1.0},
    {"SeveralLayersLowestCounts", {0, w, 0, w, 0}, {0, 0, 0, 0, 0}, 1.0, 0, 1.0, 0.5},
    // Water down to level 1 has no base edge; the base is put 0.2 km below the top.
    {"WaterDownToTheGround", {w, w, 0, 0, 0}, {0, 0, 0, 0, 0}, 1.0, 0, 1.0, 1.0 - 0.2},
    // ...unless a higher layer has a base edge, which then stands, above the top.
    {"GroundLayerUnderAnotherLayer", {w, 0, w, 0, 0}, {0, 0, 0, 0, 0}, 0.5, 0, 0.5, 1.0},
};

class CloudEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(CloudEdges, TopsAndBase) {
    const EdgeCase& e = GetParam();
    ModelColumn c = testing::five_levels();
    for (int k = 1; k <= 5; ++k) {
        c.cloud_water[k] = e.cloud_water[k - 1];
        c.hail[k] = e.hail[k - 1];
    }
    c.cloud_water_top_km = c.hail_top_km = c.cloud_top_km = c.cloud_base_km = 9;  // last step's values
    find_cloud_edges(c);
    EXPECT_EQ(c.cloud_water_top_km, e.water_top);
    EXPECT_EQ(c.hail_top_km, e.hail_top);
    EXPECT_EQ(c.cloud_top_km, e.top);
    EXPECT_EQ(c.cloud_base_km, e.base);
}

INSTANTIATE_TEST_SUITE_P(Columns, CloudEdges, ::testing::ValuesIn(edge_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace convcast

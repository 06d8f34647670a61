// The winds on the page: barbs along the Skew-T's right edge, the hodograph
// with its layers and storm motions, the shear, helicity and SHIP in the
// indices box; none of them without a wind.dat. Drawn barbs by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "indices/kinematics.h"
#include "program.h"
#include "sounding/sounding_file.h"
#include "test_support.h"
#include "tools/plot/hodograph.h"
#include "xml_reader.h"

namespace convcast {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::run_program;
using testing::ScratchDir;
using testing::slurp;
using testing::XmlElement;
using testing::XmlReader;

const XmlElement* by_id(const XmlElement& root, const std::string& id) {
    std::vector<const XmlElement*> all;
    root.collect(all);
    for (const XmlElement* e : all)
        if (auto it = e->attributes.find("id"); it != e->attributes.end() && it->second == id) return e;
    return nullptr;
}

std::vector<const XmlElement*> with_class(const XmlElement& within, const std::string& name, const std::string& cls) {
    std::vector<const XmlElement*> all, found;
    within.collect(all);
    for (const XmlElement* e : all)
        if (auto it = e->attributes.find("class"); e->name == name && it != e->attributes.end() && it->second == cls)
            found.push_back(e);
    return found;
}

std::vector<std::string> texts(const XmlElement& within) {
    std::vector<const XmlElement*> all;
    within.collect(all);
    std::vector<std::string> out;
    for (const XmlElement* e : all) {
        if (e->name != "text") continue;
        // Runs of spaces collapsed, as a renderer shows them.
        std::string text;
        for (const char ch : e->all_text())
            if (ch != ' ' || (!text.empty() && text.back() != ' ')) text += ch;
        out.push_back(text);
    }
    return out;
}

bool has_text(const XmlElement& within, const std::string& part) {
    for (const std::string& t : texts(within))
        if (t.find(part) != std::string::npos) return true;
    return false;
}

TEST(PlotWinds, ACaseWithWindsHasBarbsTheHodographAndTheShearInTheBox) {
    ScratchDir dir;
    const fs::path source = testing::soundings_dir() / "inl_19950823_00z" / "source.txt";
    ASSERT_EQ(run_program(dir.path(), {"init", "case", "--from", source.string()}, dir.path()).status, 0);
    const ProgramRun run = run_program(dir / "case", {"plot"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(dir / "case" / "case.svg");
    const auto root = XmlReader::parse(bytes);

    const XmlElement* barbs = by_id(*root, "wind-barbs");
    ASSERT_NE(barbs, nullptr);
    // One staff a barb, at least 4.5 mm apart: the 100 mm of the diagram
    // hold at most 23; this sounding's winds fill it from the ground up.
    const std::size_t lines = with_class(*barbs, "line", "barb").size();
    EXPECT_GT(lines, 20u);
    EXPECT_FALSE(with_class(*barbs, "polygon", "barb-flag").empty()) << "winds of 50 knots and more have pennants";

    const XmlElement* hodograph = by_id(*root, "hodograph");
    ASSERT_NE(hodograph, nullptr);
    for (const char* layer : {"hodo-01", "hodo-13", "hodo-36", "hodo-69"})
        EXPECT_EQ(with_class(*hodograph, "polyline", layer).size(), 1u) << layer;
    for (const char* text : {"RM", "LM", "Hodograph, m/s", "0-1", "6-9 km"}) EXPECT_TRUE(has_text(*hodograph, text)) << text;

    // The box: the values the indices give.
    const Sounding sounding = read_sounding_levels(slurp(dir / "case" / "input.dat"));
    const Indices ix = compute_indices(sounding);
    const Kinematics k = compute_kinematics(sounding, ix, read_wind_file(slurp(dir / "case" / "wind.dat")).levels);
    const XmlElement* box = by_id(*root, "indices");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(has_text(*box, "shear 0-6 " + fixed_text(*k.bulk_shear_0_6_ms, 1) + " m/s"));
    EXPECT_TRUE(has_text(*box, "SRH 0-3 " + fixed_text(*k.srh_0_3_m2s2, 0) + " m2/s2"));
    EXPECT_TRUE(has_text(*box, "SHIP " + fixed_text(*k.ship, 1)));
    EXPECT_TRUE(has_text(*box, "ML CAPE "));  // the others are still there
}

TEST(PlotWinds, WithoutWindsThePageIsAsBefore) {
    ScratchDir dir;
    testing::make_case(dir / "case", "oun_19970617_00z");
    ASSERT_EQ(run_program(dir / "case", {"plot"}, dir.path()).status, 0);
    const std::string bytes = slurp(dir / "case" / "case.svg");
    EXPECT_EQ(bytes.find("wind-barbs"), std::string::npos);
    EXPECT_EQ(bytes.find("hodograph"), std::string::npos);
    EXPECT_EQ(bytes.find("SHIP"), std::string::npos);
}

// The staff of a barb points to where the wind comes from; the feathers
// stand on its left, looking downwind; 65 knots are a pennant, a barb and a
// half barb.
TEST(PlotWinds, BarbsByHand) {
    const struct {
        double direction, knots;
        std::size_t lines, flags;
        double end_dx, end_dy;  // the staff's far end from the base, mm
    } cases[] = {{270, 65, 3, 1, -5.5, 0}, {0, 10, 2, 0, 0, -5.5}, {180, 5, 2, 0, 0, 5.5}, {90, 0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        PlotInput in;
        in.wind_barbs.push_back({500, c.direction, c.knots * 1852.0 / 3600.0});
        plot::Svg svg;
        const plot::Box box{0, 0, 100, 100};
        plot::draw_wind_barbs(svg, in, box, [](const plot::Box&, double) { return 50.0; });
        const std::string text = "<svg>" + svg.take() + "</svg>";
        const auto root = XmlReader::parse(text);
        const auto lines = with_class(*root, "line", "barb");
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(with_class(*root, "polygon", "barb-flag").size(), c.flags);
        if (c.lines == 0) {
            EXPECT_EQ(with_class(*root, "polyline", "barb").size(), 1u) << "calm: a circle";
            continue;
        }
        const XmlElement& staff = *lines.front();
        EXPECT_NEAR(std::stod(staff.attributes.at("x1")), 92.5, 1e-9);
        EXPECT_NEAR(std::stod(staff.attributes.at("y1")), 50, 1e-9);
        EXPECT_NEAR(std::stod(staff.attributes.at("x2")) - 92.5, c.end_dx, 0.01);
        EXPECT_NEAR(std::stod(staff.attributes.at("y2")) - 50, c.end_dy, 0.01);
        // A west wind's feathers point north (up the page), a north wind's east.
        const XmlElement& feather = *lines.back();
        const double fx = std::stod(feather.attributes.at("x2")) - std::stod(feather.attributes.at("x1"));
        const double fy = std::stod(feather.attributes.at("y2")) - std::stod(feather.attributes.at("y1"));
        if (c.direction == 270) {
            EXPECT_LT(fy, 0);
        }
        if (c.direction == 0) {
            EXPECT_GT(fx, 0);
        }
    }
}

}  // namespace
}  // namespace convcast

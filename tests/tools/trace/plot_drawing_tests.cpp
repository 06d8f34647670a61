// What the page is drawn with: the SVG writer's numbers and elements, and
// the contour lines of a grid, on inputs small enough to work out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tools/plot/contours.h"
#include "tools/plot/svg_writer.h"

namespace convcast::plot {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SvgWriter, CoordinatesHaveTwoDecimalsAtMostAndStayNearThePage) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},         {3, "3"},          {100, "100"},       {12.5, "12.5"},   {7.006, "7.01"},
        {-2.25, "-2.25"}, {-0.004, "0"},     {1e6, "100000"},    {-1e7, "-100000"}, {nan, "0"},
        {inf, "0"},       {-inf, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(num(c.value), c.text) << c.value;
}

TEST(SvgWriter, LabelsKeepTheirDecimalsAndNameWhatIsNoNumber) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {60, 1, "60.0"},  {13.8, 1, "13.8"}, {1000, 0, "1000"}, {-0.04, 1, "0.0"},     {-0.06, 1, "-0.1"},
        {-40, 0, "-40"},  {nan, 1, "NaN"},   {2e9, 0, "≥ 1e9"}, {-3e9, 1, "≤ -1e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(label_number(c.value, c.decimals), c.text) << c.value;
}

TEST(SvgWriter, EscapesTheXmlSpecialsAndDropsControlCharacters) {
    EXPECT_EQ(escape_xml("r&d <\"a\"> 'b'\x01\tc\x1f"), "r&amp;d &lt;&quot;a&quot;&gt; &apos;b&apos;\tc");
    EXPECT_EQ(escape_xml("Прогноз ≥ 1"), "Прогноз ≥ 1");
}

TEST(SvgWriter, WritesEachElementExactly) {
    Svg svg;
    svg.open_group("id=\"panel\"");
    svg.clip_path("panel-clip", Box{18, 31, 128.5, 108});
    svg.line({1, 2.5}, {3.126, -4}, "isobar");
    // The point that is not a number breaks the line; a run of one point is no line.
    svg.polyline({{0, 0}, {1, 1}, {nan, 2}, {3, 3}, {4, 4.5}, {5, inf}, {6, 6}}, "dry");
    svg.rect(10, 251, 190, 40, "box");
    svg.text({14, 256.5}, "a < b", "caption");
    svg.text({20, 30}, "Pressure, hPa", "axis-title", "middle", "transform=\"rotate(-90 20 30)\"");
    svg.close_group();
    EXPECT_EQ(svg.take(),
              "<g id=\"panel\">\n"
              "<clipPath id=\"panel-clip\"><rect x=\"18\" y=\"31\" width=\"128.5\" height=\"108\"/></clipPath>\n"
              "<line x1=\"1\" y1=\"2.5\" x2=\"3.13\" y2=\"-4\" class=\"isobar\"/>\n"
              "<polyline class=\"dry\" points=\"0,0 1,1\"/>\n"
              "<polyline class=\"dry\" points=\"3,3 4,4.5\"/>\n"
              "<rect x=\"10\" y=\"251\" width=\"190\" height=\"40\" class=\"box\"/>\n"
              "<text x=\"14\" y=\"256.5\" class=\"caption\">a &lt; b</text>\n"
              "<text x=\"20\" y=\"30\" class=\"axis-title\" text-anchor=\"middle\" "
              "transform=\"rotate(-90 20 30)\">Pressure, hPa</text>\n"
              "</g>\n");
}

// A grid over `xs` and `ys` with the values given row by row, the first row at ys[0].
Grid grid(std::vector<double> xs, std::vector<double> ys, const std::vector<std::vector<double>>& rows) {
    Grid g{std::move(xs), std::move(ys), {}};
    g.values.assign(g.xs.size() * g.ys.size(), 0);
    for (std::size_t j = 0; j < g.ys.size(); ++j)
        for (std::size_t i = 0; i < g.xs.size(); ++i) g.values[i * g.ys.size() + j] = rows[j][i];
    return g;
}

bool before(Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

std::string text_of(const std::vector<Point>& points, bool closed) {
    std::string text = closed ? "closed" : "open";
    for (const Point& p : points) {
        text += ' ';
        text += label_number(p.x, 3);
        text += ',';
        text += label_number(p.y, 3);
    }
    return text;
}

// The lines in a form that does not depend on where a line starts, which way
// it runs or in what order the lines come: a closed line starts at its lowest
// point, without the repeated one at the end, and goes on to the lower of its
// two neighbours; an open line starts at its lower end.
std::vector<std::string> normalised(std::vector<std::vector<Point>> lines) {
    std::vector<std::string> texts;
    for (auto& line : lines) {
        const bool closed = line.size() > 2 && line.front().x == line.back().x && line.front().y == line.back().y;
        if (closed) {
            line.pop_back();
            std::rotate(line.begin(), std::min_element(line.begin(), line.end(), before), line.end());
            if (before(line.back(), line[1])) std::reverse(line.begin() + 1, line.end());
        } else if (before(line.back(), line.front())) {
            std::reverse(line.begin(), line.end());
        }
        texts.push_back(text_of(line, closed));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(Contours, LinesCrossTheCellEdgesWhereTheValuesInterpolateToTheLevel) {
    const std::vector<double> ramp = {0, 1, 2};
    const struct {
        const char* name;
        Grid grid;
        double level;
        std::vector<std::string> lines;
    } cases[] = {
        // Crossings a quarter of the way from 0 to 4, on edges of unequal lengths.
        {"single peak", grid({0, 2, 3}, {10, 11, 13}, {{0, 0, 0}, {0, 4, 0}, {0, 0, 0}}), 1,
         {"closed 0.500,11.000 2.000,10.250 2.750,11.000 2.000,12.500"}},
        {"two peaks", grid({0, 1, 2, 3, 4}, {0, 1, 2}, {{0, 0, 0, 0, 0}, {0, 4, 0, 4, 0}, {0, 0, 0, 0, 0}}), 1,
         {"closed 0.250,1.000 1.000,0.250 1.750,1.000 1.000,1.750",
          "closed 2.250,1.000 3.000,0.250 3.750,1.000 3.000,1.750"}},
        {"ramp", grid({0, 1, 2}, {0, 1, 2}, {ramp, ramp, ramp}), 1.5, {"open 1.500,0.000 1.500,1.000 1.500,2.000"}},
        // A value equal to the level counts as at or above it.
        {"ramp at a grid value", grid({0, 1, 2}, {0, 1, 2}, {ramp, ramp, ramp}), 1,
         {"open 1.000,0.000 1.000,1.000 1.000,2.000"}},
        // The cells around a value that is not a number are left out.
        {"ramp with a gap", grid({0, 1, 2}, {0, 1, 2, 3}, {{0, 1, nan}, ramp, ramp, ramp}), 1.5,
         {"open 1.500,1.000 1.500,2.000 1.500,3.000"}},
        // Saddles: the mean of the corners, 0.5, is at or above the level, so the high corners are joined...
        {"saddle joined", grid({0, 1}, {0, 1}, {{1, 0}, {0, 1}}), 0.5,
         {"open 0.000,0.500 0.500,1.000", "open 0.500,0.000 1.000,0.500"}},
        // ... or below it, and each high corner has a line of its own.
        {"saddle apart", grid({0, 1}, {0, 1}, {{1, 0}, {0, 1}}), 0.75,
         {"open 0.000,0.250 0.250,0.000", "open 0.750,1.000 1.000,0.750"}},
        {"level above all", grid({0, 1, 2}, {0, 1, 2}, {ramp, ramp, ramp}), 5, {}},
        {"one column", grid({0}, {0, 1, 2}, {{0}, {3}, {0}}), 1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(contour_lines(c.grid, c.level)), c.lines) << c.name;
}

TEST(Contours, AClosedLineEndsAtItsFirstPoint) {
    const auto lines = contour_lines(grid({0, 2, 3}, {10, 11, 13}, {{0, 0, 0}, {0, 4, 0}, {0, 0, 0}}), 1);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_EQ(lines[0].front().x, lines[0].back().x);
    EXPECT_EQ(lines[0].front().y, lines[0].back().y);
}

}  // namespace
}  // namespace convcast::plot

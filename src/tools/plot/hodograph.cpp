/*
 * Draws the sounding's winds in two ways: as barbs along the right edge of a diagram and as a
 * hodograph in its own box. Both turn wind components or directions into page coordinates, where y
 * grows downwards, so north needs a minus sign. The hodograph first fixes its scale from the
 * strongest wind it has to show, then draws rings, layers, storm motions and key, later items
 * lying over earlier ones. The classes used here are defined by the style block, which the page
 * needs for either drawing.
 */
#include "tools/plot/hodograph.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace convcast::plot {

namespace {

// A nautical mile of 1852 m per hour, about 0.514 m/s.
constexpr double knot_ms = 1852.0 / 3600.0;
constexpr double degree = std::numbers::pi / 180;

// The styles of the winds' drawing, in the page's manner.
constexpr const char* wind_styles =
    "<style>\n"
    ".barb { stroke: #000; stroke-width: 0.25; fill: none; stroke-linecap: round; }\n"
    ".barb-flag { fill: #000; stroke: #000; stroke-width: 0.15; }\n"
    ".hodo-box { fill: #fff; fill-opacity: 0.9; stroke: #888; stroke-width: 0.2; }\n"
    ".hodo-ring { fill: none; stroke: #c8c8c8; stroke-width: 0.15; }\n"
    ".hodo-axis { stroke: #b0b0b0; stroke-width: 0.15; }\n"
    ".hodo-01 { stroke: #d01010; stroke-width: 0.55; fill: none; stroke-linejoin: round; }\n"
    ".hodo-13 { stroke: #0a8a2a; stroke-width: 0.55; fill: none; stroke-linejoin: round; }\n"
    ".hodo-36 { stroke: #d0a000; stroke-width: 0.55; fill: none; stroke-linejoin: round; }\n"
    ".hodo-69 { stroke: #2060c0; stroke-width: 0.55; fill: none; stroke-linejoin: round; }\n"
    ".hodo-rm { fill: #000; stroke: none; }\n"
    ".hodo-lm { fill: #fff; stroke: #000; stroke-width: 0.2; }\n"
    ".hodo-text { font-size: 1.9px; }\n"
    "</style>\n";

// A point turned by `a` radians clockwise on the page (y downwards).
Point turned(Point v, double a) {
    // Turning (0, -1), which points up, by 90 degrees gives (1, 0), which points right.
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

// Marks are set from the outer end of the staff inwards, pennants first, then full barbs, then the
// half. A wind of 33.4 m/s is 64.9 knots, rounded to 65: one pennant, one full barb and one half.
void barb(Svg& svg, Point base, double direction_deg, double speed_ms) {
    const double knots = 5 * std::round(speed_ms / knot_ms / 5);
    // The rounded speed is a multiple of 5, so this catches exactly 0, a wind under about 2.5
    // knots. The circle has 13 points 30 degrees apart, the last closing it on the first.
    if (knots < 2.5) {
        std::vector<Point> circle;
        for (int i = 0; i <= 12; ++i)
            circle.push_back({base.x + 0.7 * std::cos(i * std::numbers::pi / 6),
                              base.y + 0.7 * std::sin(i * std::numbers::pi / 6)});
        svg.polyline(circle, "barb");
        return;
    }
    constexpr double staff = 5.5, spacing = 0.8, feather = 2.2;
    // Towards where the wind comes from: north up, east right.
    const Point s{std::sin(direction_deg * degree), -std::cos(direction_deg * degree)};
    const Point f = turned(s, 60 * degree);  // the feathers, on the left looking downwind
    const auto along = [&](double d) { return Point{base.x + s.x * d, base.y + s.y * d}; };
    svg.line(base, along(staff), "barb");
    int pennants = static_cast<int>(knots) / 50;
    int full = (static_cast<int>(knots) % 50) / 10;
    const bool half = static_cast<int>(knots) % 10 >= 5;
    double d = staff;
    for (; pennants > 0; --pennants) {
        const Point a = along(d), b = along(d - spacing * 1.2);
        const Point tip{a.x + f.x * feather, a.y + f.y * feather};
        svg.polygon({a, tip, b}, "barb-flag");
        // A pennant covers 0.96 mm of the staff and the step is 1.2 mm, which leaves a small gap
        // before the next mark.
        d -= spacing * 1.5;
    }
    for (; full > 0; --full) {
        const Point a = along(d);
        svg.line(a, {a.x + f.x * feather, a.y + f.y * feather}, "barb");
        d -= spacing;
    }
    if (half) {
        // The exact comparison works because d still holds the value of staff unless a pennant or
        // full barb was drawn.
        if (d == staff) d -= spacing;  // a half barb alone stands off the end
        const Point a = along(d);
        svg.line(a, {a.x + f.x * feather / 2, a.y + f.y * feather / 2}, "barb");
    }
}

// The wind at height h (m), linear between the points; the first index at or above h.
Point wind_at(const HodographDrawing& h, double z) {
    // Heights must ascend. The first point at or above z closes the interval that holds it; a z
    // above the last point takes the wind there.
    for (std::size_t i = 1; i < h.height_m.size(); ++i) {
        if (h.height_m[i] < z) continue;
        const double span = h.height_m[i] - h.height_m[i - 1];
        // Two equal heights at the start would divide by zero; the upper point's wind is taken
        // instead.
        const double f = span > 0 ? (z - h.height_m[i - 1]) / span : 1;
        return {h.u_ms[i - 1] + f * (h.u_ms[i] - h.u_ms[i - 1]), h.v_ms[i - 1] + f * (h.v_ms[i] - h.v_ms[i - 1])};
    }
    return {h.u_ms.back(), h.v_ms.back()};
}

}  // namespace

void draw_wind_styles(Svg& svg) { svg.raw(wind_styles); }

void draw_wind_barbs(Svg& svg, const PlotInput& in, const Box& box, double (*y_of_pressure)(const Box&, double)) {
    if (in.wind_barbs.empty()) return;
    svg.open_group("id=\"wind-barbs\" clip-path=\"url(#skewt-clip)\"");
    const double x = box.right() - 7.5;
    // Starts far below the page so that the spacing test cannot reject the first barb.
    double last_y = 1e9;
    for (const WindBarb& w : in.wind_barbs) {
        if (w.pressure_hpa > 1050 || w.pressure_hpa < 100) continue;
        const double y = y_of_pressure(box, w.pressure_hpa);
        // Relies on the barbs coming lowest first, so that y shrinks from one to the next. After a
        // barb at y = 100, one at 97 is skipped and one at 95 is drawn. The last 4 mm under the
        // top edge stay free.
        if (last_y - y < 4.5 || y < box.top + 4) continue;
        last_y = y;
        barb(svg, {x, y}, w.direction_deg, w.speed_ms);
    }
    svg.close_group();
}

void draw_hodograph(Svg& svg, const HodographDrawing& h, const Box& box) {
    if (h.height_m.size() < 2) return;
    svg.open_group("id=\"hodograph\"");
    svg.rect(box.left, box.top, box.width, box.height, "hodo-box");
    // The scale: rings every 10 m/s out to the strongest wind below 9 km and the storm motions.
    double largest = 10;
    // Stops at the first height above 9000 m, the top of the highest coloured layer, so stronger
    // winds above do not shrink the drawing.
    for (std::size_t i = 0; i < h.height_m.size() && h.height_m[i] <= 9000; ++i)
        largest = std::max(largest, std::hypot(h.u_ms[i], h.v_ms[i]));
    // These tests ask whether the components are present; a motion of 0 m/s still counts.
    for (const auto& [u, v] : {std::pair{h.right_u_ms, h.right_v_ms}, std::pair{h.left_u_ms, h.left_v_ms}})
        if (u && v) largest = std::max(largest, std::hypot(*u, *v));
    // A largest wind of 34 m/s gives 4 rings. Since `largest` starts at 10 there is at least one
    // ring, and the scale below does not divide by zero.
    const double rings = std::ceil(largest / 10);
    const Point centre{box.left + box.width / 2, box.top + box.height / 2 + 1};
    // The outer ring stays 3 mm short of half the box. A 40 mm square with 4 rings gets (20 - 3) /
    // 40 = 0.425 mm per m/s.
    const double per_ms = (std::min(box.width, box.height) / 2 - 3) / (10 * rings);
    const auto at = [&](double u, double v) { return Point{centre.x + u * per_ms, centre.y - v * per_ms}; };
    const double radius = 10 * rings * per_ms;
    svg.line({centre.x - radius, centre.y}, {centre.x + radius, centre.y}, "hodo-axis");
    svg.line({centre.x, centre.y - radius}, {centre.x, centre.y + radius}, "hodo-axis");
    for (int r = 1; r <= static_cast<int>(rings); ++r) {
        std::vector<Point> ring;
        for (int i = 0; i <= 48; ++i)
            ring.push_back(at(10.0 * r * std::cos(i * std::numbers::pi / 24),
                              10.0 * r * std::sin(i * std::numbers::pi / 24)));
        svg.polyline(ring, "hodo-ring");
        // The negative north component puts the label on the lower right diagonal of its ring.
        const Point label = at(10.0 * r * std::cos(degree * 45), -10.0 * r * std::sin(degree * 45));
        svg.text({label.x + 0.3, label.y + 1.6}, label_number(10.0 * r, 0), "hodo-text");
    }
    // The layers, each from its bottom to its top, ends interpolated.
    const struct {
        double bottom, top;
        const char* style;
    } layers[] = {{0, 1000, "hodo-01"}, {1000, 3000, "hodo-13"}, {3000, 6000, "hodo-36"}, {6000, 9000, "hodo-69"}};
    for (const auto& layer : layers) {
        // The layers ascend, so once one begins at or above the last height the rest do too. Winds
        // up to 2500 m draw 0-1 km whole and 1-3 km as far as 2500 m.
        if (h.height_m.back() <= layer.bottom) break;
        std::vector<Point> points;
        // A layer starts at the same interpolated wind where the one below ended, so the colours
        // meet without a gap. The strict bounds in the loop keep a point lying on a boundary from
        // being added twice.
        const Point start = wind_at(h, layer.bottom);
        points.push_back(at(start.x, start.y));
        for (std::size_t i = 0; i < h.height_m.size(); ++i)
            if (h.height_m[i] > layer.bottom && h.height_m[i] < layer.top) points.push_back(at(h.u_ms[i], h.v_ms[i]));
        const Point end = wind_at(h, std::min(layer.top, h.height_m.back()));
        points.push_back(at(end.x, end.y));
        svg.polyline(points, layer.style);
    }
    if (h.right_u_ms && h.right_v_ms) {
        const Point p = at(*h.right_u_ms, *h.right_v_ms);
        svg.rect(p.x - 0.6, p.y - 0.6, 1.2, 1.2, "hodo-rm");
        svg.text({p.x + 1, p.y + 0.6}, "RM", "hodo-text halo");
    }
    if (h.left_u_ms && h.left_v_ms) {
        const Point p = at(*h.left_u_ms, *h.left_v_ms);
        svg.rect(p.x - 0.6, p.y - 0.6, 1.2, 1.2, "hodo-lm");
        svg.text({p.x + 1, p.y + 0.6}, "LM", "hodo-text halo");
    }
    // The key: the layers' colours, and the unit.
    svg.text({box.left + 1, box.top + 2.4}, "Hodograph, m/s", "hodo-text");
    double x = box.left + 1;
    const double y = box.bottom() - 1.2;
    for (const auto& [style, name] : {std::pair{"hodo-01", "0-1"}, std::pair{"hodo-13", "1-3"},
                                      std::pair{"hodo-36", "3-6"}, std::pair{"hodo-69", "6-9 km"}}) {
        svg.line({x, y - 0.6}, {x + 2, y - 0.6}, style);
        svg.text({x + 2.4, y}, name, "hodo-text");
        x += std::string_view(name).size() > 3 ? 9 : 6.5;
    }
    svg.close_group();
}

}  // namespace convcast::plot

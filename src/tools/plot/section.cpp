/*
 * Draws the time-height panel of a run and its legend. Sampled columns become shaded rectangles of
 * liquid water, then contours of updraft, hail and downdraft, then cloud top, cloud base and level
 * lines. SectionFrame converts minutes and kilometres to page positions for all of them. What is
 * drawn later lies on top, so the order of the steps matters: shading comes first, and the frame
 * and axes follow once the clipped group is closed.
 */
#include "tools/plot/section.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/plot/axes.h"
#include "tools/plot/contours.h"
#include "tools/plot/legend.h"

namespace convcast::plot {

namespace {

// Model time, min, and height, km, placed in the section's box.
struct SectionFrame {
    Box box;
    // This and the height below are divisors, so both must be above zero; `draw_section` sets
    // lower limits before it builds the frame.
    double time_end_min;
    double height_top_km;
    [[nodiscard]] double x(double t_min) const { return box.left + box.width * t_min / time_end_min; }
    [[nodiscard]] double y(double h_km) const { return box.bottom() - box.height * h_km / height_top_km; }
    [[nodiscard]] Point at(Point data) const { return {x(data.x), y(data.y)}; }
};

// The shading class of a liquid-water content, 0 for none.
constexpr double liquid_classes_g_m3[] = {0.01, 0.1, 0.5, 1, 2, 4};
// Indexed by class, so it holds one name more than there are bounds; the empty entry for class 0
// is not drawn.
constexpr const char* liquid_class_names[] = {"", "l1", "l2", "l3", "l4", "l5", "l6"};
// Counts the bounds reached, which works because they ascend: 0.7 passes 0.01, 0.1 and 0.5 and
// gives class 3. A content equal to a bound belongs to the class above it.
int liquid_class(double content_g_m3) {
    int c = 0;
    for (const double bound : liquid_classes_g_m3)
        if (content_g_m3 >= bound) ++c;
    return c;
}

// One field of the sampled columns as a grid over time and height.
Grid section_grid(const PlotInput& in, std::vector<double> SectionSample::*field) {
    // Appending whole columns one after another gives the order Grid expects, with time as the
    // first index. Each column must hold as many values as there are level heights, or later
    // columns would be read shifted.
    Grid g;
    for (const SectionSample& s : in.section) g.xs.push_back(s.time_min);
    g.ys = in.level_height_km;
    for (const SectionSample& s : in.section) g.values.insert(g.values.end(), (s.*field).begin(), (s.*field).end());
    return g;
}

// Where contour labels already stand, so that no two overlap.
struct LabelPlaces {
    std::vector<Point> taken;
    [[nodiscard]] bool free(Point p) const {
        // Labels clash when they are closer than 5 mm across and 2.8 mm down at once; being far
        // enough apart in one direction is sufficient.
        for (const Point& q : taken)
            if (std::abs(p.x - q.x) < 5 && std::abs(p.y - q.y) < 2.8) return false;
        return true;
    }
};

// Draws the contours of `levels` with one class each. Every line is labelled
// where it crosses the time `label_time_min`, or at its middle if it does not
// cross it, wherever a label fits.
void draw_contours(Svg& svg, const SectionFrame& frame, const Grid& grid, const std::vector<double>& levels,
                   const std::vector<std::string>& classes, std::string_view label_class, double label_time_min,
                   LabelPlaces& places) {
    // Labels are collected here and written after the lines of all levels, so that no contour of
    // this call runs over a text.
    std::vector<std::pair<Point, std::string>> labels;
    auto place = [&](Point p, const std::string& text) {
        const Box& b = frame.box;
        // Keeps a label's anchor off the edges of the box, where the clipping could cut its text.
        if (p.x < b.left + 2 || p.x > b.right() - 2 || p.y < b.top + 1.5 || p.y > b.bottom() - 1.5) return;
        if (!places.free(p)) return;
        places.taken.push_back(p);
        labels.emplace_back(p, text);
    };
    for (std::size_t n = 0; n < levels.size(); ++n) {
        const std::string text = label_number(levels[n], levels[n] < 1 ? 1 : 0);
        for (const auto& line : contour_lines(grid, levels[n])) {
            std::vector<Point> points;
            points.reserve(line.size());
            for (const Point& p : line) points.push_back(frame.at(p));
            svg.polyline(points, classes[n]);
            bool crossed = false;
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const Point a = line[i], b = line[i + 1];
                // A positive product means both ends lie on the same side of the label time. A
                // segment with no extent in time is skipped too, as it would divide by zero below.
                if ((a.x - label_time_min) * (b.x - label_time_min) > 0 || a.x == b.x) continue;
                // A segment from 10 min, 4 km to 20 min, 5 km with the label time at 18 gives t =
                // 0.8 and a label at 4.8 km.
                const double t = (label_time_min - a.x) / (b.x - a.x);
                place(frame.at({label_time_min, a.y + t * (b.y - a.y)}), text);
                // Set even when the label was refused for lack of room, so such a line gets no
                // label at its middle either.
                crossed = true;
            }
            // Lines of fewer than 12 points that miss the label time stay unlabelled, which spares
            // small loops.
            if (!crossed && line.size() >= 12) place(points[points.size() / 2], text);
        }
    }
    for (const auto& [at, text] : labels)
        svg.text({at.x, at.y + 0.7}, text, std::string(label_class) + " halo", "middle");
}

}  // namespace

void draw_section(Svg& svg, const PlotInput& in, Box box) {
    svg.open_group("id=\"section\"");
    svg.text({box.left, box.top - 4}, "Time-height section of the cloud", "panel-title");
    // Without recorded levels the height comes from the settings: 101 levels 200 m apart span 100
    // gaps, or 20 km. The minimum in either branch keeps the scale from dividing by zero.
    const double top_km = in.level_height_km.empty() ? std::max(1.0, (in.nz - 1) * in.dz_m / 1000)
                                                     : std::max(in.level_height_km.back(), 0.2);
    const double time_end = std::max(in.step_count * in.dt_s / 60, 1e-6);
    const SectionFrame frame{box, time_end, top_km};

    svg.clip_path("section-clip", box);
    svg.open_group("clip-path=\"url(#section-clip)\"");

    // Liquid water: one rectangle per run of levels of the same class in a sampled column.
    svg.open_group("shape-rendering=\"crispEdges\"");
    const std::size_t columns = in.section.size();
    // Half the level spacing in km: 200 m gives 0.1.
    const double half_level = in.dz_m / 2000;
    for (std::size_t i = 0; i < columns; ++i) {
        const SectionSample& s = in.section[i];
        const double t = s.time_min;
        // A column reaches halfway to its neighbours. With samples at 4 and 8 min the first begins
        // at 2 and meets the second at 6; a lone sample begins at 0.
        const double before = i > 0 ? (t + in.section[i - 1].time_min) / 2
                                    : std::max(0.0, t - (columns > 1 ? (in.section[1].time_min - t) / 2 : t));
        // The last column ends at its own time, since nothing was sampled after it.
        const double after = i + 1 < columns ? (t + in.section[i + 1].time_min) / 2 : t;
        const double x0 = frame.x(before);
        const double x1 = frame.x(std::max(after, before));
        std::size_t k = 0;
        while (k < s.liquid_g_m3.size()) {
            const int c = liquid_class(s.liquid_g_m3[k]);
            std::size_t end = k + 1;
            while (end < s.liquid_g_m3.size() && liquid_class(s.liquid_g_m3[end]) == c) ++end;
            if (c > 0) {
                // A level stands for the half spacing on both sides of it, cut off at the ground
                // and at the top of the panel.
                const double low = std::max(0.0, in.level_height_km[k] - half_level);
                const double high = std::min(top_km, in.level_height_km[end - 1] + half_level);
                // A hair of overlap hides the seams between neighbouring cells.
                svg.rect(x0, frame.y(high), x1 - x0 + 0.05, frame.y(low) - frame.y(high), liquid_class_names[c]);
            }
            k = end;
        }
    }
    svg.close_group();

    if (!in.section.empty()) {
        // Shared by both calls below, so hail labels also keep clear of the updraft labels placed
        // first. The label times, 80 and 92 percent of the axis, already hold the two sets apart.
        LabelPlaces places;
        draw_contours(svg, frame, section_grid(in, &SectionSample::updraft_ms), {5, 10, 20, 30, 40, 50},
                      {"up", "up", "up", "up", "up", "up"}, "small", 0.8 * time_end, places);
        draw_contours(svg, frame, section_grid(in, &SectionSample::hail_g_m3), {0.1, 1, 3},
                      {"hail1", "hail2", "hail3"}, "small hail-label", 0.92 * time_end, places);
        // Downdrafts: the contour of -1 m/s, dashed.
        Grid down = section_grid(in, &SectionSample::updraft_ms);
        // With the sign turned, air sinking at 1 m/s or faster is the high side of the contour, so
        // equal values and saddle cells are treated as they are for updrafts.
        for (double& v : down.values) v = -v;
        for (const auto& line : contour_lines(down, 1.0)) {
            std::vector<Point> points;
            for (const Point& p : line) points.push_back(frame.at(p));
            svg.polyline(points, "down");
        }

        // Cloud top and base at the sampled steps, broken where there is no cloud.
        std::vector<Point> top, base;
        // Ends the current stretch of cloud; clearing both lists keeps the next stretch from being
        // joined to it across the gap.
        auto flush = [&]() {
            svg.polyline(top, "top-line");
            svg.polyline(base, "base-line");
            top.clear();
            base.clear();
        };
        for (const SectionSample& s : in.section) {
            if (s.cloud_top_km <= 0) {
                flush();
                continue;
            }
            top.push_back(frame.at({s.time_min, s.cloud_top_km}));
            base.push_back(frame.at({s.time_min, s.cloud_base_km}));
        }
        // A cloud still present at the last sample has met no gap, so its lines are drawn here.
        flush();
    }

    if (in.freezing_level_km > 0 && in.freezing_level_km < top_km) {
        const double y = frame.y(in.freezing_level_km);
        svg.line({box.left, y}, {box.right(), y}, "freezing");
    }

    // Bounds of the hail layers across the section.
    const ForecastSummary& f = in.summary;
    // A top above zero marks a layer as present; the lines, the bars and the legend all go by
    // these two flags.
    const bool dangerous = f.dangerous_hail_top_km > 0;
    const bool severe = f.severe_hail_top_km > 0;
    if (dangerous)
        for (const double h : {f.dangerous_hail_bottom_km, f.dangerous_hail_top_km})
            svg.line({box.left, frame.y(h)}, {box.right(), frame.y(h)}, "hail-bound-dangerous");
    if (severe)
        for (const double h : {f.severe_hail_bottom_km, f.severe_hail_top_km})
            svg.line({box.left, frame.y(h)}, {box.right(), frame.y(h)}, "hail-bound-severe");
    // Closes the clipped group before the bars, tick marks and titles, which lie outside the box
    // and would be cut away.
    svg.close_group();

    if (f.max_top_height_km <= 0)
        svg.text({box.left + box.width / 2, box.top + box.height / 2}, "No cloud top formed during the run", "note",
                 "middle");

    // The hail layers as bars beside the right edge.
    if (dangerous)
        svg.rect(box.right() + 0.8, frame.y(f.dangerous_hail_top_km), 2.2,
                 frame.y(f.dangerous_hail_bottom_km) - frame.y(f.dangerous_hail_top_km), "hail-dangerous");
    if (severe)
        svg.rect(box.right() + 3.4, frame.y(f.severe_hail_top_km), 2.2,
                 frame.y(f.severe_hail_bottom_km) - frame.y(f.severe_hail_top_km), "hail-severe");
    svg.rect(box.left, box.top, box.width, box.height, "frame");

    const std::vector<double> time_ticks = nice_ticks(0, time_end, 8);
    // The first two ticks give the spacing that sets the decimals for the whole axis. A single
    // tick has no spacing and is shown without decimals.
    const int time_decimals = time_ticks.size() > 1 ? decimals_for(time_ticks[1] - time_ticks[0]) : 0;
    for (const double t : time_ticks) {
        bottom_tick(svg, box, frame.x(t), label_number(t, time_decimals));
    }
    bottom_axis_title(svg, box, "Model time, min");
    const std::vector<double> height_ticks = nice_ticks(0, top_km, 8);
    const int height_decimals = height_ticks.size() > 1 ? decimals_for(height_ticks[1] - height_ticks[0]) : 0;
    for (const double h : height_ticks) {
        left_tick(svg, box, frame.y(h), label_number(h, height_decimals));
    }
    left_axis_title(svg, box, "Height above the lowest level, km");

    svg.close_group();

    svg.open_group("id=\"section-legend\"");
    double y = box.top + 3;
    legend_heading(svg, y, "Cloud water + rain, g/m³");
    // These texts repeat the values of `liquid_classes_g_m3`, so the two lists must change
    // together.
    const char* const bounds[] = {"0.01", "0.1", "0.5", "1", "2", "4"};
    for (int c = 1; c <= 6; ++c) {
        // Class 3 reads "0.5 – 1", from its own bound to the next; class 6 has no upper bound and
        // reads "≥ 4".
        const std::string text =
            c < 6 ? std::string(bounds[c - 1]) + " – " + bounds[c] : std::string("≥ ") + bounds[5];
        legend_swatch_entry(svg, y, liquid_class_names[c], text);
    }
    y += 1.2;
    legend_heading(svg, y, "Lines");
    legend_line_entry(svg, y, "hail1", "hail 0.1 g/m³ (labelled)");
    legend_line_entry(svg, y, "hail2", "hail 1 g/m³");
    legend_line_entry(svg, y, "hail3", "hail 3 g/m³");
    legend_line_entry(svg, y, "up", "updraft, m/s (labelled)");
    legend_line_entry(svg, y, "down", "downdraft 1 m/s");
    legend_line_entry(svg, y, "top-line", "cloud top");
    legend_line_entry(svg, y, "base-line", "cloud base");
    legend_line_entry(svg, y, "freezing", "freezing level, " + label_number(in.freezing_level_km, 1) + " km");
    y += 0.5;
    // Writes the name and, on a second line, the layer's range. An absent layer keeps its swatch
    // but reads "none", and its bounds are ignored.
    auto layer_entry = [&](std::string_view cls, std::string_view name, bool present, double bottom, double top) {
        svg.rect(legend_left + 2.4, y - 2.6, 2.2, 3.2, cls);
        svg.text({legend_text, y}, name, "legend");
        y += legend_line * 0.75;
        svg.text({legend_text, y},
                 present ? label_number(bottom, 1) + " – " + label_number(top, 1) + " km" : std::string("none"),
                 "legend");
        y += legend_line;
    };
    layer_entry("hail-dangerous", "dangerous hail, r ≥ 0.5 mm", dangerous, f.dangerous_hail_bottom_km,
                f.dangerous_hail_top_km);
    layer_entry("hail-severe", "esp. dangerous, r ≥ 1 mm", severe, f.severe_hail_bottom_km, f.severe_hail_top_km);
    svg.close_group();
}

}  // namespace convcast::plot

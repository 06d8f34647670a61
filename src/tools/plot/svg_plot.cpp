#include "tools/plot/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "tools/plot/axes.h"
#include "tools/plot/contours.h"
#include "tools/plot/legend.h"
#include "tools/plot/skew_t.h"
#include "tools/plot/svg_writer.h"

namespace convcast {

// ---------------------------------------------------------------------------
// Drawing

namespace {

using plot::bottom_axis_title;
using plot::bottom_tick;
using plot::Box;
using plot::contour_lines;
using plot::decimals_for;
using plot::draw_skew_t;
using plot::escape_xml;
using plot::Grid;
using plot::label_number;
using plot::left_axis_title;
using plot::left_tick;
using plot::legend_heading;
using plot::legend_left;
using plot::legend_line;
using plot::legend_line_entry;
using plot::legend_swatch_entry;
using plot::legend_text;
using plot::nice_ticks;
using plot::num;
using plot::Point;
using plot::right_axis_title;
using plot::right_tick;
using plot::Svg;

// ---------------------------------------------------------------------------
// The page

constexpr double page_width = 210;
constexpr double page_height = 297;
const char* const style_sheet = R"(
text { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; fill: #000; }
.title { font-size: 5.2px; font-weight: bold; }
.subtitle { font-size: 3.1px; }
.warning { font-size: 2.6px; fill: #b00000; }
.panel-title { font-size: 3.6px; font-weight: bold; }
.tick { font-size: 2.6px; }
.axis-title { font-size: 2.9px; }
.legend { font-size: 2.4px; }
.legend-head { font-size: 2.7px; font-weight: bold; }
.small { font-size: 2.1px; }
.hail-label { fill: #a000a0; }
.caption-head { font-size: 3.3px; font-weight: bold; }
.caption { font-size: 3.2px; }
.note { font-size: 3.4px; fill: #555; }
.halo { paint-order: stroke; stroke: #fff; stroke-width: 0.7px; stroke-linejoin: round; }
line, polyline { fill: none; }
.frame { fill: none; stroke: #000; stroke-width: 0.3; }
.box { fill: #fff; stroke: #888; stroke-width: 0.2; }
.tickmark { stroke: #000; stroke-width: 0.25; }
.isobar { stroke: #b8b8b8; stroke-width: 0.2; }
.isotherm { stroke: #c8c8c8; stroke-width: 0.2; }
.isotherm0 { stroke: #5a8fc8; stroke-width: 0.3; }
.dry { stroke: #d9a066; stroke-width: 0.22; }
.moist { stroke: #5fa85f; stroke-width: 0.22; stroke-dasharray: 1.4 0.8; }
.ratio { stroke: #9b6fc3; stroke-width: 0.22; stroke-dasharray: 0.4 0.7; }
.temperature { stroke: #d01010; stroke-width: 0.65; stroke-linejoin: round; }
.dewpoint { stroke: #0a8a2a; stroke-width: 0.65; stroke-linejoin: round; }
.cloud-t { stroke: #000; stroke-width: 0.55; stroke-dasharray: 1.8 0.7; stroke-linejoin: round; }
.l1 { fill: #e8f1fa; } .l2 { fill: #c6dbef; } .l3 { fill: #9ecae1; }
.l4 { fill: #6baed6; } .l5 { fill: #3182bd; } .l6 { fill: #08519c; }
.hail1 { stroke: #c000c0; stroke-width: 0.3; }
.hail2 { stroke: #c000c0; stroke-width: 0.6; }
.hail3 { stroke: #c000c0; stroke-width: 1.0; }
.up { stroke: #000; stroke-width: 0.3; }
.down { stroke: #000; stroke-width: 0.3; stroke-dasharray: 0.9 0.6; }
.top-line { stroke: #1e7b1e; stroke-width: 0.35; }
.base-line { stroke: #1e7b1e; stroke-width: 0.35; stroke-dasharray: 0.6 0.5; }
.freezing { stroke: #0080c0; stroke-width: 0.45; stroke-dasharray: 2.2 0.8 0.5 0.8; }
.hail-dangerous { fill: #f0a000; }
.hail-severe { fill: #d00000; }
.hail-bound-dangerous { stroke: #f0a000; stroke-width: 0.3; stroke-dasharray: 0.5 0.5; }
.hail-bound-severe { stroke: #d00000; stroke-width: 0.3; stroke-dasharray: 0.5 0.5; }
)";

// --- Time-height section ---

struct SectionFrame {
    Box box;
    double time_end_min;
    double height_top_km;
    [[nodiscard]] double x(double t_min) const { return box.left + box.width * t_min / time_end_min; }
    [[nodiscard]] double y(double h_km) const { return box.bottom() - box.height * h_km / height_top_km; }
    [[nodiscard]] Point at(Point data) const { return {x(data.x), y(data.y)}; }
};

// The shading class of a liquid-water content, 0 for none.
constexpr double liquid_classes_g_m3[] = {0.01, 0.1, 0.5, 1, 2, 4};
constexpr const char* liquid_class_names[] = {"", "l1", "l2", "l3", "l4", "l5", "l6"};
int liquid_class(double content_g_m3) {
    int c = 0;
    for (const double bound : liquid_classes_g_m3)
        if (content_g_m3 >= bound) ++c;
    return c;
}

Grid section_grid(const PlotInput& in, std::vector<double> SectionSample::*field) {
    Grid g;
    for (const SectionSample& s : in.section) g.xs.push_back(s.time_min);
    g.ys = in.level_height_km;
    for (const SectionSample& s : in.section) g.values.insert(g.values.end(), (s.*field).begin(), (s.*field).end());
    return g;
}

// Where the labels of one kind of contour already stand, so that no two overlap.
struct LabelPlaces {
    std::vector<Point> taken;
    [[nodiscard]] bool free(Point p) const {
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
    std::vector<std::pair<Point, std::string>> labels;
    auto place = [&](Point p, const std::string& text) {
        const Box& b = frame.box;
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
                if ((a.x - label_time_min) * (b.x - label_time_min) > 0 || a.x == b.x) continue;
                const double t = (label_time_min - a.x) / (b.x - a.x);
                place(frame.at({label_time_min, a.y + t * (b.y - a.y)}), text);
                crossed = true;
            }
            if (!crossed && line.size() >= 12) place(points[points.size() / 2], text);
        }
    }
    for (const auto& [at, text] : labels)
        svg.text({at.x, at.y + 0.7}, text, std::string(label_class) + " halo", "middle");
}

void draw_section(Svg& svg, const PlotInput& in, Box box) {
    svg.open_group("id=\"section\"");
    svg.text({box.left, box.top - 4}, "Time-height section of the cloud", "panel-title");
    const double top_km = in.level_height_km.empty() ? std::max(1.0, (in.nz - 1) * in.dz_m / 1000)
                                                     : std::max(in.level_height_km.back(), 0.2);
    const double time_end = std::max(in.step_count * in.dt_s / 60, 1e-6);
    const SectionFrame frame{box, time_end, top_km};

    svg.clip_path("section-clip", box);
    svg.open_group("clip-path=\"url(#section-clip)\"");

    // Liquid water: one rectangle per run of levels of the same class in a sampled column.
    svg.open_group("shape-rendering=\"crispEdges\"");
    const std::size_t columns = in.section.size();
    const double half_level = in.dz_m / 2000;
    for (std::size_t i = 0; i < columns; ++i) {
        const SectionSample& s = in.section[i];
        const double t = s.time_min;
        const double before = i > 0 ? (t + in.section[i - 1].time_min) / 2
                                    : std::max(0.0, t - (columns > 1 ? (in.section[1].time_min - t) / 2 : t));
        const double after = i + 1 < columns ? (t + in.section[i + 1].time_min) / 2 : t;
        const double x0 = frame.x(before);
        const double x1 = frame.x(std::max(after, before));
        std::size_t k = 0;
        while (k < s.liquid_g_m3.size()) {
            const int c = liquid_class(s.liquid_g_m3[k]);
            std::size_t end = k + 1;
            while (end < s.liquid_g_m3.size() && liquid_class(s.liquid_g_m3[end]) == c) ++end;
            if (c > 0) {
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
        LabelPlaces places;
        draw_contours(svg, frame, section_grid(in, &SectionSample::updraft_ms), {5, 10, 20, 30, 40, 50},
                      {"up", "up", "up", "up", "up", "up"}, "small", 0.8 * time_end, places);
        draw_contours(svg, frame, section_grid(in, &SectionSample::hail_g_m3), {0.1, 1, 3},
                      {"hail1", "hail2", "hail3"}, "small hail-label", 0.92 * time_end, places);
        // Downdrafts: the contour of -1 m/s, dashed.
        Grid down = section_grid(in, &SectionSample::updraft_ms);
        for (double& v : down.values) v = -v;
        for (const auto& line : contour_lines(down, 1.0)) {
            std::vector<Point> points;
            for (const Point& p : line) points.push_back(frame.at(p));
            svg.polyline(points, "down");
        }

        // Cloud top and base at the sampled steps, broken where there is no cloud.
        std::vector<Point> top, base;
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
        flush();
    }

    if (in.freezing_level_km > 0 && in.freezing_level_km < top_km) {
        const double y = frame.y(in.freezing_level_km);
        svg.line({box.left, y}, {box.right(), y}, "freezing");
    }

    // Bounds of the hail layers across the section.
    const ForecastSummary& f = in.summary;
    const bool dangerous = f.dangerous_hail_top_km > 0;
    const bool severe = f.severe_hail_top_km > 0;
    if (dangerous)
        for (const double h : {f.dangerous_hail_bottom_km, f.dangerous_hail_top_km})
            svg.line({box.left, frame.y(h)}, {box.right(), frame.y(h)}, "hail-bound-dangerous");
    if (severe)
        for (const double h : {f.severe_hail_bottom_km, f.severe_hail_top_km})
            svg.line({box.left, frame.y(h)}, {box.right(), frame.y(h)}, "hail-bound-severe");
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
    left_axis_title(svg, box, "Height above ground, km");

    svg.close_group();

    svg.open_group("id=\"section-legend\"");
    double y = box.top + 3;
    legend_heading(svg, y, "Cloud water + rain, g/m³");
    const char* const bounds[] = {"0.01", "0.1", "0.5", "1", "2", "4"};
    for (int c = 1; c <= 6; ++c) {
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

// The report's lines, each heading with a colon joined to the value line under it.
std::vector<std::string> report_caption_lines(const std::vector<std::string>& report_lines) {
    std::vector<std::string> lines;
    for (const std::string& line : report_lines) {
        if (line.empty()) continue;
        if (!lines.empty() && !lines.back().empty() && lines.back().back() == ':') {
            const std::size_t first = line.find_first_not_of(' ');
            lines.back() += ' ';
            if (first != std::string::npos) lines.back() += std::string_view(line).substr(first);
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

// `text` cut at spaces into lines of at most `width` bytes, at most `max_lines` of them.
std::vector<std::string> wrapped(const std::string& text, std::size_t width, std::size_t max_lines) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < max_lines) {
        std::size_t end = text.size();
        if (end - start > width) {
            const std::size_t space = text.rfind(' ', start + width);
            end = space != std::string::npos && space > start ? space : start + width;
        }
        lines.push_back(text.substr(start, end - start));
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    if (start < text.size() && !lines.empty()) lines.back() += " …";
    return lines;
}

std::string format_setting(double value) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string svg_page(const PlotInput& in) {
    Svg svg;
    svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 " +
            num(page_width) + " " + num(page_height) + "\">\n");
    svg.raw("<title>convcast: " + escape_xml(in.case_name) + "</title>\n");
    svg.raw("<style>");
    svg.raw(style_sheet);
    svg.raw("</style>\n");
    svg.raw("<rect x=\"0\" y=\"0\" width=\"210\" height=\"297\" fill=\"#fff\"/>\n");

    svg.open_group("id=\"heading\"");
    svg.text({18, 10.5}, "convcast — " + in.case_name, "title");
    const double model_top_km = (in.nz - 1) * in.dz_m / 1000;
    svg.text({18, 15.5},
             "Grid: dz = " + format_setting(in.dz_m) + " m, nz = " + std::to_string(in.nz) + " levels (0 – " +
                 label_number(model_top_km, 1) + " km); time step dt = " + format_setting(in.dt_s) + " s, " +
                 std::to_string(in.step_count) + " steps (" + label_number(in.step_count * in.dt_s / 60, 1) +
                 " min)",
             "subtitle");
    double warning_y = 19.6;
    for (const std::string& line : wrapped("Warning: " + in.warning, 115, 2)) {
        if (in.warning.empty()) break;
        svg.text({18, warning_y}, line, "warning");
        warning_y += 3.3;
    }
    svg.close_group();

    draw_skew_t(svg, in, Box{18, 31, 128, 108});
    draw_section(svg, in, Box{18, 163, 128, 72});

    const double caption_top = 251;
    svg.open_group("id=\"caption\"");
    svg.rect(10, caption_top, 190, 40, "box");
    svg.text({14, caption_top + 5.5}, "Прогноз (output.dat)", "caption-head");
    double y = caption_top + 11.5;
    for (const std::string& line : report_caption_lines(in.report_lines)) {
        svg.text({14, y}, line, "caption");
        y += 4.8;
    }
    svg.close_group();
    svg.raw("</svg>\n");
    return svg.take();
}

}  // namespace convcast

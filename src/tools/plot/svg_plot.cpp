/*
 * Assembles the whole page in one Svg buffer, in paint order: prologue and style sheet, white
 * background, heading, Skew-T, section, caption. Later elements cover earlier ones, so the order
 * of the calls matters. The panels are given only their boxes and name their colours and line
 * styles by class, which the style sheet here defines. The helpers before the page function
 * prepare text: they join report lines, wrap the warning and build the title.
 */
#include "tools/plot/svg_plot.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/decimal.h"
#include "tools/plot/section.h"
#include "tools/plot/skew_t.h"
#include "tools/plot/svg_writer.h"

namespace convcast {

namespace {

using plot::Box;
using plot::draw_section;
using plot::draw_skew_t;
using plot::escape_xml;
using plot::label_number;
using plot::num;
using plot::Svg;

// In millimetres. The svg element's width and height and the background rectangle spell out 210
// and 297 again, so a new page size has to be entered there as well.
constexpr double page_width = 210;
constexpr double page_height = 297;

// The classes that the panels, legends, heading and caption draw with.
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
.parcel { stroke: #e07000; stroke-width: 0.45; stroke-linejoin: round; }
.parcel-mu { stroke: #7a3db8; stroke-width: 0.4; stroke-dasharray: 1.0 0.5; stroke-linejoin: round; }
.cape { fill: #f4a020; fill-opacity: 0.35; stroke: none; }
.cin { fill: #4a78c0; fill-opacity: 0.3; stroke: none; }
.level-mark { stroke: #e07000; stroke-width: 0.35; }
.level-label { font-size: 2.1px; fill: #b05000; }
.index-box { fill: #fff; fill-opacity: 0.85; stroke: #888; stroke-width: 0.2; }
.index-text { font-size: 2.3px; font-family: 'DejaVu Sans Mono', 'Liberation Mono', monospace; }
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

// The report's lines, each heading with a colon joined to the value line under it.
std::vector<std::string> report_caption_lines(const std::vector<std::string>& report_lines) {
    // Blank lines are skipped before the colon test, so a heading still meets its value across a
    // gap: "Hail:", "", "  2 cm" becomes "Hail: 2 cm". A joined line that itself ends in a colon
    // takes the next line too.
    std::vector<std::string> lines;
    for (const std::string& line : report_lines) {
        if (line.empty()) continue;
        if (!lines.empty() && !lines.back().empty() && lines.back().back() == ':') {
            const std::size_t first = line.find_first_not_of(' ');
            lines.back() += ' ';
            // A line of spaces alone gives npos, for which substr would throw; the heading then
            // gains just the one space and no longer ends in a colon, so the next line starts
            // afresh.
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
            // The search starts one byte past the full width, so a line that fits exactly is kept
            // whole: "aa bb cc" at width 5 finds the space at 5 and gives "aa bb", then "cc".
            const std::size_t space = text.rfind(' ', start + width);
            // rfind can also return a space from an earlier line or the one at `start`; neither
            // would leave any text on this line, so the cut is then made at the full width.
            end = space != std::string::npos && space > start ? space : start + width;
        }
        lines.push_back(text.substr(start, end - start));
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    // Text remains only when `max_lines` stopped the loop. The mark is added after the cut, so the
    // last line can exceed `width` by four bytes.
    if (start < text.size() && !lines.empty()) lines.back() += " …";
    return lines;
}

// A setting as it is shown in the heading: at most six significant digits, no trailing zeros.
std::string format_setting(double value) {
    return format_general(value, 6);
}

// The case's name, then station, time and elevation as far as they are known:
// "den_20160730_12z: DNR 2016-07-30 12Z, elevation 1611 m".
std::string page_title(const PlotInput& in) {
    // Each separator depends on what is already there, so any part may be missing: elevation alone
    // gives "name: elevation 1611 m", and no details at all give the name without a colon.
    std::string details = in.station;
    if (!in.time.empty()) details += (details.empty() ? "" : " ") + in.time;
    if (in.elevation_m)
        details += (details.empty() ? "elevation " : ", elevation ") + format_setting(*in.elevation_m) + " m";
    return details.empty() ? in.case_name : in.case_name + ": " + details;
}

}  // namespace

std::string svg_page(const PlotInput& in) {
    Svg svg;
    svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // The view box has one unit per millimetre of paper, so coordinates, stroke widths and the px
    // sizes of the style sheet are all millimetres.
    svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 " +
            num(page_width) + " " + num(page_height) + "\">\n");
    // Text passed through raw has to be escaped by hand. The heading below hands the same title to
    // text unescaped, because text escapes it itself.
    svg.raw("<title>convcast: " + escape_xml(page_title(in)) + "</title>\n");
    svg.raw("<style>");
    // Inserted without escaping, so the style sheet must not contain "<" or "&".
    svg.raw(style_sheet);
    svg.raw("</style>\n");
    svg.raw("<rect x=\"0\" y=\"0\" width=\"210\" height=\"297\" fill=\"#fff\"/>\n");

    svg.open_group("id=\"heading\"");
    svg.text({18, 10.5}, "convcast — " + page_title(in), "title");
    // nz levels enclose nz - 1 layers: 101 levels at 200 m reach 20 km.
    const double model_top_km = (in.nz - 1) * in.dz_m / 1000;
    svg.text({18, 15.5},
             "Grid: dz = " + format_setting(in.dz_m) + " m, nz = " + std::to_string(in.nz) + " levels (0 – " +
                 label_number(model_top_km, 1) + " km); time step dt = " + format_setting(in.dt_s) + " s, " +
                 std::to_string(in.step_count) + " steps (" + label_number(in.step_count * in.dt_s / 60, 1) +
                 " min)",
             "subtitle");
    // Two lines at most, at 19.6 and 22.9, which stay above the Skew-T's title at 27.
    double warning_y = 19.6;
    for (const std::string& line : wrapped("Warning: " + in.warning, 115, 2)) {
        // The prefix makes the wrapped text non-empty even without a warning, so this test is what
        // keeps a bare "Warning:" off the page.
        if (in.warning.empty()) break;
        svg.text({18, warning_y}, line, "warning");
        warning_y += 3.3;
    }
    svg.close_group();

    // Both boxes span 18 to 146 across, which lines up the panels and leaves 64 mm on the right
    // for the legends. The 24 mm between them, from 139 to 163, hold the lower axis of the first
    // and the title of the second.
    draw_skew_t(svg, in, Box{18, 31, 128, 108});
    draw_section(svg, in, Box{18, 163, 128, 72});

    // The frame runs from 251 to 291. Baselines start at 262.5 and step by 4.8, so six report
    // lines fit, the last at 286.5.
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
    // Every group has to be closed by now, those of the panels included, or the document is not
    // well-formed.
    svg.raw("</svg>\n");
    return svg.take();
}

}  // namespace convcast

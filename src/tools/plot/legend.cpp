/*
 * Draws legend entries, each a heading or a sample with its text beside it, stacked down the page
 * in the order of the calls through the caller's `y`.
 */
#include "tools/plot/legend.h"

namespace convcast::plot {

void legend_heading(Svg& svg, double& y, std::string_view text) {
    svg.text({legend_left, y}, text, "legend-head");
    y += legend_line;
}

void legend_line_entry(Svg& svg, double& y, std::string_view cls, std::string_view text,
                       std::string_view second_line) {
    svg.line({legend_left, y - 0.8}, {legend_left + 7, y - 0.8}, cls);
    svg.text({legend_text, y}, text, "legend");
    if (!second_line.empty()) {
        // The second line follows closer, so a two-line entry takes 1.75 line spacings.
        y += legend_line * 0.75;
        svg.text({legend_text, y}, second_line, "legend");
    }
    y += legend_line;
}

void legend_swatch_entry(Svg& svg, double& y, std::string_view cls, std::string_view text) {
    svg.rect(legend_left, y - 2.3, 7, 2.8, cls);
    svg.text({legend_text, y}, text, "legend");
    y += legend_line * 0.82;
}

}  // namespace convcast::plot

#pragma once
// The legends in the column right of the panels: headings, samples of line
// styles and shading swatches, each with its text. `y` is the baseline of the
// entry's text; each call moves it down past what it wrote.

#include <string_view>

#include "tools/plot/svg_writer.h"

namespace convcast::plot {

constexpr double legend_left = 157;
constexpr double legend_text = legend_left + 7.8;  // where the texts of the entries begin
constexpr double legend_line = 4.1;                // spacing of legend entries, mm

void legend_heading(Svg& svg, double& y, std::string_view text);

// A short sample of a line style and its text (one or two lines).
void legend_line_entry(Svg& svg, double& y, std::string_view cls, std::string_view text,
                       std::string_view second_line = {});

// A swatch of a fill and its text; swatches follow one another closer than lines.
void legend_swatch_entry(Svg& svg, double& y, std::string_view cls, std::string_view text);

}  // namespace convcast::plot

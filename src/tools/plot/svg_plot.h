#pragma once
// One A4 page (portrait, SVG, self-contained) that shows a run: a Skew-T
// log-p diagram of the conditioned sounding with the cloud's temperature at
// the time of its highest top, a time-height section of the cloud (liquid
// water shaded, hail content outlined, updraft contours, freezing level, hail
// layers), and the report's values as the caption.

#include <string>

#include "tools/plot/plot_input.h"

namespace convcast {

// The page's bytes: UTF-8 SVG with a 210 x 297 mm view box.
[[nodiscard]] std::string svg_page(const PlotInput& input);

}  // namespace convcast

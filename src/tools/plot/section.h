#pragma once
// The time-height section panel: the cloud's liquid water shaded in the
// sampled columns, contours of hail content, updraft and downdraft, the cloud
// top and base, the freezing level and the hail layers; time and height on its
// axes; and its legend.

#include "tools/plot/geometry.h"
#include "tools/plot/plot_input.h"
#include "tools/plot/svg_writer.h"

namespace convcast::plot {

// The section in `box` (group "section") and its legend beside it (group "section-legend").
void draw_section(Svg& svg, const PlotInput& in, Box box);

}  // namespace convcast::plot

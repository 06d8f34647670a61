#pragma once
// The Skew-T log-p panel: the conditioned sounding's temperature and dew point
// and the cloud's temperature at its highest top, over isobars, skewed
// isotherms, dry and moist adiabats and lines of saturation mixing ratio;
// pressure, temperature and model height on its axes; and its legend.

#include "tools/plot/geometry.h"
#include "tools/plot/plot_input.h"
#include "tools/plot/svg_writer.h"

namespace convcast::plot {

// The diagram in `box` (group "skew-t") and its legend beside it (group "skew-t-legend").
void draw_skew_t(Svg& svg, const PlotInput& in, Box box);

}  // namespace convcast::plot

#pragma once
// The winds on the Skew-T: wind barbs along its right edge and a small
// hodograph in its upper left corner, where the diagram is empty.

#include "tools/plot/geometry.h"
#include "tools/plot/plot_input.h"
#include "tools/plot/svg_writer.h"

namespace convcast::plot {

// The styles of the two drawings below, once on a page that has either.
void draw_wind_styles(Svg& svg);

// Barbs (group "wind-barbs") at the pressures of `in.wind_barbs`, inside the
// right edge of the Skew-T `box` (clipped to it), at least 4.5 mm apart: the staff points to
// where the wind comes from, a pennant is 50 knots, a barb 10, a half barb 5
// (speeds rounded to 5 knots); a calm wind is a small circle.
void draw_wind_barbs(Svg& svg, const PlotInput& in, const Box& box, double (*y_of_pressure)(const Box&, double));

// The hodograph (group "hodograph") in the square `box`: rings every 10 m/s,
// the winds from 0 to 9 km coloured by layer (0-1, 1-3, 3-6, 6-9 km), and
// the Bunkers right (RM) and left (LM) movers.
void draw_hodograph(Svg& svg, const HodographDrawing& h, const Box& box);

}  // namespace convcast::plot

#pragma once
// The axes of the panels: tick values, tick marks with their labels, and the
// axis titles, on the left, right and bottom edges of a panel's box.

#include <string_view>
#include <vector>

#include "tools/plot/geometry.h"
#include "tools/plot/svg_writer.h"

namespace convcast::plot {

// Tick values from `low` to `high` at a step of 1, 2 or 5 times a power of ten, about `count` of them.
[[nodiscard]] std::vector<double> nice_ticks(double low, double high, int count);

// The decimals a label needs to show ticks `step` apart.
[[nodiscard]] int decimals_for(double step);

// A tick mark outside the box at height `y` (or `x` along the bottom), labelled.
void left_tick(Svg& svg, const Box& box, double y, std::string_view label);
void right_tick(Svg& svg, const Box& box, double y, std::string_view label);
void bottom_tick(Svg& svg, const Box& box, double x, std::string_view label);

// An axis title centred beside the box, turned to read along the edge on the left and right.
void left_axis_title(Svg& svg, const Box& box, std::string_view title);
void right_axis_title(Svg& svg, const Box& box, std::string_view title);
void bottom_axis_title(Svg& svg, const Box& box, std::string_view title);

}  // namespace convcast::plot

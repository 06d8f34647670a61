#pragma once
// Contour lines of values on a regular grid, by marching squares, with the
// cell segments joined into lines.

#include <cstddef>
#include <vector>

#include "tools/plot/geometry.h"

namespace convcast::plot {

struct Grid {
    std::vector<double> xs;      // first index
    std::vector<double> ys;      // second index
    std::vector<double> values;  // values[i * ys.size() + j]
    [[nodiscard]] double at(std::size_t i, std::size_t j) const { return values[i * ys.size() + j]; }
};

// The lines where the values cross `level`, in the grid's coordinates. A
// crossing lies on a cell edge, interpolated linearly between its two ends; a
// closed line repeats its first point at the end. Cells with a value that is
// not finite have no segments. A saddle cell, two opposite corners at or
// above `level` and two below, joins its high corners when the mean of the
// four is at or above `level` and keeps them apart otherwise.
[[nodiscard]] std::vector<std::vector<Point>> contour_lines(const Grid& g, double level);

}  // namespace convcast::plot

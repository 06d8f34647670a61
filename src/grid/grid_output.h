#pragma once
// OUT.nc: the results of a grid run as CF-1.8 netCDF (classic 64-bit offset)
// on the selection of the input's grid. Written to a temporary file beside
// OUT.nc and renamed over it when whole, so that a failed or stopped run
// leaves an earlier OUT.nc as it was.

#include <string>
#include <vector>

#include "grid/grid_field.h"
#include "grid/grid_run.h"

namespace convcast::grid {

struct OutputAttributes {
    std::string version;       // of convcast
    std::string command_line;  // for `history`
    std::string settings;      // "name=value name=value ..." of the run's settings
    std::string selection;     // "--region ... --step N", or empty
};

// Throws GridError when the file cannot be written.
void write_grid_netcdf(const std::string& path, const GridField& field, const Selection& selection,
                       const GridRun& run, const OutputAttributes& attributes);

// The variables of OUT.nc beside the coordinates, in file order, as the map page and Python name them.
struct OutputVariable {
    const char* name;
    const char* long_name;
    const char* units;  // empty: none
};
[[nodiscard]] const std::vector<OutputVariable>& output_variables();

// The value of output variable `index` (of output_variables) for a cell; NaN where empty.
[[nodiscard]] double output_value(const ColumnResult& cell, std::size_t index);

}  // namespace convcast::grid
